#pragma once

#include "try.h"

#include <cstdint>
#include <filesystem>

namespace quorvel::ota {

// Regular files of one archive may hold at most this many bytes together.
inline constexpr std::uint64_t k_max_unpacked_bytes = 134217728;

// Unpacks a gzip-compressed tar archive into `staging`, which must not exist yet or be
// empty. Only "manifest.json", "manifest.sig" and "www/" + a file path are accepted, only
// as regular files; directory entries are ignored; every other kind of entry fails the
// archive. Nothing is ever created outside `staging`, whatever the names say.
[[nodiscard]] Result<void> unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& staging);

}
