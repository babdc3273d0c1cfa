#pragma once

#include "http/fetch.h"
#include "try.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::ota {

// Streams the archive into `file` in chunks of up to 65,536 bytes, counting its length and
// hashing it on the way, flushes it to disk and only then judges it against the announced
// size and SHA-256. The file is left for the caller to remove.
[[nodiscard]] Result<void> download_archive(http::Fetcher& agent, const std::string& url,
        const std::filesystem::path& file, std::uint64_t size, std::string_view sha256);

}
