#pragma once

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

enum class StatusPolicy {
    // A status of 400 or higher is an error ("HTTP status 404").
    ErrorAtOrAbove400,
    // Every status is returned to the caller, which judges it.
    Accept,
};

struct Request {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // More body bytes than this is an error ("response body is larger than N bytes").
    std::optional<std::uint64_t> body_limit;
    StatusPolicy status_policy = StatusPolicy::ErrorAtOrAbove400;
};

struct Response {
    long status = 0;
    std::string body;
};

// Receives the body in chunks of at most 65,536 bytes. An error ends the transfer; the
// client then fails with "stopped by the receiver" and the sink keeps its own message.
using BodySink = std::function<Result<void>(std::string_view chunk)>;

inline constexpr std::size_t k_chunk_size = 65536;

// A small libcurl client: proxies from the environment, redirects followed one hop at a
// time under the scheme rule below, and errors as text. One instance reuses its
// connections across requests; it is not meant for use from two threads at once.
class Client {
public:
    explicit Client(ClientOptions options);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    [[nodiscard]] Result<Response> get(const Request& request);
    // Streams the body to `sink`; the result is the final status.
    [[nodiscard]] Result<long> get_streamed(const Request& request, const BodySink& sink);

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
