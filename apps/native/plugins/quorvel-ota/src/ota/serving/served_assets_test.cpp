/*
 * Checks the served-asset functions against a real start decision. The fixture installs bundle
 * 2.0.0 with one extra file that is not listed, records 2.0.0 as the confirmed active slot, and
 * runs the decision so that the bundle is served. The tests then read, list and look up page
 * hashes through that decision, including after a listed file is removed.
 */
#include "ota/serving/served_assets.h"

#include "ota/page_hashes/page_hashes.h"
#include "ota/startup/start_decision.h"
#include "ota/testing/bundle_dirs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::ota;
using namespace quorvel::ota::testing;

class ServedAssets : public ::testing::Test {
public:
    void SetUp() override {
        auto const dir = m_temp.path() / "ota" / "2.0.0";
        put_bundle_dir(dir, bundle_facts("2.0.0", "2026-02-01T00:00:00.000Z"), small_bundle_files("2.0.0"));
        // Present on disk but not in the manifest: never served.
        write_file(dir / "www" / "secret.txt", "not listed");
        State state;
        state.active =
                Slot{.version = "2.0.0", .created_at = "2026-02-01T00:00:00.000Z", .confirmed = true, .boots = 0};
        write_file(m_temp.path() / "ota" / "state.json", serialize_state(state));
        // An empty embedded createdAt sorts before any installed one, so the decision keeps 2.0.0
        // as newer than the embedded bundle.
        m_context = make_context("0.9.0", "");
        // The pointer refers into the decision stored in m_context, so it stays valid only as long
        // as m_context does. Because the slot is confirmed, its boots count stays 0.
        m_served = ensure_start_decision(*m_context, m_temp.path()).served.get();
        ASSERT_NE(m_served, nullptr);
    }

    fs::path www() const { return m_temp.path() / "ota" / "2.0.0" / "www"; }

    TempDir m_temp;
    std::shared_ptr<OtaContext> m_context;
    const ServedBundle* m_served = nullptr;
};

TEST_F(ServedAssets, ServesListedFilesOnly) {
    EXPECT_EQ(served_file(*m_served, "/assets/app.js"), "console.log('2.0.0');\n");
    EXPECT_EQ(served_file(*m_served, "//index.html"), small_bundle_files("2.0.0")[1].second);
    EXPECT_EQ(served_file(*m_served, "/secret.txt"), std::nullopt);
    // After the slashes are stripped the key is "assets/../secret.txt", which is not in the file
    // list, so the path is never resolved on disk.
    EXPECT_EQ(served_file(*m_served, "/assets/../secret.txt"), std::nullopt);
    EXPECT_EQ(served_file(*m_served, "/missing.js"), std::nullopt);

    // A listed file deleted while the program runs is answered with nothing.
    fs::remove(www() / "assets" / "app.js");
    // served_file reads the disk on every call, so the deletion shows up at once, and the listing
    // drops the file as well.
    EXPECT_EQ(served_file(*m_served, "/assets/app.js"), std::nullopt);
    EXPECT_EQ(served_paths(*m_served), std::vector<std::string>{"index.html"});
}

TEST_F(ServedAssets, ListsReadableFilesAndPageHashes) {
    auto paths = served_paths(*m_served);
    // served_paths promises no order, so the result is sorted before it is compared.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"assets/app.js", "index.html"}));

    auto const hashes = served_page_hashes(*m_served, "/index.html");
    ASSERT_EQ(hashes.size(), 1U);
    EXPECT_EQ(hashes[0], hash_source("boot('2.0.0')"));
    EXPECT_TRUE(served_page_hashes(*m_served, "/other.html").empty());
    EXPECT_TRUE(served_page_hashes(*m_served, "/assets/app.js").empty());
}

}
