/*
 * Tests for keeping Store values across a reload, reading corrupt files, reset and clear,
 * reporting save failures, and the rules that keep page-given store paths inside the data
 * directory.
 */
#include "plugins/store/store.h"

#include <gtest/gtest.h>

#include "testing/files.h"

#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::shell;
using quorvel::test_support::read_file;
using quorvel::test_support::TempDir;
using store::Store;

TEST(Store, SavedValuesSurviveAReload) {
    TempDir dir;
    auto path = dir.path() / "nested" / "settings.json";
    Store store(path, Json{{"theme", "system"}});
    store.reload();
    EXPECT_EQ(store.get("theme"), Json("system"));
    store.set("token", "abc");
    store.set("count", 3);
    ASSERT_TRUE(store.save());

    // A second Store with empty defaults shows what the file holds: all three keys were written,
    // including the default "theme".
    Store again(path, Json::object());
    again.reload();
    EXPECT_EQ(again.get("token"), Json("abc"));
    EXPECT_EQ(again.get("count"), Json(3));
    EXPECT_EQ(again.length(), 3u);
    EXPECT_FALSE(again.get("missing"));
    EXPECT_TRUE(again.remove("token"));
    EXPECT_FALSE(again.remove("token"));
    // Keys keep the order in which they were first set, on disk and in every listing.
    EXPECT_EQ(again.keys(), Json({"theme", "count"}));
    EXPECT_EQ(again.entries(), Json::parse(R"([["theme","system"],["count",3]])"));

    // Nothing but the store file is left behind by the atomic replace.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST(Store, CorruptFileReadsAsEmptyAndIsReplacedOnSave) {
    TempDir dir;
    // The last one nests deeper than the strict reader allows, so it never reaches a caller.
    std::string too_deep = "{\"token\": " + std::string(100, '[') + std::string(100, ']') + "}";
    // The cases are truncated JSON, a top-level array, an empty file, bytes that are not UTF-8,
    // invalid UTF-8 inside a string, and nesting that is too deep; each must leave only the one
    // default key.
    for (std::string corrupt : {std::string("{\"token\": \"abc\""), std::string("[1,2]"), std::string(),
                 std::string("\xff\xfe"), std::string("{\"token\": \"\xff\"}"), too_deep}) {
        auto path = dir.path() / "auth.json";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << corrupt;
        Store store(path, Json{{"default", true}});
        store.reload();
        EXPECT_EQ(store.length(), 1u) << corrupt;
        EXPECT_FALSE(store.has("token")) << corrupt;
        // The corrupt file is left alone until the next save replaces it.
        EXPECT_EQ(read_file(path), corrupt);
        store.set("token", "new");
        ASSERT_TRUE(store.save());
        // The saved file holds the defaults plus the new key, since the corrupt content was never
        // loaded.
        EXPECT_EQ(Json::parse(read_file(path)), Json({{"default", true}, {"token", "new"}}));
    }
}

TEST(Store, ResetAndClear) {
    TempDir dir;
    Store store(dir.path() / "s.json", Json{{"a", 1}});
    store.set("b", 2);
    store.reset();
    EXPECT_EQ(store.entries(), Json::parse(R"([["a",1]])"));
    store.clear();
    EXPECT_EQ(store.length(), 0u);
}

TEST(Store, SaveFailureIsReportedAndKeepsTheValues) {
    TempDir dir;
    std::ofstream(dir.path() / "file") << "x";
    // A regular file where a directory is expected makes creating the parent fail, so the save
    // fails with a message naming that path.
    Store store(dir.path() / "file" / "auth.json", Json::object());
    store.set("token", "abc");
    auto saved = store.save();
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().find("file"), std::string::npos) << saved.error();
    // A failed save leaves the in-memory value in place.
    EXPECT_EQ(store.get("token"), Json("abc"));
}

TEST(Store, PathsStayInsideTheDataDirectory) {
    fs::path const data = "/data/dev.tallowin.quorvel";
    EXPECT_EQ(store::resolve_store_path(data, "auth.json").value(), data / "auth.json");
    EXPECT_EQ(store::resolve_store_path(data, "sub/./s.json").value(), data / "sub/s.json");
    // Each bad input covers one refusal: empty, absolute, leading "..", a ".." that still escapes
    // after normalising, and a path that names a directory.
    for (auto bad : {"", "/etc/passwd", "../escape.json", "sub/../../x.json", "sub/"})
        EXPECT_FALSE(store::resolve_store_path(data, bad)) << bad;
}

}
