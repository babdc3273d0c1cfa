/*
 * Unit tests of the version parser and its precedence order. A strictly ascending list is checked
 * pair by pair in both directions. Pairs that differ only in build metadata or a leading v must
 * compare equal. Texts outside the grammar must be refused with an "invalid version" error, and a
 * full version must print back unchanged.
 */
#include "semver.h"

#include <gtest/gtest.h>

namespace quorvel::updater {
namespace {

TEST(SemVer, OrdersByPrecedence) {
    // Each version is strictly older than the next one: the ordering example of the
    // Semantic Versioning standard, then numeric parts that differ in length.
    char const* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
            "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.9.0", "1.10.0", "1.58.0", "1.58.1", "2.0.0", "10.0.0"};
    // Only neighbours are compared, in both directions. "1.0.0-beta.2" before "1.0.0-beta.11" and
    // "1.9.0" before "1.10.0" show that numeric parts compare as numbers, not as text.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto older = parse_semver(ascending[i]).value();
        auto newer = parse_semver(ascending[i + 1]).value();
        EXPECT_TRUE(compare_precedence(older, newer) < 0) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_TRUE(compare_precedence(newer, older) > 0) << ascending[i + 1] << " > " << ascending[i];
    }
}

TEST(SemVer, IgnoresBuildMetadataAndAcceptsLeadingV) {
    struct Case {
        char const* a;
        char const* b;
    };
    for (auto [a, b] :
            {Case{"1.58.0", "1.58.0+build.7"}, Case{"1.58.0", "v1.58.0"}, Case{"1.0.0-rc.1+x", "1.0.0-rc.1+y"}}) {
        EXPECT_TRUE(compare_precedence(parse_semver(a).value(), parse_semver(b).value()) == 0) << a << " = " << b;
    }
}

TEST(SemVer, RefusesTextOutsideTheGrammar) {
    // Covers missing or extra parts, leading zeros in numeric parts and in numeric pre-release
    // identifiers, empty identifiers and empty metadata, a character outside the identifier set,
    // surrounding spaces, a sign, and a major part too large for 64 bits.
    for (char const* text : {"", "1", "1.58", "1.58.0.1", "01.58.0", "1.058.0", "1.58.x", "1.58.0-", "1.58.0-01",
                 "1.58.0-a..b", "1.58.0+", "1.58.0-a_b", " 1.58.0", "1.58.0 ", "-1.58.0", "99999999999999999999.0.0"}) {
        auto parsed = parse_semver(text);
        ASSERT_FALSE(parsed.has_value()) << '"' << text << '"';
        EXPECT_TRUE(parsed.error().starts_with("invalid version")) << parsed.error();
    }
}

TEST(SemVer, RoundTripsItsText) {
    // Build metadata takes no part in the order but is kept by to_string, so the whole text comes
    // back.
    EXPECT_EQ(parse_semver("2.0.0-rc.1+sha.5114f85").value().to_string(), "2.0.0-rc.1+sha.5114f85");
}

}
}
