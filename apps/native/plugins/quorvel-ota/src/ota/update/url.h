#pragma once

#include "try.h"

#include <string>
#include <string_view>

namespace quorvel::ota {

// An absolute archive URL is used as it stands; any other is relative to the directory of
// latest.json (query and fragment of the update URL dropped, leading "./" removed).
std::string resolve_archive_url(std::string_view url, std::string_view update_url);

// https anywhere; plain http only to localhost or 127.0.0.1 (development and tests);
// never user information in the authority. Refusal: "refusing URL {} (https only)".
[[nodiscard]] Result<void> check_transport(std::string_view url);

}
