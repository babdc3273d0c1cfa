/*
 * Checks the start decision as a whole from files on disk. Each table case sets up installed
 * bundles, a state file and optional tampering, then checks the written state, the state handed to
 * the context, the served bundle, the directory entries that remain and the log lines. Further
 * tests cover bundles that are not newer than the embedded one, symbolic links, running once,
 * running with OTA off or no data directory, and an asset request that arrives before the
 * decision.
 */
#include "ota/startup/start_decision.h"

#include "ota/testing/bundle_dirs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::ota;
using namespace quorvel::ota::testing;

// Every installed version used here differs from this one.
constexpr const char* k_embedded_version = "0.9.0";
// This createdAt is earlier than those of A, B and C, so all three count as newer than the
// embedded bundle unless a test passes another embedded bundle.
constexpr const char* k_embedded_created = "2025-12-01T00:00:00.000Z";
// Three installed versions, oldest first; A's directory name differs from its version.
constexpr const char* A = "1.0.0+a";
constexpr const char* B = "2.0.0";
constexpr const char* C = "3.0.0";

// Any version other than A or B, C included, gets the latest date, so the dates follow the order
// A, B, C.
std::string created_of(const std::string& version) {
    if (version == A)
        return "2026-01-01T00:00:00.000Z";
    if (version == B)
        return "2026-02-01T00:00:00.000Z";
    return "2026-03-01T00:00:00.000Z";
}

Slot slot(const std::string& version, bool confirmed, std::uint32_t boots) {
    return Slot{.version = version, .created_at = created_of(version), .confirmed = confirmed, .boots = boots};
}

