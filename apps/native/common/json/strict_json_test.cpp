/*
 * Tests the strict JSON reader: what the parser refuses, how repeated keys are recorded and then
 * refused only when read, the exact messages of the typed getters, and the member order of ordered
 * documents.
 */
#include "json/strict_json.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvel;

TEST(StrictJson, RefusesWhatALenientReaderWouldAccept) {
    struct Case {
        std::string text;
        std::string error_part;
    };
    // Each case needs only a fragment of the message; 65 brackets exceed the depth limit, while
    // the 64 checked below pass.
    Case const cases[] = {
            {R"({"a":1} x)", "syntax error"},
            {"{\"a\":\"\xff\"}", "invalid string"},
            {std::string(65, '[') + std::string(65, ']'), "nesting is deeper than 64 levels"},
            {"", "syntax error"},
    };
    for (auto const& c : cases) {
        auto document = parse_json(c.text);
        ASSERT_FALSE(document) << c.text;
        EXPECT_NE(document.error().find(c.error_part), std::string::npos) << document.error();
    }
    EXPECT_TRUE(parse_json(std::string(64, '[') + std::string(64, ']')));
}

TEST(StrictJson, RepeatedKeysAreRefusedWhenRead) {
    // "c" still reads successfully although "u" repeats in the same object, so a repetition fails
    // only for the key asked for.
    auto document = parse_json(R"({"a":{"b":1,"b":2},"c":"x","u":1,"u":2})").value();
    auto top = JsonObject::open(document, document.root, "").value();
    EXPECT_EQ(top.string("c").value(), "x");
    auto a = JsonObject::open(document, *top.required("a").value(), "a").value();
    EXPECT_EQ(a.u32("b").error(), "duplicate key \"a.b\"");
    EXPECT_EQ(document.duplicates, (std::unordered_set<std::string>{"a.b", "u"}));
}

TEST(StrictJson, TypedMembers) {
    // 4294967296 is one past the 32-bit maximum, so it fails as u32 and succeeds as u64.
    auto document = parse_json(R"({"s":1,"n":-1,"big":4294967296,"b":null,"z":null})").value();
    auto top = JsonObject::open(document, document.root, "").value();
    EXPECT_EQ(top.string("s").error(), "\"s\" must be a string, not number");
    EXPECT_EQ(top.u32("n").error(), "\"n\" must be an unsigned 32-bit integer");
    EXPECT_EQ(top.u32("big").error(), "\"big\" must be an unsigned 32-bit integer");
    EXPECT_EQ(top.u64("big").value(), 4294967296u);
    EXPECT_EQ(top.string("z").error(), "\"z\" must not be null");
    EXPECT_EQ(top.string("missing").error(), "missing key \"missing\"");
    EXPECT_EQ(top.optional_bool("b").value(), std::nullopt);
    EXPECT_EQ(top.optional_bool("b", NullAllowed::No).error(), "\"b\" must be a boolean, not null");
}

TEST(StrictJson, OrderedDocumentsKeepTheOrderOfTheText) {
    auto document = quorvel::parse_ordered_json(R"({"z": 1, "a": {"y": 2, "b": 3}, "z": 4})");
    ASSERT_TRUE(document);
    // The repeated "z" stays in its first position but holds its last value, 4.
    EXPECT_EQ(document->root.dump(), R"({"z":4,"a":{"y":2,"b":3}})");
    EXPECT_EQ(document->duplicates, std::unordered_set<std::string>{"z"});
    EXPECT_FALSE(quorvel::parse_ordered_json(std::string(100, '[') + std::string(100, ']')));
}

}
