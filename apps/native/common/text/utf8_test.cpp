#include "text/utf8.h"

#include <gtest/gtest.h>

namespace {

using quorvel::text::is_valid_utf8;
using quorvel::text::to_valid_utf8;

constexpr std::string_view k_fffd = "\xEF\xBF\xBD";

TEST(Utf8, ValidationRefusesEveryIllFormedSequence) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("de_DE.UTF-8@euro \xc3\xa4 \xe2\x82\xac \xf0\x9f\x83\x8f"));
    EXPECT_TRUE(is_valid_utf8("\xf4\x8f\xbf\xbf"));
    // A lone continuation byte, truncated sequences, a surrogate, an overlong form, a value
    // past U+10FFFF and bytes that never occur.
    for (std::string_view bad :
            {"\x80", "\xc3", "\xe2\x82", "\xed\xa0\x80", "\xc0\x80", "\xf4\x90\x80\x80", "\xff", "a\xe2\x82"})
        EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(std::string(bad));
}

TEST(Utf8, ReplacementFollowsTheBrowserRule) {
    struct Case {
        std::string_view input;
        std::string expected;
    };
    auto r = std::string(k_fffd);
    Case const cases[] = {
            {"plain", "plain"},
            {"ok \xff end", "ok " + r + " end"},
            // A truncated sequence is one maximal subpart: one replacement, not one per byte.
            {"\xe2\x82x", r + "x"},
            {"\xf0\x9f\x83", r},
            // A byte that cannot continue the sequence starts a new one.
            {"\xe0\x80\x80", r + r + r},
            {"\xed\xa0\x80", r + r + r},
            {"\xf4\x90\x80\x80", r + r + r + r},
            {"\xc3\xa4\xc3", "\xc3\xa4" + r},
    };
    for (auto const& c : cases)
        EXPECT_EQ(to_valid_utf8(c.input), c.expected) << testing::PrintToString(std::string(c.input));
}

}
