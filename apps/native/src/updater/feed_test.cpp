/*
 * Table tests of parse_feed: accepted documents are checked for the version text and package URL
 * they yield, and refused ones for the start of their error message.
 */
#include "feed.h"

#include <gtest/gtest.h>

namespace quorvel::updater {
namespace {

TEST(Feed, AcceptedShapes) {
    struct Case {
        char const* name;
        char const* json;
        char const* version;
        char const* url;
    };
    // The shapes cover a platforms object whose other keys are ignored, name as the fallback for
    // version, and a top-level url and signature. They also cover platforms taking precedence when
    // both are present, and null optional fields read as absent.
    Case const cases[] = {
            {"platforms", R"({"version":"1.58.1","notes":"n","pub_date":"2026-12-01T10:00:00Z","platforms":{
              "darwin-aarch64":{"url":"https://x/mac","signature":"m"},
              "linux-x86_64":{"url":"https://x/Quorvel.AppImage","signature":"c2ln"}}})",
                    "1.58.1", "https://x/Quorvel.AppImage"},
            {"name instead of version",
                    R"({"name":"v2.0.0","platforms":{"linux-x86_64":{"url":"https://x/a","signature":"s"}}})", "v2.0.0",
                    "https://x/a"},
            {"top-level url",
                    R"({"version":"1.59.0","url":"https://x/b","signature":"s","pub_date":"2026-12-01T10:00:00.123+01:00"})",
                    "1.59.0", "https://x/b"},
            {"platforms wins over top level",
                    R"({"version":"1.59.0","url":"https://x/top","signature":"s","platforms":{"linux-x86_64":{"url":"https://x/p","signature":"s"}}})",
                    "1.59.0", "https://x/p"},
            {"null optionals",
                    R"({"version":"1.59.0","notes":null,"pub_date":null,"url":"https://x/c","signature":"s"})",
                    "1.59.0", "https://x/c"},
    };
    for (auto const& test : cases) {
        auto entry = parse_feed(test.json);
        ASSERT_TRUE(entry.has_value()) << test.name << ": " << entry.error();
        // version_text keeps the text as written, so "v2.0.0" is expected back with its leading v.
        EXPECT_EQ(entry->version_text, test.version) << test.name;
        EXPECT_EQ(entry->url, test.url) << test.name;
    }
}

TEST(Feed, RefusedShapes) {
    struct Case {
        char const* json;
        char const* error;
    };
    // Empty input and trailing text fail in the JSON reader, and so does a repeated key, since the
    // duplicate check runs under the same prefix. Every failure after parsing carries the invalid
    // update feed prefix.
    Case const cases[] = {
            {"", "update feed is not valid JSON: "},
            {R"({"version":"1.59.0","url":"https://x/a","signature":"s"} x)", "update feed is not valid JSON: "},
            {R"({"version":"1.59.0","version":"9.0.0","url":"https://x/a","signature":"s"})",
                    "update feed is not valid JSON: duplicate key \"version\""},
            {R"([1])", "invalid update feed: the feed is not a JSON object"},
            {R"({"url":"https://x/a","signature":"s"})", "invalid update feed: missing \"version\""},
            {R"({"version":1,"url":"https://x/a","signature":"s"})",
                    "invalid update feed: \"version\" must be a string"},
            {R"({"version":"1.59","url":"https://x/a","signature":"s"})",
                    "invalid update feed: invalid version \"1.59\""},
            {R"({"version":"1.59.0","pub_date":"yesterday","url":"https://x/a","signature":"s"})",
                    "invalid update feed: \"pub_date\" is not an RFC 3339 date-time"},
            {R"({"version":"1.59.0","platforms":{"linux-aarch64":{"url":"https://x/a","signature":"s"}}})",
                    "invalid update feed: the feed has no entry for platform linux-x86_64"},
            {R"({"version":"1.59.0","platforms":{"linux-x86_64":{"url":"https://x/a"}}})",
                    "invalid update feed: missing \"signature\" in the entry for platform linux-x86_64"},
            {R"({"version":"1.59.0","platforms":[]})", "invalid update feed: \"platforms\" must be an object"},
            {R"({"version":"1.59.0"})", "invalid update feed: missing \"url\""},
            {R"({"version":"1.59.0","url":"http://x/a","signature":"s"})",
                    "invalid update feed: package URL does not use HTTPS: http://x/a"},
    };
    // The refused cases have no names, so the JSON text itself identifies a failing case.
    for (auto const& test : cases) {
        auto entry = parse_feed(test.json);
        ASSERT_FALSE(entry.has_value()) << test.json;
        // Only the start is compared, so a case may give just the fixed prefix and leave the
        // reader's own wording or the quoted bad value open.
        EXPECT_TRUE(entry.error().starts_with(test.error)) << test.json << "\n  got: " << entry.error();
    }
}

}
}
