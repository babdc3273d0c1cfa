/*
 * Tests the update check at two levels. A table of `decide` cases runs against hand-built states
 * and pointers. Fixture tests run `run_update_check` against a local HTTP server, a temporary OTA
 * directory and a clock that the test moves. The helpers take creation times from `created_of`, so
 * version order and time order agree. The fixture signs pointers and archives with the test seed,
 * then checks the returned messages, the saved state, server request counts and the captured log.
 */
#include "ota/update/update_check.h"

#include "ota/formats/signature.h"
#include "ota/startup/start_decision.h"
#include "ota/testing/bundle_dirs.h"

#include <gtest/gtest.h>

#include <future>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::ota;
using namespace quorvel::ota::testing;

// The embedded bundle is created before every time `created_of` returns, so any announced version
// made by `announced` is newer than it.
constexpr const char* k_embedded_version = "0.9.0";
constexpr const char* k_embedded_created = "2025-12-01T00:00:00.000Z";
constexpr const char* k_latest_path = "/quorvel-production-catalog/ota/production/latest.json";
constexpr const char* k_issued = "2026-04-01T00:00:00.000Z";

// Gives 1.0.0 < 2.0.0 < every other version, so "3.0.0" is the newest; the table cases rely on
// this order.
std::string created_of(const std::string& version) {
    if (version == "1.0.0")
        return "2026-01-01T00:00:00.000Z";
    if (version == "2.0.0")
        return "2026-02-01T00:00:00.000Z";
    return "2026-03-01T00:00:00.000Z";
}

// `confirmed` defaults to true. Pending slots in the tests pass false, matching what `install`
// writes.
Slot slot(const std::string& version, bool confirmed = true) {
    return Slot{.version = version, .created_at = created_of(version), .confirmed = confirmed, .boots = 0};
}

// Native API level 2 matches the app level that the expected skip message reports.
PointerBundle announced(const std::string& version) {
    return PointerBundle{{.bundle_version = version,
                                 .created_at = created_of(version),
                                 .native_api_level = 2,
                                 .max_native_api_level = {},
                                 .min_native_version = {}},
            "./bundles/" + version + ".tar.gz", std::string(64, 'a'), 1};
}

// With `rollback`, `rollback_to` names the announced bundle's own version, so a bundle must be
// given.
Pointer pointer_to(std::optional<PointerBundle> bundle, bool rollback = false, std::string issued = k_issued) {
    Pointer pointer{.schema = 1,
            .channel = "production",
            .issued_at = std::move(issued),
            .disabled = false,
            .rollback_to = {},
            .bundle = std::move(bundle)};
    if (rollback)
        pointer.rollback_to = pointer.bundle->bundle_version;
    return pointer;
}

// A disabled pointer carries no bundle.
Pointer disabled_pointer() {
    auto pointer = pointer_to({});
    pointer.disabled = true;
    return pointer;
}

// What `decide` makes of one pointer against one state, as a short text.
std::string verdict(const CheckOutcome& outcome) {
    // Turns an outcome into one string so each table case compares a single value; `rollback`
    // tells a rollback install from a plain one.
    switch (outcome.kind) {
    case CheckOutcome::Kind::Skip:
        return "skip: " + outcome.message;
    case CheckOutcome::Kind::Install:
        return std::string(outcome.rollback ? "rollback " : "install ") + outcome.bundle.bundle_version;
    case CheckOutcome::Kind::ReturnToEmbedded:
        return "embedded";
    }
    // Reached only for a value outside the enum.
    return "";
}

