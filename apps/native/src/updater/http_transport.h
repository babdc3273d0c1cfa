#pragma once

#include "updater.h"

#include <optional>
#include <string>

namespace quorvel::http {
class Client;
}

namespace quorvel::updater {

// The updater's requests over the shared libcurl client: system certificate store, plus
// `extra_ca_file` when a test build names one.
class HttpTransport final : public Transport {
public:
    explicit HttpTransport(std::optional<std::string> extra_ca_file = std::nullopt);
    ~HttpTransport() override;

    [[nodiscard]] Result<long> get(std::string const& url, std::size_t max_bytes, BodySink const& sink) override;

private:
    std::unique_ptr<http::Client> m_client;
};

}
