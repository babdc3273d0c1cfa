/*
 * Tests the feed parsers and validators declared in feed.h. Small JSON texts are built from string
 * helpers and run through parse_pointer, parse_envelope and parse_manifest. The results then go to
 * validate_pointer, validate_manifest, manifest_matches_pointer and check_native_compatibility.
 * Most tests are tables where an empty expected text means success and any other text is the error
 * message, compared exactly or, for parse errors, by substring. Validation tables first assert
 * that each text parses, so a parse failure halts the case instead of passing as a validation
 * result.
 */
#include "ota/formats/feed.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvel::ota;

// Sixty-four lower-case hexadecimal characters, the shape check_digest accepts, used as the
// default digest everywhere below.
constexpr const char* k_sha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// extra is pasted just before the closing brace, so when not empty it must begin with a comma.
std::string bundle_json(const std::string& extra = "") {
    return std::string(R"({"bundleVersion":"1.2.3","url":"b.tar.gz","sha256":")") + k_sha +
            R"(","size":10,"createdAt":"2026-01-01T00:00:00.000Z","nativeApiLevel":2)" + extra + "}";
}

// members follow the three required pointer keys directly, so like extra above it must be empty or
// begin with a comma.
std::string pointer_json(const std::string& members) {
    return R"({"schema":1,"channel":"production","issuedAt":"2026-01-02T00:00:00.000Z")" + members + "}";
}

// Surrounding white space is allowed, but further text or a second document is a syntax error. A
// known key may appear only once, while unknown keys are ignored even when repeated. Integers must
// be plain digits within range, so -0, 1.0 and 1e0 fail although each equals a whole number.
TEST(FeedParsing, StrictJson) {
    struct Case {
        const char* name;
        std::string text;
        std::string error_contains; // empty: parses
    };
    // Each limit case sits one past the largest value: 4294967296 is 2^32 and 18446744073709551616
    // is 2^64. The size case swaps the nine characters of "size":10 for the larger number. Errors
    // inside the bundle name the member by a dotted path such as bundle.url.
    std::vector<Case> cases = {
            {"minimal", pointer_json(",\"bundle\":" + bundle_json()), ""},
            {"optional keys null",
                    pointer_json(",\"rollbackTo\":null,\"bundle\":" +
                            bundle_json(",\"maxNativeApiLevel\":null,\"minNativeVersion\":null")),
                    ""},
            {"unknown keys, even repeated", pointer_json(",\"x\":1,\"x\":2,\"bundle\":" + bundle_json()), ""},
            {"white space after the document", pointer_json("") + " \n\t", ""},
            {"text after the document", pointer_json("") + " x", "syntax error"},
            {"second document", pointer_json("") + "{}", "syntax error"},
            {"duplicate listed key", pointer_json(",\"channel\":\"production\""), "duplicate key \"channel\""},
            {"duplicate nested key", pointer_json(",\"bundle\":" + bundle_json(",\"url\":\"c\"")),
                    "duplicate key \"bundle.url\""},
            {"schema with a sign", R"({"schema":-1,"channel":"production","issuedAt":"x"})",
                    "\"schema\" must be an unsigned 32-bit integer"},
            {"schema minus zero", R"({"schema":-0,"channel":"production","issuedAt":"x"})",
                    "\"schema\" must be an unsigned 32-bit integer"},
            {"schema with a fraction", R"({"schema":1.0,"channel":"production","issuedAt":"x"})",
                    "\"schema\" must be an unsigned 32-bit integer"},
            {"schema with an exponent", R"({"schema":1e0,"channel":"production","issuedAt":"x"})",
                    "\"schema\" must be an unsigned 32-bit integer"},
            {"schema over 32 bits", R"({"schema":4294967296,"channel":"production","issuedAt":"x"})",
                    "\"schema\" must be an unsigned 32-bit integer"},
            {"size over 64 bits",
                    pointer_json(",\"bundle\":" +
                            bundle_json().replace(
                                    bundle_json().find("\"size\":10"), 9, "\"size\":18446744073709551616")),
                    "\"bundle.size\" must be an unsigned 64-bit integer"},
            {"disabled null", pointer_json(",\"disabled\":null"), "\"disabled\" must be a boolean"},
            {"required key null", R"({"schema":1,"channel":null,"issuedAt":"x"})", "\"channel\" must not be null"},
            {"required key missing", R"({"schema":1,"issuedAt":"x"})", "missing key \"channel\""},
            {"not an object", "[]", "expected a JSON object"},
            {"bundle not an object", pointer_json(",\"bundle\":3"), "\"bundle\" must be an object"},
            {"invalid UTF-8", "{\"schema\":1,\"channel\":\"\xff\",\"issuedAt\":\"x\"}", "invalid"},
            {"empty", "", "unexpected end of input"},
    };
    for (auto const& c : cases) {
        auto result = parse_pointer(c.text);
        if (c.error_contains.empty()) {
            EXPECT_TRUE(result) << c.name << ": " << result.error();
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_NE(result.error().find(c.error_contains), std::string::npos) << c.name << ": " << result.error();
            // No message may begin with the raw "[json.exception" prefix; failures must arrive as
            // the parser's own descriptions.
            EXPECT_FALSE(result.error().starts_with("[json.exception")) << result.error();
        }
    }
}

