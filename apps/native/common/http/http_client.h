#pragma once

#include "http/fetch.h"
#include "try.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::http {

struct ClientOptions {
    std::string user_agent;
    // Whole request, from connecting to the end of the body, redirects included.
    std::chrono::milliseconds timeout{std::chrono::seconds(300)};
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(15)};
    // An extra CA bundle trusted besides the system's (tests with their own CA).
    std::optional<std::string> extra_ca_file;
    int max_redirects = 10;
};

// A small libcurl client: proxies from the environment, redirects followed one hop at a
// time under the scheme rule below, and errors as text. One instance reuses its
// connections across requests; it is not meant for use from two threads at once.
class Client final : public Fetcher {
public:
    explicit Client(ClientOptions options);
    ~Client() override;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    [[nodiscard]] Result<long> get_streamed(const Request& request, const BodySink& sink) override;

private:
    ClientOptions m_options;
    // The system's CA bundle followed by the extra CA file, when one is given.
    std::string m_trust_store;
    void* m_handle;
};

// A redirect may lead to https anywhere, and to plain http only on the loopback host;
// never from https to any other scheme, and never with user information in the authority.
bool redirect_allowed(std::string_view target);

}
