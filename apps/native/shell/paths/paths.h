#pragma once

#include "env/environment.h"
#include "try.h"

#include <filesystem>
#include <functional>
#include <string_view>

// Where the program keeps its per-user files: under its application identifier, which the
// program passes in.
namespace quorvel::paths {

// The environment is read through an injected reader, so that tests need not touch the
// real environment.
using Environment = env::Reader;
using env::process_environment;

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
[[nodiscard]] Result<std::filesystem::path> data_dir(const Environment& env = process_environment());

// The data directory, then the application identifier.
[[nodiscard]] Result<std::filesystem::path> app_data_dir(
        std::string_view identifier, const Environment& env = process_environment());

// The application data directory, then "logs".
[[nodiscard]] Result<std::filesystem::path> log_dir(
        std::string_view identifier, const Environment& env = process_environment());

}
