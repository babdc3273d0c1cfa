/*
 * Table tests for the value checks: each case states whether a text is valid, and every invalid
 * one must produce an error starting with the form's fixed prefix. Two further tests pin the
 * escaping inside quoted values and the mapping of directory names.
 */
#include "ota/formats/value_syntax.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace quorvel::ota;

struct Case {
    std::string text;
    bool valid;
};

// The prefix is compared only when a case is both expected and found invalid; any other mismatch
// is already reported by the first expectation.
void expect_form(const char* form, const std::function<quorvel::Result<void>(std::string_view)>& check,
        const std::string& message_start, const std::vector<Case>& cases) {
    for (auto const& c : cases) {
        auto result = check(c.text);
        EXPECT_EQ(result.has_value(), c.valid) << form << ": " << c.text;
        if (!c.valid && !result) {
            EXPECT_EQ(result.error().substr(0, message_start.size()), message_start) << c.text;
        }
    }
}

TEST(ValueForms, Version) {
    // Lengths 64 and 65 bracket the limit. ".." fails on its leading dot, and ü fails because its
    // UTF-8 bytes are outside the allowed set.
    expect_form("version", check_version, "invalid bundle version \"",
            {
                    {"1.59.0+build.7", true},
                    {"A-z_0.9", true},
                    {std::string(64, 'a'), true},
                    {std::string(65, 'a'), false},
                    {"", false},
                    {".hidden", false},
                    {"1.0/2", false},
                    {"1.0 2", false},
                    {"..", false},
                    {"ü", false},
            });
}

TEST(ValueForms, Timestamp) {
    // Only the shape is checked, so out-of-range fields pass. A missing fraction, an offset, a
    // space in place of T, a letter among the digits or a lower-case z fail.
    expect_form("timestamp", check_timestamp, "invalid timestamp \"",
            {
                    {"2026-03-01T10:00:00.000Z", true},
                    {"2026-13-99T99:99:99.999Z", true}, // ranges are not judged
                    {"2026-03-01T10:00:00Z", false},
                    {"2026-03-01T10:00:00.000+01:00", false},
                    {"2026-03-01 10:00:00.000Z", false},
                    {"2026-03-01T10:00:00.00aZ", false},
                    {"2026-03-01T10:00:00.000z", false},
            });
}

TEST(ValueForms, Digest) {
    // Exactly 64 lower-case hexadecimal characters; an upper-case A or the letter g fails.
    expect_form("digest", check_digest, "invalid sha256 \"",
            {
                    {std::string(64, 'a'), true},
                    {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
                    {std::string(63, 'a'), false},
                    {std::string(65, 'a'), false},
                    {"A" + std::string(63, 'a'), false},
                    {"g" + std::string(63, 'a'), false},
            });
}

TEST(ValueForms, FilePath) {
    // ".b" and "c..d" pass because only segments that are exactly "." or ".." are refused. 255
    // bytes is the longest accepted path, and a backslash or an embedded NUL fails.
    expect_form("file path", check_file_path, "invalid file path \"",
            {
                    {"index.html", true},
                    {"assets/app.js", true},
                    {"a/.b/c..d", true},
                    {std::string(255, 'a'), true},
                    {std::string(256, 'a'), false},
                    {"", false},
                    {"/index.html", false},
                    {"assets/", false},
                    {"assets//app.js", false},
                    {"./index.html", false},
                    {"assets/../index.html", false},
                    {"..", false},
                    {"assets\\app.js", false},
                    {std::string("a\0b", 3), false},
            });
}

TEST(ValueForms, MessagesQuoteTheValueWithEscapes) {
    EXPECT_EQ(check_version("a\"b\\c\n").error(), "invalid bundle version \"a\\\"b\\\\c\\n\"");
    EXPECT_EQ(check_timestamp(std::string("a\x01", 2)).error(), "invalid timestamp \"a\\u0001\"");
}

TEST(ValueForms, DirectoryNameReplacesEveryPlus) {
    EXPECT_EQ(directory_name("2.0.0+build.7+x"), "2.0.0_build.7_x");
    EXPECT_EQ(directory_name("1.0.0-rc.1"), "1.0.0-rc.1");
}

}
