#pragma once

#include "try.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace quorvel::files {

// Reads a whole file of at most `max_bytes` bytes. The message is the operating system's
// text alone ("No such file or directory") or "larger than N bytes"; callers put the name
// of what they read in front with `with_prefix`.
[[nodiscard]] Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes);

}
