#pragma once

#include "ota/startup/served_bundle.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the OTA asset source answers while an installed bundle is served. Only the files the
// bundle's manifest lists are ever served, and never a copy from another bundle: one process
// serves one bundle. The served bundle is immutable, so none of this takes a lock.
namespace quorvel::ota {

// Asset keys may arrive with any number of leading slashes; the file set has none.
std::string_view strip_leading_slashes(std::string_view key);

// The current bytes of a listed file, read from disk on every call; nothing for a path that
// is not listed or a file that cannot be read.
std::optional<std::string> served_file(const ServedBundle& served, std::string_view key);

// Every listed path whose file is readable now, without a leading slash, in no defined order.
std::vector<std::string> served_paths(const ServedBundle& served);

// The inline-script hash sources of a listed page, in document order; empty for anything else.
std::vector<std::string> served_page_hashes(const ServedBundle& served, std::string_view key);

}
