#pragma once

#include "env/environment.h"
#include "try.h"

#include <filesystem>

namespace quorvel::env {

// The per-user base directories of the XDG Base Directory Specification.
enum class XdgDir { Data, Config, Cache };

// $HOME when it is an absolute path.
[[nodiscard]] Result<std::filesystem::path> home_dir(const Reader& env = process_environment());

// $XDG_DATA_HOME, $XDG_CONFIG_HOME or $XDG_CACHE_HOME when it is an absolute path (the
// specification says a relative one is to be ignored), else $HOME/.local/share, $HOME/.config
// or $HOME/.cache.
[[nodiscard]] Result<std::filesystem::path> xdg_dir(XdgDir dir, const Reader& env = process_environment());

}
