/*
 * Tests Base64 round trips and strict refusals, and the ASCII white-space trimming helper.
 */
#include "text/base64.h"
#include "text/trim.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvel::text;

TEST(Base64, EncodesAndDecodesTheStandardAlphabet) {
    struct Case {
        std::string_view bytes;
        std::string_view text;
    };
    // Covers each padding length and the two characters that differ between the standard and URL
    // alphabets.
    Case const cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xfb\xff", "+/8="}};
    for (auto const& c : cases) {
        EXPECT_EQ(base64_encode(c.bytes), c.text);
        auto decoded = base64_decode_strict(c.text);
        ASSERT_TRUE(decoded) << c.text;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes);
    }
}

TEST(Base64, StrictDecodingRefusesEveryOtherForm) {
    // Missing padding, white space, the URL alphabet, non-zero trailing bits, trailing text.
    for (std::string_view bad : {"Zg", "Zg=", " Zg==", "Zg==\n", "-_8=", "Zh==", "Zg==Zg==x"})
        EXPECT_FALSE(base64_decode_strict(bad)) << bad;
}

TEST(Trim, RemovesAsciiWhiteSpaceAtBothEnds) {
    EXPECT_EQ(trim_white_space(" \t\r\n\f\vkey line\n"), "key line");
    EXPECT_EQ(trim_white_space("  "), "");
    EXPECT_EQ(trim_white_space("a b"), "a b");
}

}