TEST(FeedParsing, EnvelopeKeepsTheSignedTextExactly) {
    auto envelope = parse_envelope(R"({"signed":"{\"a\": \"\u00e9\"}\n","signature":" c2ln\n"})");
    ASSERT_TRUE(envelope) << envelope.error();
    EXPECT_EQ(envelope->signed_text, "{\"a\": \"\xC3\xA9\"}\n");
    EXPECT_EQ(envelope->signature, " c2ln\n");
    // A wrong type is reported with the key and the JSON type actually found.
    EXPECT_EQ(parse_envelope(R"({"signed":{},"signature":"x"})").error(), "\"signed\" must be a string, not object");
}

// Validation stops at the first broken rule and returns only its message. Each case therefore
// isolates one rule, and the last case spoils every bundle field at once to show that the version
// is judged first.
TEST(PointerValidation, RulesInOrder) {
    struct Case {
        const char* name;
        std::string pointer;
        std::string expected; // empty: valid
    };
    auto with_bundle = [](const std::string& extra) { return ",\"bundle\":" + bundle_json(extra); };
    // Replaces one bundle key's value: it finds "key": and the next comma or closing brace after
    // it, then splices the new value in between. The new value therefore must not itself contain a
    // comma or a brace.
    auto bundle_with = [](const char* key, const std::string& value) {
        auto text = bundle_json();
        auto start = text.find(std::string("\"") + key + "\":");
        auto end = text.find_first_of(",}", start);
        return ",\"bundle\":" + text.substr(0, start) + "\"" + key + "\":" + value + text.substr(end);
    };
    // A disabled pointer may omit its bundle, but a bundle it does carry is still checked.
    // rollbackTo must equal the bundle's version. The ".x" case shows this rule is reported before
    // version syntax, even when both strings are the same. The url bound is inclusive: 2048 bytes
    // pass and 2049 fail.
    std::vector<Case> cases = {
            {"valid", pointer_json(with_bundle("")), ""},
            {"schema 2", R"({"schema":2,"channel":"beta","issuedAt":"x"})", "unsupported pointer schema 2"},
            {"other channel", R"({"schema":1,"channel":"beta","issuedAt":"x"})",
                    "pointer is for channel beta, not production"},
            {"bad issuedAt", R"({"schema":1,"channel":"production","issuedAt":"2026-01-02T00:00:00Z"})",
                    "invalid timestamp \"2026-01-02T00:00:00Z\""},
            {"disabled without bundle", pointer_json(",\"disabled\":true"), ""},
            {"not disabled, no bundle", pointer_json(",\"disabled\":false"), "pointer names no bundle"},
            {"disabled with a broken bundle", pointer_json(",\"disabled\":true" + bundle_with("sha256", "\"x\"")),
                    "invalid sha256 \"x\""},
            {"rollback to the bundle", pointer_json(",\"rollbackTo\":\"1.2.3\"" + with_bundle("")), ""},
            {"rollback without bundle", pointer_json(",\"rollbackTo\":\"1.2.3\",\"disabled\":true"),
                    "rollbackTo does not name the pointer's bundle"},
            {"rollback to another version", pointer_json(",\"rollbackTo\":\"1.2.4\"" + with_bundle("")),
                    "rollbackTo does not name the pointer's bundle"},
            {"rollback to no version", pointer_json(",\"rollbackTo\":\".x\"" + bundle_with("bundleVersion", "\".x\"")),
                    "rollbackTo does not name the pointer's bundle"},
            {"bad version", pointer_json(bundle_with("bundleVersion", "\"1 2\"")), "invalid bundle version \"1 2\""},
            {"upper-case digest", pointer_json(bundle_with("sha256", "\"" + std::string(63, 'a') + "A\"")),
                    "invalid sha256 \"" + std::string(63, 'a') + "A\""},
            {"bad createdAt", pointer_json(bundle_with("createdAt", "\"yesterday\"")),
                    "invalid timestamp \"yesterday\""},
            {"empty url", pointer_json(bundle_with("url", "\"\"")), "bundle url is invalid"},
            {"url of 2048 bytes", pointer_json(bundle_with("url", "\"" + std::string(2048, 'u') + "\"")), ""},
            {"url of 2049 bytes", pointer_json(bundle_with("url", "\"" + std::string(2049, 'u') + "\"")),
                    "bundle url is invalid"},
            {"version checked before digest",
                    pointer_json(",\"bundle\":{\"bundleVersion\":\".\",\"url\":\"\",\"sha256\":\"x\",\"size\":1,"
                                 "\"createdAt\":\"x\",\"nativeApiLevel\":1}"),
                    "invalid bundle version \".\""},
    };
    for (auto const& c : cases) {
        auto pointer = parse_pointer(c.pointer);
        ASSERT_TRUE(pointer) << c.name << ": " << pointer.error();
        auto result = validate_pointer(*pointer);
        // Success maps to an empty string, so one comparison covers both outcomes.
        EXPECT_EQ(result ? std::string() : result.error(), c.expected) << c.name;
    }
}

