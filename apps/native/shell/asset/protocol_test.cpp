/*
 * Exercises the asset protocol's functions without WebKit. Request paths are turned into provider
 * paths, and responses are looked up through a map-backed provider together with their fallbacks.
 * Content types are derived from file names, and own-origin checks compare both scheme and host.
 * Each table loop streams the input after a failed expectation, so the report names the failing
 * case.
 */
#include "asset/protocol.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace quorvel::shell;

// Serves files from an in-memory map keyed by exact provider path; nothing is normalised here, so
// a case passes only when respond asks for precisely the expected key.
class MapProvider final : public AssetProvider {
public:
    explicit MapProvider(std::map<std::string, std::string> files) : m_files(std::move(files)) { }
    void setup(AppHandle&) override { }
    std::optional<Bytes> get(std::string_view path) override {
        auto found = m_files.find(std::string(path));
        if (found == m_files.end())
            return std::nullopt;
        return Bytes::from_string(found->second);
    }
    std::vector<std::string> paths() override { return {}; }
    // Builds the hash source from the page path, so the expected policy shows which file respond
    // hashed: for the request "cards" it is 'sha256-cards.html', the path after the fallback, not
    // the request.
    std::vector<std::string> page_hash_sources(std::string_view html_path) override {
        return {"'sha256-" + std::string(html_path) + "'"};
    }

private:
    std::map<std::string, std::string> m_files;
};

TEST(AssetProtocol, ProviderPath) {
    struct Case {
        const char* request;
        const char* path;
    };
    // Empty and "." segments vanish, so "/./cards/" gives "cards", and "/" gives an empty path; a
    // lone "%" without two hex digits is kept as it is.
    Case const cases[] = {
            {"/", ""},
            {"/index.html", "index.html"},
            {"/assets//main.js", "assets/main.js"},
            {"/./cards/", "cards"},
            {"/a%20b.png", "a b.png"},
            {"/100%", "100%"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(protocol::provider_path(c.request).value_or("<error>"), c.path) << c.request;
    // "%2e%2e" is refused just like "..", so decoding must happen before the segment check; "%00"
    // decodes to a NUL byte and is refused as well.
    for (auto bad : {"/../etc/passwd", "/assets/%2e%2e/x", "/a%00b"})
        EXPECT_FALSE(protocol::provider_path(bad)) << bad;
}

TEST(AssetProtocol, LooksUpWithFallbacks) {
    MapProvider provider({
            {"index.html", "root"},
            {"cards.html", "cards page"},
            {"deals/index.html", "deals index"},
            {"assets/main.js", "js"},
    });
    ContentSecurityPolicy policy;
    policy.add("script-src", {"'self'"});
    policy.add("style-src", {"'self'"});
    struct Case {
        const char* request;
        const char* served;
    };
    // Each request takes the first hit of the fallback chain: "cards" misses and hits
    // "cards.html", "deals" and "deals/" reach "deals/index.html", and any path without a match,
    // even a missing script, ends at the root "index.html".
    Case const cases[] = {
            {"assets/main.js", "assets/main.js"},
            {"cards", "cards.html"},
            {"deals", "deals/index.html"},
            {"deals/", "deals/index.html"},
            {"", "index.html"},
            {"board/offers/7", "index.html"},
            {"assets/missing.js", "index.html"},
    };
    for (auto const& c : cases) {
        auto response = protocol::respond(provider, c.request, policy);
        ASSERT_TRUE(response) << c.request;
        EXPECT_EQ(response->path, c.served) << c.request;
    }

    auto page = protocol::respond(provider, "cards", policy);
    EXPECT_EQ(page->content_type, "text/html");
    // The hash source is appended after the values already in script-src, and style-src stays
    // exactly as added.
    EXPECT_EQ(page->security_policy, "script-src 'self' 'sha256-cards.html'; style-src 'self'");
    auto script = protocol::respond(provider, "assets/main.js", policy);
    EXPECT_EQ(script->content_type, "text/javascript");
    // Only HTML answers carry a policy; a script gets none.
    EXPECT_FALSE(script->security_policy);

    MapProvider empty({});
    // With no root page even the last fallback misses, so respond has nothing to answer.
    EXPECT_FALSE(protocol::respond(empty, "index.html", policy));
}

TEST(AssetProtocol, ContentTypes) {
    struct Case {
        const char* path;
        const char* type;
    };
    Case const cases[] = {
            {"index.html", "text/html"},
            {"assets/index-3f2a.js", "text/javascript"},
            {"worker.mjs", "text/javascript"},
            {"assets/app.CSS", "text/css"},
            {"zxing_reader.wasm", "application/wasm"},
            {"manifest.json", "application/json"},
            {"icons/logo.svg", "image/svg+xml"},
            {"fonts/inter.woff2", "font/woff2"},
            {"favicon.ico", "image/x-icon"},
            {"maps/world.pmtiles", "application/vnd.pmtiles"},
            {"LICENSE", "application/octet-stream"},
            {"archive.xyz", "application/octet-stream"},
            {".js/readme", "application/octet-stream"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(protocol::content_type(c.path), c.type) << c.path;
}

TEST(AssetProtocol, OwnOrigin) {
    EXPECT_TRUE(protocol::is_own_origin("quorvel-app", "quorvel-app://localhost/index.html"));
    EXPECT_TRUE(protocol::is_own_origin("quorvel-app", "quorvel-app://localhost"));
    // A host that merely starts with "localhost" is not the own origin, and the scheme must equal
    // the one passed in.
    EXPECT_FALSE(protocol::is_own_origin("quorvel-app", "quorvel-app://localhost.evil/index.html"));
    EXPECT_FALSE(protocol::is_own_origin("quorvel-app", "https://quorvel.app/"));
    EXPECT_FALSE(protocol::is_own_origin("other-app", "quorvel-app://localhost/index.html"));
    EXPECT_EQ(protocol::app_url("other-app", "index.html"), "other-app://localhost/index.html");
}

}
