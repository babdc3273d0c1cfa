#include "http_transport.h"

#include "check_cycle.h"
#include "http/http_client.h"

#include <chrono>

namespace quorvel::updater {

namespace {

// A package of a few hundred megabytes on a slow line still finishes; a stalled server
// does not hold the task for ever, and the next cycle tries again.
constexpr std::chrono::minutes k_request_timeout{30};
constexpr std::chrono::seconds k_connect_timeout{30};

}

HttpTransport::HttpTransport(std::optional<std::string> extra_ca_file)
    : m_client(std::make_unique<http::Client>(http::ClientOptions{
              .user_agent = "Quorvel/" + std::string(k_current_version) + " (linux x86_64)",
              .timeout = k_request_timeout,
              .connect_timeout = k_connect_timeout,
              .extra_ca_file = std::move(extra_ca_file),
      })) { }

HttpTransport::~HttpTransport() = default;

Result<long> HttpTransport::get(std::string const& url, std::size_t max_bytes, BodySink const& sink) {
    // The client reports a refused chunk only as "stopped by the receiver"; the sink's own
    // reason (a full disk, say) is the useful one, so it is kept here.
    std::string sink_error;
    auto status = m_client->get_streamed(
            http::Request{
                    .url = url,
                    .headers = {},
                    .body_limit = max_bytes,
                    .status_policy = http::StatusPolicy::Accept,
            },
            [&](std::string_view chunk) -> Result<void> {
                auto accepted = sink({chunk.data(), chunk.size()});
                if (!accepted)
                    sink_error = accepted.error();
                return accepted;
            });
    if (!status && !sink_error.empty())
        return std::unexpected(sink_error);
    return status;
}

}
