/*
 * Builds real signed bundle directories with build_bundle and the test key, then runs
 * verify_bundle_dir over them. One test checks which listed files get a page hash table. The other
 * damages an otherwise valid bundle in one way per case and checks the exact error text.
 */
#include "ota/verify/verify_bundle.h"

#include "ota/page_hashes/page_hashes.h"
#include "ota/publish/publish.h"
#include "ota/testing/fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::ota;
using namespace quorvel::ota::testing;

// Writes a signed bundle directory of these files, as an installation leaves it.
void write_bundle_dir(const fs::path& dir, const BundleFiles& files) {
    ManifestFacts facts{{"2.0.0", "2026-05-01T00:00:00.000Z", 2, {}, {}}, "5.0.0", {}};
    auto built = build_bundle(files, facts, k_test_secret_seed);
    // A failed ASSERT here ends only this helper, not the calling test, which then goes on to
    // verify an incomplete directory.
    ASSERT_TRUE(built) << built.error();
    write_file(dir / "manifest.json", built->manifest_json);
    write_file(dir / "manifest.sig", built->manifest_sig);
    // The www files come from the same map the manifest was built from, so their sizes and hashes
    // match until a test changes them.
    for (auto const& [path, bytes] : files)
        write_file(dir / "www" / path, bytes);
}

// Page detection is case-sensitive: "INDEX.HTML" is listed and served but gets no table, while
// "index.html" gets an empty vector, which differs from the nullptr of a non-page.
TEST(VerifyBundleDir, OnlyListedLowerCaseHtmlPagesAreHashed) {
    TempDir temp;
    write_bundle_dir(temp.path(),
            {
                    {"INDEX.HTML", "<script>abc</script>"},
                    {"index.html", "<p>no scripts</p>"},
                    {"sub/page.html", "<script>abc</script><script>abc</script>"},
            });
    // Written after signing and absent from the manifest, so verification ignores it rather than
    // failing.
    write_file(temp.path() / "www" / "unlisted.html", "<script>evil()</script>");
    auto loaded = verify_bundle_dir(temp.path(), test_public_key());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->files, (std::unordered_set<std::string>{"INDEX.HTML", "index.html", "sub/page.html"}));
    EXPECT_EQ(loaded->page_hashes.size(), 2u);
    EXPECT_EQ(loaded->page_hashes_of("INDEX.HTML"), nullptr);
    EXPECT_EQ(*loaded->page_hashes_of("index.html"), std::vector<std::string>{});
    // Two identical scripts give two entries; duplicates are kept.
    EXPECT_EQ(*loaded->page_hashes_of("sub/page.html"),
            (std::vector<std::string>{hash_source("abc"), hash_source("abc")}));
    EXPECT_EQ(loaded->page_hashes_of("unlisted.html"), nullptr);
}

TEST(VerifyBundleDir, Failures) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string expected;
    };
    // Against the 3-byte "abc", "abcd" is judged as soon as the running total reaches 4, while
    // "ab" is read to its end and fails because 2 is not 3. The appended space is refused by the
    // signature check, which runs before the manifest is parsed.
    std::vector<Case> cases = {
            {"no manifest", [](const fs::path& d) { fs::remove(d / "manifest.json"); },
                    "manifest: No such file or directory"},
            {"manifest.sig not UTF-8", [](const fs::path& d) { write_file(d / "manifest.sig", "\xff\xfe"); },
                    "manifest.sig: stream did not contain valid UTF-8"},
            {"manifest changed after signing",
                    [](const fs::path& d) { write_file(d / "manifest.json", read_file(d / "manifest.json") + " "); },
                    "signature does not match a trusted key"},
            {"file grew", [](const fs::path& d) { write_file(d / "www/app.js", "abcd"); },
                    "app.js does not match the manifest"},
            {"file shrank", [](const fs::path& d) { write_file(d / "www/app.js", "ab"); },
                    "app.js does not match the manifest"},
            {"file replaced by a directory",
                    [](const fs::path& d) {
                        // Opening a directory read-only succeeds; the read then fails with EISDIR,
                        // reported behind the entry path prefix.
                        fs::remove(d / "www/app.js");
                        fs::create_directory(d / "www/app.js");
                    },
                    "app.js: Is a directory"},
    };
    for (auto const& c : cases) {
        // A fresh directory per case keeps one case's damage out of the next.
        TempDir temp;
        write_bundle_dir(temp.path(), {{"app.js", "abc"}, {"index.html", "<p>"}});
        c.damage(temp.path());
        auto loaded = verify_bundle_dir(temp.path(), test_public_key());
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error(), c.expected) << c.name;
    }
}

}