TEST(UpdateCheck, DecidesInOrder) {
    struct Case {
        const char* name;
        State state;
        Pointer pointer;
        std::string expected;
    };
    // Builds a default `State` and applies one change, so each case sets only the fields it cares
    // about.
    auto state = [](std::function<void(State&)> change) {
        State s;
        change(s);
        return s;
    };
    auto incompatible = announced("3.0.0");
    // Level 3 is above the app's level 2.
    incompatible.native_api_level = 3;
    // Older than the embedded bundle.
    auto older = announced("0.8.0");
    older.created_at = "2025-06-01T00:00:00.000Z";
    auto old_app = announced("3.0.0");
    // Higher than the app version "1.58.0" passed to `decide`.
    old_app.min_native_version = "9.0.0";
    // The cases follow `decide`'s order of checks. Each one passes the earlier checks and stops at
    // a single one.
    std::vector<Case> const cases{
            {"fresh device installs", State{}, pointer_to(announced("2.0.0")), "install 2.0.0"},
            {"older issuedAt is skipped", state([](State& s) { s.last_issued_at = "2026-05-01T00:00:00.000Z"; }),
                    pointer_to(announced("2.0.0")), "skip: latest.json is older than one already seen"},
            {"equal issuedAt is judged", state([](State& s) { s.last_issued_at = k_issued; }),
                    pointer_to(announced("2.0.0")), "install 2.0.0"},
            {"disabled with nothing installed", State{}, disabled_pointer(), "skip: OTA disabled"},
            {"disabled with an active bundle", state([](State& s) { s.active = slot("2.0.0"); }), disabled_pointer(),
                    "embedded"},
            {"disabled with a pending bundle", state([](State& s) { s.pending = Pending::of(slot("2.0.0", false)); }),
                    disabled_pointer(), "embedded"},
            {"disabled once embedded is pending", state([](State& s) {
                 // The pending return to the embedded bundle makes it the reference, so the active
                 // 2.0.0 does not count and the check skips.
                 s.active = slot("2.0.0");
                 s.pending = Pending::embedded();
             }),
                    disabled_pointer(), "skip: OTA disabled"},
            {"the active bundle", state([](State& s) { s.active = slot("2.0.0"); }), pointer_to(announced("2.0.0")),
                    "skip: up to date"},
            {"the pending bundle", state([](State& s) {
                 // The pending slot outranks the active one, so 2.0.0 is the reference.
                 s.active = slot("1.0.0");
                 s.pending = Pending::of(slot("2.0.0", false));
             }),
                    pointer_to(announced("2.0.0")), "skip: up to date"},
            // With nothing installed the embedded bundle is the reference, so "up to date" comes first.
            {"the embedded version, nothing installed", State{}, pointer_to(announced(k_embedded_version)),
                    "skip: up to date"},
            {"the embedded version, active installed", state([](State& s) { s.active = slot("2.0.0"); }),
                    pointer_to(announced(k_embedded_version)), "skip: embedded bundle is as new"},
            {"older than embedded", State{}, pointer_to(older), "skip: embedded bundle is as new"},
            {"older than embedded, rollback, active installed", state([](State& s) { s.active = slot("2.0.0"); }),
                    pointer_to(older, true), "embedded"},
            {"older than embedded, rollback, nothing installed", State{}, pointer_to(older, true),
                    "skip: embedded bundle is as new"},
            {"blacklisted", state([](State& s) { s.blacklist = {"2.0.0"}; }), pointer_to(announced("2.0.0")),
                    "skip: bundle failed on this device before"},
            {"blacklisted even by rollback", state([](State& s) {
                 // The rollback flag does not exempt a bundle from the blacklist.
                 s.active = slot("3.0.0");
                 s.blacklist = {"2.0.0"};
             }),
                    pointer_to(announced("2.0.0"), true), "skip: bundle failed on this device before"},
            {"needs a newer native API", State{}, pointer_to(incompatible),
                    "skip: needs native API level 3, this app has 2"},
            {"needs a newer program", State{}, pointer_to(old_app), "skip: needs app version 9.0.0, this is 1.58.0"},
            {"older than active", state([](State& s) { s.active = slot("3.0.0"); }), pointer_to(announced("2.0.0")),
                    "skip: not newer than the current bundle"},
            {"rollback to an older bundle", state([](State& s) { s.active = slot("3.0.0"); }),
                    pointer_to(announced("2.0.0"), true), "rollback 2.0.0"},
            {"previous plays no part", state([](State& s) { s.previous = slot("3.0.0"); }),
                    pointer_to(announced("2.0.0")), "install 2.0.0"},
    };
    // Every case is judged with app version "1.58.0".
    for (auto const& c : cases)
        EXPECT_EQ(verdict(decide(c.state, c.pointer, k_embedded_version, k_embedded_created, "1.58.0")), c.expected)
                << c.name;
}

// A device with a real OTA directory, a local content server and a clock that tests move.
class Check : public ::testing::Test {
public:
    void SetUp() override {
        // Setting `ota_dir` lets fixture checks pass the data-directory gate.
        m_context = make_context(k_embedded_version, k_embedded_created, m_server.url(k_latest_path));
        m_ota_dir = m_temp.path() / "ota";
        m_context->ota_dir.set(m_ota_dir);
    }