// Builds a manifest with fixed facts. extra lands before "files" and must begin with a comma, and
// files is pasted raw, so a case can pass a non-array.
std::string manifest_json(const std::string& files, const std::string& extra = "") {
    return R"({"schema":1,"bundleVersion":"1.2.3","createdAt":"2026-01-01T00:00:00.000Z","appVersion":"4.0.0","nativeApiLevel":2)" +
            extra + ",\"files\":" + files + "}";
}

// One entry of size 1; sha defaults to the valid digest, so only the path varies unless a case
// overrides it.
std::string file_json(const std::string& path, const std::string& sha = k_sha) {
    return R"({"path":")" + path + R"(","sha256":")" + sha + R"(","size":1})";
}

// Entries are checked in list order and the first broken entry decides, so a duplicate at index 1
// is reported before the bad path at index 2. Duplicates are found by path even when whole entries
// are equal. index.html must sit at the top level.
TEST(ManifestValidation, RulesInOrder) {
    struct Case {
        const char* name;
        std::string manifest;
        std::string expected; // empty: valid
    };
    std::vector<Case> cases = {
            {"valid", manifest_json("[" + file_json("index.html") + "," + file_json("assets/app.js") + "]"), ""},
            {"schema 2",
                    R"({"schema":2,"bundleVersion":".","createdAt":"x","appVersion":"","nativeApiLevel":0,"files":[]})",
                    "unsupported manifest schema 2"},
            {"bad version",
                    R"({"schema":1,"bundleVersion":".","createdAt":"x","appVersion":"","nativeApiLevel":0,"files":[]})",
                    "invalid bundle version \".\""},
            {"bad createdAt",
                    R"({"schema":1,"bundleVersion":"1","createdAt":"x","appVersion":"","nativeApiLevel":0,"files":[]})",
                    "invalid timestamp \"x\""},
            {"no files", manifest_json("[]"), "manifest lists no files"},
            {"bad path", manifest_json("[" + file_json("index.html") + "," + file_json("a//b") + "]"),
                    "invalid file path \"a//b\""},
            {"bad digest", manifest_json("[" + file_json("index.html", "xyz") + "]"), "invalid sha256 \"xyz\""},
            {"listed twice although equal",
                    manifest_json(
                            "[" + file_json("index.html") + "," + file_json("a.js") + "," + file_json("a.js") + "]"),
                    "a.js is listed twice"},
            {"first failing entry decides",
                    manifest_json("[" + file_json("x.js") + "," + file_json("x.js") + "," + file_json("/bad") + "]"),
                    "x.js is listed twice"},
            {"index.html only in a subdirectory", manifest_json("[" + file_json("app/index.html") + "]"),
                    "manifest has no index.html"},
    };
    for (auto const& c : cases) {
        auto manifest = parse_manifest(c.manifest);
        ASSERT_TRUE(manifest) << c.name << ": " << manifest.error();
        auto result = validate_manifest(*manifest);
        EXPECT_EQ(result ? std::string() : result.error(), c.expected) << c.name;
        if (result) {
            // On success the returned path set must hold the top-level index.html.
            EXPECT_TRUE(result->contains("index.html"));
        }
    }
    // Type errors inside files are parse errors and name the element by an indexed path such as
    // files[1].
    EXPECT_EQ(parse_manifest(manifest_json("{}")).error(), "\"files\" must be an array, not object");
    EXPECT_EQ(parse_manifest(manifest_json("[" + file_json("index.html") + ",3]")).error(),
            "\"files[1]\" must be an object, not number");
}

