#pragma once

#include "semver.h"
#include "try.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::updater {

// The platform key of this program in the feed's `platforms` object.
inline constexpr std::string_view k_platform_key = "linux-x86_64";

// The one entry of the native update feed that concerns this program.
struct FeedEntry {
    SemVer version;
    std::string version_text;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;
    std::string signature;
};

// Parses the feed document and picks the entry for `k_platform_key`. The JSON is read
// strictly: a key that occurs twice in one object is an error rather than a silent choice.
[[nodiscard]] Result<FeedEntry> parse_feed(std::string_view json_text);

}
