#pragma once

#include "try.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::updater {

// A Semantic Versioning 2.0.0 version. Build metadata is kept for display but takes no part
// in the order, as the standard demands.
struct SemVer {
    std::uint64_t major{0};
    std::uint64_t minor{0};
    std::uint64_t patch{0};
    std::vector<std::string> prerelease;
    std::string build;

    std::string to_string() const;
};

// Parses "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]". A single leading "v" is accepted because
// release tooling often writes tags that way; anything else outside the grammar is refused.
[[nodiscard]] Result<SemVer> parse_semver(std::string_view text);

// Precedence order of Semantic Versioning: build metadata ignored, a pre-release sorts
// before its release, numeric identifiers compare as numbers and below alphanumeric ones.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

}
