/*
 * Checks how start-up reads the embedded bundle marker and checks the bundle generated into this
 * test binary. MarkerProvider serves a chosen marker text so embedded_meta can be fed each marker
 * shape: valid, extra fields, wrong timestamp form, missing field, duplicate key, not JSON and
 * absent. The last test compares the embedded provider's file list, contents and page hash sources
 * with the fixture files read from disk and with the hash scanner.
 */
#include "startup.h"

#include "embedded_bundle.h"
#include "ota/page_hashes/page_hashes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace quorvel;

// This provider serves only the marker path, and only when a marker was given. Every other path
// and method returns nothing.
class MarkerProvider final : public shell::AssetProvider {
public:
    explicit MarkerProvider(std::optional<std::string> marker) : m_marker(std::move(marker)) { }
    void setup(shell::AppHandle&) override { }
    std::optional<shell::Bytes> get(std::string_view path) override {
        if (path != "quorvel-bundle.json" || !m_marker)
            return std::nullopt;
        return shell::Bytes::from_string(*m_marker);
    }
    std::vector<std::string> paths() override { return {}; }
    std::vector<std::string> page_hash_sources(std::string_view) override { return {}; }

private:
    std::optional<std::string> m_marker;
};

TEST(StartUp, EmbeddedVersionFromTheMarker) {
    struct Case {
        std::optional<std::string> marker;
        const char* version;
        const char* created_at;
    };
    // Whenever a marker is rejected, both fields fall back, not just the bad one. A createdAt in
    // another date-time shape, a missing createdAt or a duplicated bundleVersion each give the
    // "+embedded" version and an empty createdAt. Extra fields such as commit and nativeApiLevel
    // are ignored.
    Case const cases[] = {
            {R"({"bundleVersion":"1.58.0+web.7","createdAt":"2026-05-01T10:20:30.400Z"})", "1.58.0+web.7",
                    "2026-05-01T10:20:30.400Z"},
            {R"({"bundleVersion":"1.58.0+web.7","createdAt":"2026-05-01T10:20:30.400Z","commit":null,"nativeApiLevel":2})",
                    "1.58.0+web.7", "2026-05-01T10:20:30.400Z"},
            // A valid date-time of another shape is not the timestamp form.
            {R"({"bundleVersion":"1.58.0+web.7","createdAt":"2025-01-01T00:00:00Z"})", "1.58.0+embedded", ""},
            {R"({"bundleVersion":"1.58.0+web.7"})", "1.58.0+embedded", ""},
            {R"({"bundleVersion":"a","bundleVersion":"b","createdAt":"2026-05-01T10:20:30.400Z"})", "1.58.0+embedded",
                    ""},
            {"not json", "1.58.0+embedded", ""},
            {std::nullopt, "1.58.0+embedded", ""},
    };
    for (auto const& c : cases) {
        MarkerProvider provider(c.marker);
        auto meta = embedded_meta(provider);
        EXPECT_EQ(meta.bundle_version, c.version) << c.marker.value_or("<missing>");
        EXPECT_EQ(meta.created_at, c.created_at) << c.marker.value_or("<missing>");
    }
}

TEST(StartUp, MarkerBytesAreDecodedWithReplacement) {
    // The invalid byte 0xFF becomes U+FFFD, which is EF BF BD in UTF-8, and the text around it is
    // kept.
    EXPECT_EQ(decode_marker("ok \xff end"), "ok \xEF\xBF\xBD end");
    // Replacement happens before the JSON is parsed, so the bad byte survives into the version as
    // U+FFFD rather than failing the marker.
    MarkerProvider provider(std::string("{\"bundleVersion\":\"1.0\xff\",\"createdAt\":\"2026-05-01T10:20:30.400Z\"}"));
    EXPECT_EQ(embedded_meta(provider).bundle_version, "1.0\xEF\xBF\xBD");
}

// An unreadable file gives an empty string rather than an error, which then fails the comparison.
std::string fixture(const std::string& relative) {
    std::ifstream file(std::string(QUORVEL_E2E_BUNDLE) + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The program carries the e2e fixture bundle in this test binary: what the build generated
// must agree with the bundle's files and with the scanner that judges installed bundles.
TEST(EmbeddedBundle, ServesTheTreeWithBuildTimeHashes) {
    auto provider = shell::EmbeddedAssetProvider::create(embedded::bundle());
    ASSERT_TRUE(provider) << provider.error();
    auto& assets = **provider;
    // Paths are listed relative to the bundle root and in this order.
    EXPECT_EQ(assets.paths(),
            (std::vector<std::string>{"assets/checks.js", "index.html", "other.html", "quorvel-bundle.json"}));
    EXPECT_EQ(assets.get("index.html")->view(), fixture("index.html"));
    EXPECT_FALSE(assets.get("missing.html"));
    // A leading slash is not stripped, so "/index.html" finds nothing.
    EXPECT_FALSE(assets.get("/index.html"));

    auto script = ota::hash_source(fixture("assets/checks.js"));
    auto index = ota::page_hashes(fixture("index.html"));
    ASSERT_EQ(index.size(), 1u);
    // For a page, the sources are the script file's hash followed by the page's one inline hash.
    // For the script file itself, only its own hash is listed.
    EXPECT_EQ(assets.page_hash_sources("index.html"), (std::vector<std::string>{script, index[0]}));
    auto other = ota::page_hashes(fixture("other.html"));
    EXPECT_EQ(assets.page_hash_sources("other.html"), (std::vector<std::string>{script, other[0]}));
    EXPECT_EQ(assets.page_hash_sources("assets/checks.js"), std::vector<std::string>{script});
    // The fixture's marker names its own version, which shows embedded_meta reads the marker
    // rather than falling back.
    EXPECT_EQ(embedded_meta(assets).bundle_version, "1.58.0+e2e");
}

}
