#pragma once

#include "ota/verify/loaded_bundle.h"
#include "try.h"

#include <filesystem>
#include <string_view>

namespace quorvel::ota {

// Opens a bundle directory for serving: the manifest's signature against the trusted key,
// the manifest's rules, every listed file's size and SHA-256 under "www", and the page hash
// table of the listed pages. Files under "www" that the manifest does not list are ignored,
// because only the file set is ever served.
[[nodiscard]] Result<LoadedBundle> verify_bundle_dir(const std::filesystem::path& dir, std::string_view public_key);

}
