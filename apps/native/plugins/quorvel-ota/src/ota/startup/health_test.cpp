/*
 * Checks the ready report and the ready timer against a real start decision over a temporary OTA
 * directory. Device gives each test a process whose decision has already run over one installed
 * bundle, and Timers holds back delayed jobs so a test can fire them when it chooses. The results
 * are read back from state.json and the captured log, and two tests also run a second start
 * decision to see whether the bundle is kept or rolled back.
 */
#include "ota/startup/health.h"

#include "ota/startup/start_decision.h"
#include "ota/testing/bundle_dirs.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::ota;
using namespace quorvel::ota::testing;

// This is later than the embedded createdAt used in Device, so the installed bundle counts as
// newer and is served.
constexpr const char* k_created = "2026-02-01T00:00:00.000Z";
// Long enough that no timer started here ever fires during the test run.
constexpr std::chrono::hours k_never{24};

// A process that has made its start decision over an OTA directory with one bundle.
struct Device {
    explicit Device(std::optional<Slot> active) {
        if (active) {
            put_bundle(temp.path() / "ota", active->version, active->created_at);
            State state;
            state.active = active;
            write_file(state_file(), serialize_state(state));
        }
        // The start decision runs here, so an unconfirmed slot written with boots 0 is already at
        // boots 1 on disk when a test begins.
        context = make_context("0.9.0", "2025-12-01T00:00:00.000Z");
        ensure_start_decision(*context, temp.path());
    }

    fs::path state_file() const { return temp.path() / "ota" / "state.json"; }
    Slot active_on_disk() const { return *read_state(temp.path() / "ota").active; }

    TempDir temp;
    std::shared_ptr<OtaContext> context;
};

// Keeps the timers a call starts instead of running them, so that a test fires them when it
// chooses.
struct Timers {
    RunAfter run_after() {
        // The returned function holds this Timers object, so the object must outlive every call
        // that is passed it.
        return [this](std::chrono::milliseconds delay, std::function<void()> job) {
            started.push_back({delay, std::move(job)});
        };
    }
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> started;
};

Slot installed(bool confirmed, std::uint32_t boots) {
    return Slot{.version = "2.0.0", .created_at = k_created, .confirmed = confirmed, .boots = boots};
}

TEST(Health, ConfirmationMarksTheServedBundleOnce) {
    Device device(installed(false, 0));
    Timers timers;
    LogCapture logs;
    EXPECT_TRUE(page_finished_loading(device.context, timers.run_after(), k_never));
    confirm_ready(*device.context);
    // The decision stored boots 1; the confirmation sets confirmed and resets boots to 0.
    EXPECT_EQ(device.active_on_disk(), installed(true, 0));
    EXPECT_TRUE(logs.contains("INFO OTA: bundle confirmed"));

    // A second report writes nothing, and a reload after the confirmation starts no timer.
    fs::remove(device.state_file());
    confirm_ready(*device.context);
    // With the file removed, a second write would bring it back, so its absence shows that the
    // second report wrote nothing.
    EXPECT_FALSE(fs::exists(device.state_file()));
    EXPECT_FALSE(page_finished_loading(device.context, timers.run_after(), k_never));
}

TEST(Health, ConfirmationOfAnAlreadyConfirmedBundleRewritesTheStateUnchanged) {
    Device device(installed(true, 0));
    auto const before = quorvel::ota::testing::read_file(device.state_file());
    fs::remove(device.state_file());
    confirm_ready(*device.context);
    // The rewrite after the removal produces the same bytes, because confirm_ready writes whenever
    // the slot is installed, whether or not it was already confirmed.
    EXPECT_EQ(quorvel::ota::testing::read_file(device.state_file()), before);
}

TEST(Health, ConfirmationWithTheEmbeddedBundleTouchesNoFile) {
    Device device(std::nullopt);
    // Even with no installed bundle the decision writes a state file, so it is removed here to
    // show that the report does not write it again.
    fs::remove(device.state_file());
    confirm_ready(*device.context);
    EXPECT_FALSE(fs::exists(device.state_file()));
    EXPECT_TRUE(device.context->confirmed.load());
}

TEST(Health, ReadyTimerStartsOnlyForAnUnconfirmedBundleAndOnlyOnce) {
    Timers timers;
    auto undecided = make_context("0.9.0", "");
    // This context never ran a start decision, so there is no decision to check and no timer
    // starts.
    EXPECT_FALSE(page_finished_loading(undecided, timers.run_after(), k_never));

    Device embedded(std::nullopt);
    EXPECT_FALSE(page_finished_loading(embedded.context, timers.run_after(), k_never));

    Device confirmed(installed(true, 0));
    EXPECT_FALSE(page_finished_loading(confirmed.context, timers.run_after(), k_never));

    Device reported_early(installed(false, 0));
    confirm_ready(*reported_early.context);
    // The report comes before the page load, so the context's confirmed flag stops the timer even
    // though the slot was unconfirmed at start.
    EXPECT_FALSE(page_finished_loading(reported_early.context, timers.run_after(), k_never));

    Device fresh(installed(false, 0));
    EXPECT_TRUE(page_finished_loading(fresh.context, timers.run_after(), k_never));
    // A second window or a reload finishing a page starts no second timer.
    EXPECT_FALSE(page_finished_loading(fresh.context, timers.run_after(), k_never));
    ASSERT_EQ(timers.started.size(), 1u);
    EXPECT_EQ(timers.started[0].first, k_never);
}

TEST(Health, ExpiredTimerMarksTheBundleForRollbackAndALateReportCancelsIt) {
    Device device(installed(false, 0));
    LogCapture logs;
    ready_timer_expired(*device.context);
    // Called directly with the default timeout: boots goes from 1 to the rollback mark 2, and the
    // log line shows 15000 ms as "15s".
    EXPECT_EQ(device.active_on_disk(), installed(false, 2));
    EXPECT_TRUE(logs.contains("ERROR OTA: the bundle did not report ready within 15s; rolling back on the next start"));

    confirm_ready(*device.context);
    // The late report clears the mark, leaving a confirmed slot with boots 0.
    EXPECT_EQ(device.active_on_disk(), installed(true, 0));

    // The next start keeps the confirmed bundle.
    auto next = make_context("0.9.0", "2025-12-01T00:00:00.000Z");
    EXPECT_FALSE(ensure_start_decision(*next, device.temp.path()).is_embedded());
}

TEST(Health, TimerThatFiresWithoutReportMakesTheNextStartRollBack) {
    Device device(installed(false, 0));
    Timers timers;
    ASSERT_TRUE(page_finished_loading(device.context, timers.run_after()));
    ASSERT_EQ(timers.started.size(), 1u);
    EXPECT_EQ(timers.started[0].first, k_ready_timeout);
    timers.started[0].second();
    // Firing the held job has the same effect as calling ready_timer_expired with the default
    // timeout.
    EXPECT_EQ(device.active_on_disk(), installed(false, 2));

    auto next = make_context("0.9.0", "2025-12-01T00:00:00.000Z");
    // The next start finds boots at the limit, adds 2.0.0 to the blacklist and, with no previous
    // slot, falls back to the embedded bundle.
    EXPECT_TRUE(ensure_start_decision(*next, device.temp.path()).is_embedded());
    EXPECT_EQ(read_state(device.temp.path() / "ota").blacklist, std::vector<std::string>{"2.0.0"});
}

}