    // Publishes a real signed bundle archive and returns its pointer entry.
    PointerBundle publish(const std::string& version) {
        // Builds an archive signed with the test seed and serves it at the path the relative url
        // resolves to from latest.json.
        auto built = build_bundle(
                small_bundle_files(version), bundle_facts(version, created_of(version)), k_test_secret_seed);
        auto bundle = built->pointer_bundle;
        bundle.url = "./bundles/" + version + ".tar.gz";
        m_server.set(archive_path(version), {200, built->archive, {}, {}});
        return bundle;
    }

    static std::string archive_path(const std::string& version) {
        return "/quorvel-production-catalog/ota/production/bundles/" + version + ".tar.gz";
    }

    // Wraps the pointer in a signed envelope and serves it as latest.json.
    void announce(const Pointer& pointer) { serve_latest(*signed_envelope(pointer, k_test_secret_seed)); }
    void serve_latest(std::string body, int status = 200) {
        m_server.set(k_latest_path, {status, std::move(body), {}, {}});
    }

    // Checks are forced by default so the due rule does not interfere; the clock reads `m_now`.
    quorvel::Result<std::string> check(Force force = Force::Yes) {
        return run_update_check(*m_context, force, [this] { return m_now.load(); });
    }

    State state() {
        // Returns a copy taken under the mutex.
        std::lock_guard lock(m_context->state_mutex);
        return m_context->state;
    }

    void set_state(State state) {
        std::lock_guard lock(m_context->state_mutex);
        m_context->state = std::move(state);
    }

