#pragma once

#include "try.h"

#include <string_view>

namespace quorvel::ota {

// The value syntaxes shared by the update feed, the manifest and the state file. Each
// failure message quotes the offending value.
[[nodiscard]] Result<void> check_version(std::string_view text);
[[nodiscard]] Result<void> check_timestamp(std::string_view text);
[[nodiscard]] Result<void> check_digest(std::string_view text);
[[nodiscard]] Result<void> check_file_path(std::string_view text);

// The directory name of a bundle version: every "+" becomes "_", nothing else changes.
std::string directory_name(std::string_view version);

}