// Sorted so that cases can list the remaining entries in a fixed order; directory_name maps A to
// "1.0.0_a", as the expected entries show.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto const& entry : fs::directory_iterator(dir, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One table row: the state file to write, or none; the bundles to install; an optional change made
// after installing; and the expected state, served version, directory entries and log lines.
struct Case {
    const char* name;
    std::optional<State> before;
    std::vector<std::string> installed;
    std::function<void(const fs::path& ota_dir)> disturb;
    State after;
    // The served version; empty for the embedded bundle.
    std::string served;
    // Expected entry names in the OTA directory after cleaning, sorted.
    std::vector<std::string> remaining;
    // Each line only has to appear somewhere in the captured log.
    std::vector<std::string> log_lines;
    // Lines that must not appear, used to show that a step did not run.
    std::vector<std::string> absent_lines = {};
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Builds a state from a default one, so a case names only the fields it sets.
State with(std::function<void(State&)> change) {
    State state;
    change(state);
    return state;
}

// Changes a file after the bundle has been installed, which the cases expect to make the bundle
// fail verification.
void edit_file(const fs::path& ota_dir, const std::string& version) {
    write_file(ota_dir / directory_name(version) / "www" / "assets" / "app.js", "console.log('edited');\n");
}

std::vector<Case> cases() {
    return {
            {"NoStateFile", {}, {}, {}, State{}, "", {"state.json"}, {"INFO OTA: serving the embedded bundle 0.9.0"}},
            {"EmptyDirectoryStateIsDefault", State{}, {}, {}, State{}, "", {"state.json"}, {}},
            {"PendingPromotedOverConfirmedActive", with([](State& s) {
                 // A stays confirmed, so it moves to previous. B's pending values are discarded,
                 // and B starts at boots 0, counted to 1 for this start.
                 s.active = slot(A, true, 0);
                 s.pending = Pending::of(slot(B, true, 7));
             }),
                    {A, B}, {}, with([](State& s) {
                        s.active = slot(B, false, 1);
                        s.previous = slot(A, true, 0);
                    }),
                    B, {"1.0.0_a", "2.0.0", "state.json"}, {"INFO OTA: serving bundle 2.0.0 (unconfirmed, start 1)"}},
            {"UnconfirmedActiveIsNotKeptAsPrevious", with([](State& s) {
                 // A is unconfirmed, so it is not kept as previous. B stays previous, and A's
                 // directory is deleted because no slot names it.
                 s.active = slot(A, false, 1);
                 s.previous = slot(B, true, 0);
                 s.pending = Pending::of(slot(C, false, 0));
             }),
                    {A, B, C}, {}, with([](State& s) {
                        s.active = slot(C, false, 1);
                        s.previous = slot(B, true, 0);
                    }),
                    C, {"2.0.0", "3.0.0", "state.json"}, {"INFO OTA: removed 1.0.0_a"}},
            {"PendingThatFailsVerificationIsDroppedNotBlacklisted", with([](State& s) {
                 // B fails verification after being edited, so it is dropped, noted as not usable,
                 // and its directory deleted, without being blacklisted.
                 s.active = slot(A, true, 0);
                 s.pending = Pending::of(slot(B, false, 0));
             }),
                    {A, B}, [](const fs::path& ota) { edit_file(ota, B); },
                    with([](State& s) { s.active = slot(A, true, 0); }), A, {"1.0.0_a", "state.json"},
                    {"INFO OTA bundle 2.0.0 is not usable: ", "INFO OTA: removed 2.0.0",
                            "INFO OTA: serving bundle 1.0.0+a"}},
            {"BlacklistedPendingIsDroppedSilently", with([](State& s) {
                 // Blacklisted B is never verified, so no "not usable" line appears. Its directory
                 // is still deleted because no slot names it.
                 s.active = slot(A, true, 0);
                 s.pending = Pending::of(slot(B, false, 0));
                 s.blacklist = {B};
             }),
                    {A, B}, {}, with([](State& s) {
                        s.active = slot(A, true, 0);
                        s.blacklist = {B};
                    }),
                    A, {"1.0.0_a", "state.json"}, {}, {"not usable"}},
            {"PendingEmbeddedClearsBothSlots", with([](State& s) {
                 // An embedded pending record clears both slots, and both bundle directories go.
                 s.active = slot(B, true, 0);
                 s.previous = slot(A, true, 0);
                 s.pending = Pending::embedded();
             }),
                    {A, B}, {}, State{}, "", {"state.json"},
                    {"INFO OTA: removed 1.0.0_a", "INFO OTA: removed 2.0.0",
                            "INFO OTA: serving the embedded bundle 0.9.0"}},
            {"SecondUnconfirmedStartIsCounted", with([](State& s) { s.active = slot(B, false, 1); }), {B}, {},
                    with([](State& s) { s.active = slot(B, false, 2); }), B, {"2.0.0", "state.json"},
                    {"INFO OTA: serving bundle 2.0.0 (unconfirmed, start 2)"}},
            {"ThirdUnconfirmedStartRollsBackToPrevious", with([](State& s) {
                 // Stored boots 2 is out of unconfirmed starts: B is blacklisted and the confirmed
                 // A takes over uncounted, since only unconfirmed slots are counted.
                 s.active = slot(B, false, 2);
                 s.previous = slot(A, true, 0);
             }),
                    {A, B}, {}, with([](State& s) {
                        s.active = slot(A, true, 0);
                        s.blacklist = {B};
                    }),
                    A, {"1.0.0_a", "state.json"}, {"INFO OTA: removed 2.0.0", "INFO OTA: serving bundle 1.0.0+a"}},
            {"ThirdUnconfirmedStartWithoutPreviousServesEmbedded", with([](State& s) { s.active = slot(B, false, 5); }),
                    {B}, {}, with([](State& s) { s.blacklist = {B}; }), "", {"state.json"},
                    {"INFO OTA: serving the embedded bundle 0.9.0"}},
            {"BlacklistedActiveRollsBackWithoutPreviousBlacklisted", with([](State& s) {
                 // Both versions are blacklisted already, so the roll-back finds no usable
                 // previous. The embedded bundle is served and the blacklist stays as it was.
                 s.active = slot(B, true, 0);
                 s.previous = slot(A, true, 0);
                 s.blacklist = {B, A};
             }),
                    {A, B}, {}, with([](State& s) {
                        s.blacklist = {B, A};
                    }),
                    "", {"state.json"}, {}},
            {"EditedActiveFileRollsBack", with([](State& s) {
                 // Failing verification rolls back to A without blacklisting B, unlike running out
                 // of starts.
                 s.active = slot(B, true, 0);
                 s.previous = slot(A, true, 0);
             }),
                    {A, B}, [](const fs::path& ota) { edit_file(ota, B); },
                    with([](State& s) { s.active = slot(A, true, 0); }), A, {"1.0.0_a", "state.json"},
                    {"INFO OTA bundle 2.0.0 is not usable: "}},
            {"MissingActiveDirectoryRollsBack", with([](State& s) { s.active = slot(B, true, 0); }), {}, {}, State{},
                    "", {"state.json"}, {"INFO OTA bundle 2.0.0 is not usable: "}},
            {"DirectoryHoldingAnotherVersionIsNotUsable", with([](State& s) { s.active = slot(B, true, 0); }), {},
                    [](const fs::path& ota) {
                        // A directory named for B that holds C's bundle fails the version check
                        // after verification.
                        put_bundle_dir(ota / "2.0.0", bundle_facts(C, created_of(C)), small_bundle_files(C));
                    },
                    State{}, "", {"state.json"},
                    {"INFO OTA bundle 2.0.0 is not usable: directory holds another version"}},
            {"IncompatibleBundleIsNotUsable", with([](State& s) { s.active = slot(B, true, 0); }), {},
                    [](const fs::path& ota) {
                        auto facts = bundle_facts(B, created_of(B));
                        // The native API level is changed to one the compatibility check rejects,
                        // so the bundle is not usable.
                        facts.native_api_level = 3;
                        put_bundle_dir(ota / "2.0.0", facts, small_bundle_files(B));
                    },
                    State{}, "", {"state.json"}, {"INFO OTA bundle 2.0.0 is not usable: "}},
            {"PreviousWithoutActiveIsDropped", with([](State& s) { s.previous = slot(A, true, 0); }), {A}, {}, State{},
                    "", {"state.json"}, {"INFO OTA: removed 1.0.0_a"}},
            {"StrayEntriesAreRemoved", State{}, {},
                    [](const fs::path& ota) {
                        // None of these are named by the state, so all three are deleted along
                        // with anything else unknown.
                        write_file(ota / "state.json.tmp", "{");
                        write_file(ota / ".staging-4.0.0" / "www" / "index.html", "x");
                        write_file(ota / ".download-4.0.0.tar.gz", "x");
                    },
                    State{}, "", {"state.json"},
                    {"INFO OTA: removed .staging-4.0.0", "INFO OTA: removed .download-4.0.0.tar.gz"}},
    };
}

class StartDecisionTable : public ::testing::TestWithParam<Case> { };

TEST_P(StartDecisionTable, DecidesServesWritesAndCleans) {
    auto const& c = GetParam();
    TempDir temp;
    auto const ota_dir = temp.path() / "ota";
    // Created up front so that cases with no installed bundle and no state file still have a
    // directory to inspect.
    fs::create_directories(ota_dir);
    for (auto const& version : c.installed)
        put_bundle(ota_dir, version, created_of(version));
    if (c.before)
        write_file(ota_dir / "state.json", serialize_state(*c.before));
    // Runs after installing and writing the state, so a case can damage a bundle that is already
    // in place.
    if (c.disturb)
        c.disturb(ota_dir);

    LogCapture logs;
    auto context = make_context(k_embedded_version, k_embedded_created);
    auto const& decision = ensure_start_decision(*context, temp.path());

    // The state is compared both as parsed and as written bytes, so extra or reordered content in
    // the file would also fail.
    EXPECT_EQ(read_state(ota_dir), c.after);
    EXPECT_EQ(read_file(ota_dir / "state.json"), serialize_state(c.after));
    {
        std::lock_guard lock(context->state_mutex);
        EXPECT_EQ(context->state, c.after);
    }
    if (c.served.empty()) {
        EXPECT_TRUE(decision.is_embedded());
    } else {
        ASSERT_FALSE(decision.is_embedded());
        EXPECT_EQ(decision.served->version, c.served);
        // The served bundle carries this start's counted values, which must match the slot written
        // to disk.
        EXPECT_EQ(decision.served->boots, c.after.active->boots);
        EXPECT_EQ(decision.served->confirmed, c.after.active->confirmed);
        EXPECT_EQ(decision.served->bundle.www_dir, ota_dir / directory_name(c.served) / "www");
    }
    // Comparing the full listing shows both what the cleaning kept and that everything else was
    // removed.
    EXPECT_EQ(entries(ota_dir), c.remaining);
    for (auto const& line : c.log_lines)
        EXPECT_TRUE(logs.contains(line)) << line;
    for (auto const& line : c.absent_lines)
        EXPECT_FALSE(logs.contains(line)) << line;
    ASSERT_NE(context->ota_dir.get(), nullptr);
    EXPECT_EQ(*context->ota_dir.get(), ota_dir);
}

INSTANTIATE_TEST_SUITE_P(StartDecision, StartDecisionTable, ::testing::ValuesIn(cases()),
        [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(StartDecision, DropsInstalledBundlesNotNewerThanTheEmbeddedOne) {
    struct Embedded {
        const char* version;
        const char* created_at;
        bool b_kept;
    };
    // Row by row: the same version is never newer, and an equal createdAt is not strictly later. A
    // later embedded bundle makes B older, an empty createdAt makes every other version newer, and
    // a createdAt just before B's keeps B but not A.
    for (auto const& embedded : std::vector<Embedded>{{B, "2025-01-01T00:00:00.000Z", false}, // same version
                 {"9.0.0", "2026-02-01T00:00:00.000Z", false}, // same createdAt
                 {"9.0.0", "2026-05-01T00:00:00.000Z", false}, // a program update with a newer bundle
                 {"9.0.0", "", true}, // no bundle marker: every other version is newer
                 {"9.0.0", "2026-01-31T23:59:59.999Z", true}}) {
        TempDir temp;
        auto const ota_dir = temp.path() / "ota";
        put_bundle(ota_dir, A, created_of(A));
        put_bundle(ota_dir, B, created_of(B));
        write_file(ota_dir / "state.json", serialize_state(with([](State& s) {
            s.active = slot(B, true, 0);
            s.previous = slot(A, true, 0);
        })));
        auto context = make_context(embedded.version, embedded.created_at);
        auto const& decision = ensure_start_decision(*context, temp.path());
        auto const after = read_state(ota_dir);
        SCOPED_TRACE(std::string(embedded.version) + " " + embedded.created_at);
        EXPECT_EQ(after.active.has_value(), embedded.b_kept);
        EXPECT_EQ(decision.is_embedded(), !embedded.b_kept);
        // A is older than B; it survives only where B does and A is newer than the embedded one.
        EXPECT_EQ(after.previous.has_value(), embedded.b_kept && std::string(embedded.created_at) < created_of(A));
        // When B is dropped its directory is deleted along with its slot.
        EXPECT_EQ(fs::exists(ota_dir / "2.0.0"), embedded.b_kept);
    }
}

TEST(StartDecision, SymbolicLinkInTheOtaDirectoryIsRemovedWithoutTouchingItsTarget) {
    TempDir temp;
    auto const outside = temp.path() / "outside";
    write_file(outside / "precious.txt", "keep me");
    fs::create_directories(temp.path() / "ota");
    // The link points to a directory outside the OTA directory that holds a file.
    fs::create_directory_symlink(outside, temp.path() / "ota" / "link");
    LogCapture logs;
    auto context = make_context(k_embedded_version, k_embedded_created);
    ensure_start_decision(*context, temp.path());
    // symlink_status does not follow the link, so this checks that the link itself is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.path() / "ota" / "link")));
    // The target's file is unchanged, because the link was removed as a link and not emptied as a
    // directory.
    EXPECT_EQ(read_file(outside / "precious.txt"), "keep me");
    EXPECT_TRUE(logs.contains("INFO OTA: removed link"));
}

TEST(StartDecision, RunsOnceAndKeepsNotesForTheWorker) {
    TempDir temp;
    put_bundle(temp.path() / "ota", B, created_of(B));
    write_file(temp.path() / "ota" / "state.json",
            serialize_state(with([](State& s) { s.pending = Pending::of(slot(B, false, 0)); })));
    auto context = make_context(k_embedded_version, k_embedded_created);
    auto const& first = ensure_start_decision(*context, temp.path());
    // The second caller passes another directory; it is dropped and nothing runs again.
    auto const& second = ensure_start_decision(*context, temp.path() / "elsewhere");
    EXPECT_EQ(&first, &second);
    // One run counts one start. A second run would have counted boots 2.
    EXPECT_EQ(read_state(temp.path() / "ota").active, slot(B, false, 1));
    EXPECT_FALSE(fs::exists(temp.path() / "elsewhere"));
    // take() returns the notes kept so far. Nothing was removed, so the serving line is the only
    // note.
    EXPECT_EQ(context->notes.take(), std::vector<std::string>{"OTA: serving bundle 2.0.0 (unconfirmed, start 1)"});
}

TEST(StartDecision, WithoutDataDirectoryOrWhenDisabledServesEmbeddedAndTouchesNothing) {
    auto context = make_context(k_embedded_version, k_embedded_created);
    // Without a data directory nothing is read, no OTA directory is stored and no note is kept.
    EXPECT_TRUE(ensure_start_decision(*context, std::nullopt).is_embedded());
    EXPECT_EQ(context->ota_dir.get(), nullptr);
    EXPECT_TRUE(context->notes.snapshot().empty());

    TempDir temp;
    auto disabled = std::make_shared<OtaContext>(OtaContextInit{.embedded_version = k_embedded_version,
            .embedded_created_at = k_embedded_created,
            .app_version = "1.58.0",
            .update_url = "",
            .public_key = test_public_key(),
            .enabled = false});
    // With OTA off the Decider never runs, so not even the OTA directory is created.
    EXPECT_TRUE(ensure_start_decision(*disabled, temp.path()).is_embedded());
    EXPECT_FALSE(fs::exists(temp.path() / "ota"));
}

TEST(StartDecision, AssetRequestBeforeSetUpPinsTheEmbeddedBundle) {
    TempDir temp;
    put_bundle(temp.path() / "ota", B, created_of(B));
    auto const state_text = serialize_state(with([](State& s) { s.active = slot(B, true, 0); }));
    write_file(temp.path() / "ota" / "state.json", state_text);
    LogCapture logs;
    auto context = make_context(k_embedded_version, k_embedded_created);
    // The second request finds the stored embedded decision, so the warning is logged once in all.
    EXPECT_TRUE(decision_for_request(*context).is_embedded());
    EXPECT_TRUE(decision_for_request(*context).is_embedded());
    EXPECT_TRUE(ensure_start_decision(*context, temp.path()).is_embedded());
    auto const lines = logs.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                      "WARN OTA: asset request before the start decision; using the embedded bundle"),
            1);
    // The installed, confirmed B is never considered, and its state file is left byte for byte as
    // it was.
    EXPECT_EQ(read_file(temp.path() / "ota" / "state.json"), state_text);
    EXPECT_EQ(context->ota_dir.get(), nullptr);
}

}