    TempDir m_temp;
    TestHttpServer m_server;
    std::shared_ptr<OtaContext> m_context;
    fs::path m_ota_dir;
    // The fixed start time; tests move it only explicitly.
    std::atomic<std::uint64_t> m_now{1'800'000'000};
    LogCapture m_logs;
};

TEST_F(Check, InstallsRecordsAndIsServedAtTheNextStart) {
    announce(pointer_to(publish("2.0.0")));
    // Fresh state and a zero `last_attempt` make even an unforced check due.
    EXPECT_EQ(check(Force::No), "bundle 2.0.0 runs from the next start");
    EXPECT_TRUE(m_logs.contains("INFO OTA check: bundle 2.0.0 runs from the next start"));

    State expected;
    expected.pending = Pending::of(slot("2.0.0", false));
    // A successful check records its time and the pointer's `issued_at`; the new pending slot is
    // unconfirmed.
    expected.last_check = m_now;
    expected.last_issued_at = k_issued;
    EXPECT_EQ(state(), expected);
    EXPECT_EQ(read_state(m_ota_dir), expected);
    EXPECT_EQ(m_context->last_attempt.load(), m_now);

    // The same pointer again: nothing is downloaded.
    m_now += 60;
    // Forced, because an unforced check 60 seconds later would be held back by the retry interval.
    // The pending 2.0.0 is the reference, so the check skips.
    EXPECT_EQ(check(), "up to date");
    // Across both checks the archive was fetched only once.
    EXPECT_EQ(m_server.requests(archive_path("2.0.0")), 1);
    EXPECT_NE(m_server.last_request_head().find("\r\nCache-Control: no-cache"), std::string::npos)
            << m_server.last_request_head();
    EXPECT_EQ(state().last_check, m_now);

    // A new context stands for the next start; `ensure_start_decision` reads the saved state and
    // serves 2.0.0.
    auto next_start = make_context(k_embedded_version, k_embedded_created);
    auto const& decision = ensure_start_decision(*next_start, m_temp.path());
    ASSERT_FALSE(decision.is_embedded());
    EXPECT_EQ(decision.served->version, "2.0.0");
}

TEST_F(Check, GatesAnswerBeforeAnyRequest) {
    announce(pointer_to(publish("2.0.0")));
    auto disabled = std::make_shared<OtaContext>(OtaContextInit{.embedded_version = k_embedded_version,
            .embedded_created_at = k_embedded_created,
            .app_version = "1.58.0",
            .update_url = m_server.url(k_latest_path),
            .public_key = test_public_key(),
            .enabled = false});
    // A disabled build is reported as success, while a missing data directory below is an error.
    EXPECT_EQ(run_update_check(*disabled, Force::Yes), "OTA is off in this build");

    auto homeless = make_context(k_embedded_version, k_embedded_created, m_server.url(k_latest_path));
    EXPECT_EQ(run_update_check(*homeless, Force::Yes), std::unexpected(std::string("OTA has no data directory")));

    {
        // Holding the check lock makes the check's `try_to_lock` fail.
        std::lock_guard held(m_context->check_lock);
        EXPECT_EQ(check(), "a check is already running");
    }
    // No gate recorded an attempt or sent a request.
    EXPECT_EQ(m_context->last_attempt.load(), 0U);
    EXPECT_EQ(m_server.requests(k_latest_path), 0);
}

TEST_F(Check, DueRuleHoldsBackUnforcedChecksOnly) {
    constexpr std::uint64_t now = 1'800'000'000;
    struct Case {
        const char* name;
        std::uint64_t last_check;
        std::uint64_t last_attempt;
        bool due;
    };
    // Exactly 21600 seconds since the last decision is due, 21599 is not. A last check 30000
    // seconds ago with an attempt exactly 600 seconds ago is due. A `last_check` in the future
    // counts as zero seconds ago.
    for (auto const& c : std::vector<Case>{{"never checked", 0, 0, true},
                 {"six hours after the last decision", now - 21600, 0, true},
                 {"just under six hours", now - 21599, 0, false}, {"an attempt nine minutes ago", 0, now - 599, false},
                 {"an attempt ten minutes ago", now - 30000, now - 600, true},
                 {"clock set back before lastCheck", now + 100, 0, false}}) {
        set_state(State{.active = {},
                .previous = {},
                .pending = {},
                .blacklist = {},
                .last_check = c.last_check,
                .last_issued_at = {}});
        m_context->last_attempt = c.last_attempt;
        EXPECT_EQ(check_due(*m_context, now), c.due) << c.name;
    }

    // A clock set back: the rule waits until lastCheck plus six hours; a forced check still runs.
    set_state(State{.active = {},
            .previous = {},
            .pending = {},
            .blacklist = {},
            .last_check = now + 100,
            .last_issued_at = {}});
    m_context->last_attempt = 0;
    announce(disabled_pointer());
    // The unforced check sends no request, while the forced one runs and moves `last_check` back
    // from `now` + 100 to `now`, since `m_now` equals `now`.
    EXPECT_EQ(check(Force::No), "checked recently");
    EXPECT_EQ(m_server.requests(k_latest_path), 0);
    EXPECT_EQ(check(Force::Yes), "OTA disabled");
    EXPECT_EQ(m_server.requests(k_latest_path), 1);
    EXPECT_EQ(state().last_check, now);
}

TEST_F(Check, FailuresChangeNothingButTheLastAttempt) {
    auto const url = m_server.url(k_latest_path);
    auto const good = *signed_envelope(pointer_to(publish("2.0.0")), k_test_secret_seed);
    auto tampered = good;
    // Changing the signed text after signing makes the signature fail.
    tampered.replace(tampered.find("2.0.0"), 5, "2.0.1");
    // The text "{" is validly signed, so the signature passes but the pointer parse fails.
    auto const not_json = "{\"signed\":\"{\",\"signature\":\"" + *sign_message("{", k_test_secret_seed) + "\"}";
    struct Case {
        const char* name;
        std::string body;
        int status;
        std::string error_start;
    };
    std::vector<Case> const cases{
            {"not found", "nope", 404, "GET " + url + ": "},
            {"too long", std::string(65537, ' '), 200, "GET " + url + ": "},
            {"not UTF-8", "{\"signed\": \"\xff\"}", 200, "GET " + url + ": "},
            {"garbage", "<html>", 200, "latest.json is not an envelope: "},
            {"tampered", tampered, 200, "signature does not match a trusted key"},
            {"pointer not JSON", not_json, 200, "latest.json pointer is invalid: "},
            {"pointer invalid", *signed_envelope(pointer_to({}), k_test_secret_seed), 200, "pointer names no bundle"},
    };
    State before;
    before.active = slot("1.0.0");
    before.last_check = 5;
    before.last_issued_at = "2026-01-01T00:00:00.000Z";
    // Each failure stops before the state changes or is saved; only `last_attempt` moves to
    // `m_now`.
    for (auto const& c : cases) {
        set_state(before);
        m_context->last_attempt = 0;
        serve_latest(c.body, c.status);
        auto result = check();
        ASSERT_FALSE(result) << c.name;
        EXPECT_TRUE(result.error().starts_with(c.error_start)) << c.name << ": " << result.error();
        EXPECT_EQ(state(), before) << c.name;
        EXPECT_EQ(m_context->last_attempt.load(), m_now) << c.name;
    }
    // No failing check wrote the state file or a bundle directory.
    EXPECT_FALSE(fs::exists(m_ota_dir / "state.json"));
    EXPECT_FALSE(fs::exists(m_ota_dir / "2.0.0"));
}

TEST_F(Check, ReadsAPointerOfExactlyTheLimit) {
    auto body = *signed_envelope(disabled_pointer(), k_test_secret_seed);
    // Space padding brings the body to exactly `k_max_pointer_bytes`, which is accepted; 65537
    // bytes fail in the table above.
    body.resize(k_max_pointer_bytes, ' ');
    serve_latest(body);
    EXPECT_EQ(check(), "OTA disabled");
}

TEST_F(Check, RefusedUpdateUrlFailsBeforeAnyRequest) {
    auto context = make_context(k_embedded_version, k_embedded_created,
            "http://cdn.example.com/quorvel-production-catalog/ota/production/latest.json");
    context->ota_dir.set(m_ota_dir);
    // check_transport refuses the http URL before any request. `last_attempt` still takes the
    // injected 42, because the attempt is recorded before the fetch.
    auto result = run_update_check(*context, Force::Yes, [] { return 42; });
    EXPECT_EQ(result,
            std::unexpected(std::string(
                    "refusing URL http://cdn.example.com/quorvel-production-catalog/ota/production/latest.json (https "
                    "only)")));
    EXPECT_EQ(context->last_attempt.load(), 42U);
}

TEST_F(Check, InstallFailureLeavesTheStateAsItWas) {
    auto bundle = publish("2.0.0");
    // A hash that does not match the published archive makes the install fail. The state stays as
    // it was, and no 2.0.0 directory remains.
    bundle.sha256 = std::string(64, '0');
    announce(pointer_to(bundle));
    State before;
    before.active = slot("1.0.0");
    before.pending = Pending::of(slot("1.0.0", false));
    before.last_check = 7;
    set_state(before);
    EXPECT_FALSE(check());
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(fs::exists(m_ota_dir / "2.0.0"));
}

TEST_F(Check, RollbackToTheInstalledPreviousBlacklistsTheActiveOneWithoutDownloading) {
    // Both bundles are already on disk, so the rollback to 2.0.0 is found installed, nothing is
    // downloaded, and the active 3.0.0 is blacklisted.
    auto const previous = put_bundle(m_ota_dir, "2.0.0", created_of("2.0.0"));
    put_bundle(m_ota_dir, "3.0.0", created_of("3.0.0"));
    State before;
    before.active = slot("3.0.0");
    before.previous = slot("2.0.0");
    set_state(before);
    auto bundle = previous.pointer_bundle;
    bundle.url = "./bundles/2.0.0.tar.gz";
    announce(pointer_to(bundle, true));

    EXPECT_EQ(check(), "bundle 2.0.0 runs from the next start");
    EXPECT_EQ(m_server.requests(archive_path("2.0.0")), 0);
    auto const after = read_state(m_ota_dir);
    EXPECT_EQ(after.blacklist, std::vector<std::string>{"3.0.0"});
    EXPECT_EQ(after.pending, Pending::of(slot("2.0.0", false)));
}

TEST_F(Check, DisabledPointerOrdersTheEmbeddedBundle) {
    set_state(State{.active = slot("2.0.0"),
            .previous = {},
            .pending = {},
            .blacklist = {},
            .last_check = 0,
            .last_issued_at = {}});
    announce(disabled_pointer());
    EXPECT_EQ(check(), "the embedded bundle 0.9.0 runs from the next start");
    EXPECT_EQ(read_state(m_ota_dir).pending, Pending::embedded());
    // The pending return to the embedded bundle is now the reference, so the second check skips.
    EXPECT_EQ(check(), "OTA disabled");
}

TEST_F(Check, TwoChecksTogetherRunOnce) {
    auto bundle = publish("2.0.0");
    announce(pointer_to(bundle));
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::atomic<bool> holding{false};
    // The first check blocks inside its clock callback, which runs while it holds the check lock.
    auto first = std::async(std::launch::async, [&] {
        return run_update_check(*m_context, Force::Yes, [&] {
            // The clock is read with the check lock held.
            holding = true;
            gate.wait();
            return m_now.load();
        });
    });
    // Waits until the first check holds the lock before starting the second.
    while (!holding)
        std::this_thread::yield();
    EXPECT_EQ(check(), "a check is already running");
    release.set_value();
    // Once released, the first check completes the install on its own.
    EXPECT_EQ(first.get(), "bundle 2.0.0 runs from the next start");
}

}
