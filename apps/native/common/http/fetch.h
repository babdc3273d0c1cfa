#pragma once

#include "try.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::http {

enum class StatusPolicy {
    // A status of 400 or higher is an error ("HTTP status 404").
    ErrorAtOrAbove400,
    // Every status is returned to the caller, which judges it.
    Accept,
};

struct Request {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // More body bytes than this is an error, found by the fetcher itself as the bytes arrive,
    // so no caller counts them again.
    std::optional<std::uint64_t> body_limit;
    StatusPolicy status_policy = StatusPolicy::ErrorAtOrAbove400;
    // The message for a body past the limit; "response body is larger than N bytes" when unset.
    std::optional<std::string> over_limit_error;
};

struct Response {
    long status = 0;
    std::string body;
};

// Receives the body in chunks of at most 65,536 bytes. An error ends the transfer, and the
// fetch fails with the sink's own message.
using BodySink = std::function<Result<void>(std::string_view chunk)>;

inline constexpr std::size_t k_chunk_size = 65536;

// The one way native code fetches a URL: the OTA update check and download and the native
// self-update all go through it, so that tests can put a scripted fetcher in its place.
class Fetcher {
public:
    virtual ~Fetcher() = default;

    // Streams the body to `sink`; the result is the final status after redirects.
    [[nodiscard]] virtual Result<long> get_streamed(const Request& request, const BodySink& sink) = 0;

    // The whole body at once.
    [[nodiscard]] Result<Response> get(const Request& request);
};

// The message for a body past `limit` bytes, as the fetcher reports it by default.
std::string over_limit_message(const Request& request);

}