// The PointerBundle binds to a const BundleFacts&, so only the shared facts are compared; url,
// digest and size take no part. Each differing entry changes one fact. An absent optional differs
// from a present one, and texts compare exactly, so a createdAt one millisecond later or a -rc
// suffix already fails.
TEST(ManifestMatchesPointer, EveryFactMustAgree) {
    // Aggregate order is the braced base facts (version, createdAt, nativeApiLevel,
    // maxNativeApiLevel, minNativeVersion), then url, sha256 and size.
    PointerBundle pointer{{"1.2.3", "2026-01-01T00:00:00.000Z", 2, 3, "1.0.0"}, "u", k_sha, 10};
    BundleFacts same{"1.2.3", "2026-01-01T00:00:00.000Z", 2, 3, "1.0.0"};
    EXPECT_TRUE(manifest_matches_pointer(same, pointer));
    std::vector<std::pair<const char*, BundleFacts>> differing = {
            {"version", {"1.2.4", same.created_at, 2, 3, "1.0.0"}},
            {"createdAt", {"1.2.3", "2026-01-01T00:00:00.001Z", 2, 3, "1.0.0"}},
            {"nativeApiLevel", {"1.2.3", same.created_at, 1, 3, "1.0.0"}},
            {"maxNativeApiLevel absent", {"1.2.3", same.created_at, 2, std::nullopt, "1.0.0"}},
            {"maxNativeApiLevel other", {"1.2.3", same.created_at, 2, 4, "1.0.0"}},
            {"minNativeVersion absent", {"1.2.3", same.created_at, 2, 3, std::nullopt}},
            {"minNativeVersion other text", {"1.2.3", same.created_at, 2, 3, "1.0.0-rc"}},
    };
    for (auto const& [name, facts] : differing)
        EXPECT_EQ(manifest_matches_pointer(facts, pointer).error(), "manifest does not match latest.json") << name;
}

// The app's level here is k_app_native_api_level, 2. A needed level above it or a maximum below it
// fails, and a maximum equal to it passes. A minimum app version needs three numeric parts on both
// sides; two parts, a letter, an empty part or an oversized part cannot be compared. Parts compare
// as numbers, so 1.9.0 is below 1.10.0. The table expects 1.58.0-beta.1 to satisfy 1.58.0, so a
// suffix after the three parts does not lower the version.
TEST(NativeCompatibility, Table) {
    struct Case {
        std::uint32_t level;
        std::optional<std::uint32_t> max;
        std::optional<std::string> min_version;
        std::string app_version;
        std::string expected; // empty: compatible
    };
    std::vector<Case> cases = {
            {2, {}, {}, "1.58.0", ""},
            {3, {}, {}, "1.58.0", "needs native API level 3, this app has 2"},
            {0, 1, {}, "1.58.0", "supports native API level up to 1, this app has 2"},
            {2, 2, {}, "1.58.0", ""},
            {1, {}, "1.58", "1.58.0", "cannot compare app version 1.58.0 with 1.58"},
            {1, {}, "1.58.0", "1.58", "cannot compare app version 1.58 with 1.58.0"},
            {1, {}, "1.x.0", "1.58.0", "cannot compare app version 1.58.0 with 1.x.0"},
            {1, {}, "1..0", "1.58.0", "cannot compare app version 1.58.0 with 1..0"},
            {1, {}, "1.0.99999999999999999999", "1.58.0",
                    "cannot compare app version 1.58.0 with 1.0.99999999999999999999"},
            {1, {}, "1.59.0", "1.58.0", "needs app version 1.59.0, this is 1.58.0"},
            {1, {}, "1.58.1", "1.58.0", "needs app version 1.58.1, this is 1.58.0"},
            {1, {}, "1.9.0", "1.10.0", ""}, // numeric, not text, order
            {1, {}, "1.58.0", "1.58.0-beta.1", ""},
            {1, {}, "1.58.0-rc+7", "1.58.0+build", ""},
            {1, {}, "2.0.0", "1.99.99", "needs app version 2.0.0, this is 1.99.99"},
    };
    for (auto const& c : cases) {
        // Version and createdAt are left empty, yet compatible rows still succeed, so this check
        // does not judge their syntax.
        auto result = check_native_compatibility(
                BundleFacts{{}, {}, c.level, c.max, c.min_version}, k_app_native_api_level, c.app_version);
        // The inputs are printed, with - for no minimum, to identify a failing row.
        EXPECT_EQ(result ? std::string() : result.error(), c.expected)
                << c.level << " " << c.min_version.value_or("-") << " " << c.app_version;
    }
}

}
