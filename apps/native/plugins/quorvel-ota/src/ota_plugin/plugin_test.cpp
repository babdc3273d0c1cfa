/*
 * Tests the OTA asset source and the `ota_status` answer against a fake embedded asset provider
 * and, when asked, an installed bundle in a temporary directory. Each test builds a Program, which
 * writes the bundle and its state file before it makes the context, so the files already exist
 * when the start decision reads them. Calling decide() then fixes which bundle the source serves.
 * The fake records every key it is asked for, so the tests can show whether a request reached the
 * embedded assets at all.
 */
#include "ota_plugin/asset_source.h"
#include "ota_plugin/plugin.h"

#include "ota/startup/start_decision.h"
#include "ota/testing/bundle_dirs.h"

#include <gtest/gtest.h>

#include <map>

namespace {

namespace fs = std::filesystem;
using namespace quorvel;
using namespace quorvel::ota;
using namespace quorvel::ota::testing;

// Creation stamp shared by the installed bundle and its active slot, so the status answer can be
// compared against the same constant.
constexpr const char* k_created = "2026-02-01T00:00:00.000Z";

// The embedded assets as the wrapper sees them; it remembers every key it was asked for.
class FakeEmbedded final : public shell::AssetProvider {
public:
    void setup(shell::AppHandle&) override { }
    // The key is recorded before the lookup, so misses are recorded too.
    std::optional<shell::Bytes> get(std::string_view path) override {
        asked.emplace_back(path);
        auto it = files.find(std::string(path));
        if (it == files.end())
            return std::nullopt;
        return shell::Bytes::from_string(it->second);
    }
    // paths() records nothing, so it never shows up in `asked`.
    std::vector<std::string> paths() override { return {"index.html", "embedded-only.js"}; }
    std::vector<std::string> page_hash_sources(std::string_view html_path) override {
        // Page hash requests are recorded as well; the first test expects one entry from here and
        // one from get().
        asked.emplace_back(html_path);
        return {"'sha256-embedded'"};
    }

    std::map<std::string, std::string> files{{"index.html", "embedded page"}, {"embedded-only.js", "e"}};
    std::vector<std::string> asked;
};

struct Program {
    // With an installed bundle, writes version 2.0.0 and a state whose active slot is already
    // confirmed, which the second test shows the start decision then chooses over the embedded
    // 0.9.0.
    explicit Program(bool with_installed_bundle) {
        if (with_installed_bundle) {
            put_bundle(temp.path() / "ota", "2.0.0", k_created);
            State state;
            state.active = Slot{.version = "2.0.0", .created_at = k_created, .confirmed = true, .boots = 0};
            write_file(temp.path() / "ota" / "state.json", serialize_state(state));
        }
        // The embedded version 0.9.0 given here is what the status answer reports as
        // embeddedVersion, and as bundleVersion while no installed bundle is served.
        context = make_context("0.9.0", "2025-12-01T00:00:00.000Z");
        source = std::make_shared<OtaAssetSource>(embedded, context);
    }

    // The decision is made against the temporary directory; until this call no bundle has been
    // chosen.
    void decide() { ensure_start_decision(*context, temp.path()); }
    std::optional<std::string> get(std::string_view key) {
        auto bytes = source->get(key);
        // Copies the bytes into a string so the tests compare plain text; a missing file stays
        // nullopt.
        return bytes ? std::optional<std::string>(bytes->view()) : std::nullopt;
    }

    TempDir temp;
    std::shared_ptr<FakeEmbedded> embedded = std::make_shared<FakeEmbedded>();
    std::shared_ptr<OtaContext> context;
    std::shared_ptr<OtaAssetSource> source;
};

TEST(OtaAssetSource, PassesEverythingToTheEmbeddedAssetsWhenTheyAreServed) {
    Program program(false);
    program.decide();
    EXPECT_EQ(program.get("index.html"), "embedded page");
    EXPECT_EQ(program.source->page_hash_sources("index.html"), std::vector<std::string>{"'sha256-embedded'"});
    EXPECT_EQ(program.source->paths(), (std::vector<std::string>{"index.html", "embedded-only.js"}));
    // Two entries: get() and page_hash_sources() each asked for index.html, while paths() left no
    // trace.
    EXPECT_EQ(program.embedded->asked, (std::vector<std::string>{"index.html", "index.html"}));
}

TEST(OtaAssetSource, ServesOnlyTheInstalledBundleOnceItIsChosen) {
    Program program(true);
    program.decide();
    EXPECT_EQ(program.get("index.html"), small_bundle_files("2.0.0")[1].second);
    EXPECT_EQ(program.get("/assets/app.js"), small_bundle_files("2.0.0")[0].second);
    // Never a fallback to the embedded copy: one process serves one bundle.
    EXPECT_EQ(program.get("embedded-only.js"), std::nullopt);
    EXPECT_EQ(program.source->page_hash_sources("index.html").size(), 1U);
    // An empty record shows that no request, hit or miss, reached the embedded provider.
    EXPECT_TRUE(program.embedded->asked.empty());
}

TEST(OtaAssetSource, RequestBeforeTheDecisionPinsTheEmbeddedBundle) {
    Program program(true);
    LogCapture logs;
    // Requested while no decision exists, so the embedded page is served even though a confirmed
    // bundle is installed, and decide() afterwards does not change that.
    EXPECT_EQ(program.get("index.html"), "embedded page");
    program.decide();
    EXPECT_EQ(program.get("index.html"), "embedded page");
    auto const lines = logs.lines();
    // The warning appears exactly once, although two requests were made.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                      "WARN OTA: asset request before the start decision; using the embedded bundle"),
            1);
}

TEST(OtaStatus, AnswersWithItsKeysInOrder) {
    Program program(false);
    // Before the decision: the embedded bundle, no OTA.
    EXPECT_EQ(status_answer(*program.context).dump(),
            R"({"nativeApiLevel":2,"appVersion":"1.58.0","channel":"production","enabled":true,"bundleVersion":"0.9.0",)"
            R"("createdAt":"2025-12-01T00:00:00.000Z","ota":false,"embeddedVersion":"0.9.0","pending":null,"lastCheck":null})");
}

TEST(OtaStatus, ReportsTheServedBundleBesideWhatIsPending) {
    Program program(true);
    program.decide();
    {
        // Changes to the context's state are made while holding state_mutex.
        std::lock_guard lock(program.context->state_mutex);
        program.context->state.pending =
                Pending::of(Slot{.version = "3.0.0", .created_at = k_created, .confirmed = false, .boots = 0});
        // lastCheck is reported back as the same number that is stored here.
        program.context->state.last_check = 1'800'000'000;
    }
    auto answer = status_answer(*program.context);
    EXPECT_EQ(answer["bundleVersion"], "2.0.0");
    EXPECT_EQ(answer["createdAt"], k_created);
    EXPECT_EQ(answer["ota"], true);
    EXPECT_EQ(answer["pending"], "3.0.0");
    EXPECT_EQ(answer["lastCheck"], 1'800'000'000);

    {
        std::lock_guard lock(program.context->state_mutex);
        // An embedded pending entry is reported by the embedded version, 0.9.0, instead of a slot
        // version.
        program.context->state.pending = Pending::embedded();
    }
    EXPECT_EQ(status_answer(*program.context)["pending"], "0.9.0");
}

}
