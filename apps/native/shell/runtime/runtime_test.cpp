/*
 * Checks the pools and the runtime: results and exceptions through futures, a pool's thread limit
 * and shutdown, delayed and repeating jobs timed by a hand-moved clock, and what shutdown does to
 * sleepers and pending work. The clock tests record what the jobs did in a Journal and move the
 * clock only once the scheduler's state is known, so each assertion follows from due times rather
 * than machine speed.
 */
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quorvel::shell::Runtime;
using quorvel::shell::ThreadPool;

// A clock that stands still until the test moves it, so that the scheduler's decisions do not
// depend on how fast the machine is.
class ManualClock {
public:
    // The returned function reads the ticks through `this`, so each test declares the clock before
    // the runtime that uses it, and the clock is destroyed after it.
    Runtime::Now now() {
        return [this] { return Runtime::Clock::time_point(Runtime::Clock::duration(m_ticks.load())); };
    }
    void advance_to(Runtime& runtime, std::chrono::seconds at) {
        // The ticks are stored before clock_changed wakes the timer thread, so the thread reads
        // the new time when it looks again.
        m_ticks = std::chrono::duration_cast<Runtime::Clock::duration>(at).count();
        runtime.clock_changed();
    }

private:
    std::atomic<Runtime::Clock::rep> m_ticks{0};
};

// What the jobs did, in the order they did it.
class Journal {
public:
    void add(std::string entry) {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
        m_changed.notify_all();
    }
    // Waits until `count` entries are there, then answers them all.
    std::vector<std::string> wait_for(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entries.size() >= count; });
        return m_entries;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_entries;
};

// Spins until exactly `count` jobs wait in the timer map; the journal cannot tell this, since a
// repeating job writes its entry during its run, before it is put back.
void wait_until_scheduled(Runtime& runtime, std::size_t count) {
    while (runtime.scheduled() != count)
        std::this_thread::yield();
}

TEST(Runtime, BlockingWorkAnswersThroughItsFuture) {
    auto& runtime = Runtime::global();
    EXPECT_EQ(runtime.spawn_blocking([] { return 42; }).get(), 42);
    auto failing = runtime.spawn_blocking([]() -> int { throw std::runtime_error("boom"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    // The worker survived the exception.
    EXPECT_EQ(runtime.spawn_blocking([] { return 7; }).get(), 7);
}

TEST(Runtime, PoolRunsEveryJobWithinItsThreadLimit) {
    ThreadPool pool("test-pool", 2, std::chrono::milliseconds(200));
    std::atomic<int> done{0};
    // Each job fulfils its own promise, so waiting on all twenty futures proves every job ran
    // although at most two workers serve them.
    std::vector<std::promise<void>> finished(20);
    for (auto& promise : finished)
        pool.submit([&] {
            ++done;
            promise.set_value();
        });
    for (auto& promise : finished)
        promise.get_future().wait();
    EXPECT_EQ(done.load(), 20);
    EXPECT_LE(pool.thread_count(), 2u);
    EXPECT_TRUE(pool.shutdown(std::chrono::steady_clock::now() + 60s));
    EXPECT_EQ(pool.thread_count(), 0u);
    EXPECT_FALSE(pool.submit([] {}));
}

TEST(Runtime, DelayedJobsRunInDueOrderOnlyOnceTheirTimeHasCome) {
    ManualClock clock;
    Runtime runtime(clock.now());
    Journal journal;
    runtime.run_after(30s, [&] { journal.add("c"); });
    runtime.run_after(10s, [&] { journal.add("a"); });
    runtime.run_after(20s, [&] { journal.add("b"); });
    // Due at 15 s but cancelled at once, so the timer thread drops it when the clock passes 15 s
    // and it never reaches the journal.
    auto cancelled = runtime.run_after(15s, [&] { journal.add("cancelled"); });
    cancelled.cancel();

    clock.advance_to(runtime, 10s);
    EXPECT_EQ(journal.wait_for(1), (std::vector<std::string>{"a"}));
    // "b" is not due at 19 s: the sentinel due then runs, and "b" still waits behind it.
    runtime.run_after(9s, [&] { journal.add("sentinel"); });
    clock.advance_to(runtime, 19s);
    EXPECT_EQ(journal.wait_for(2), (std::vector<std::string>{"a", "sentinel"}));
    clock.advance_to(runtime, 20s);
    journal.wait_for(3);
    clock.advance_to(runtime, 30s);
    EXPECT_EQ(journal.wait_for(4), (std::vector<std::string>{"a", "sentinel", "b", "c"}));
    EXPECT_TRUE(cancelled.cancelled());
    EXPECT_EQ(runtime.scheduled(), 0u);
}

TEST(Runtime, RepeatingJobWaitsItsPeriodAfterEachRunUntilCancelled) {
    ManualClock clock;
    Runtime runtime(clock.now());
    Journal journal;
    std::atomic<int> runs{0};
    auto handle = runtime.run_every(10s, 60s, [&] { journal.add("run " + std::to_string(++runs)); });

    clock.advance_to(runtime, 10s);
    journal.wait_for(1);
    // Makes sure the next due time, 10 s plus the 60 s period, was taken before the clock moves
    // on; a later reading would push it past 70 s.
    wait_until_scheduled(runtime, 1);
    // The next run is due 60 s after the first ended: not at 69 s, at 70 s.
    runtime.run_after(59s, [&] { journal.add("at 69s"); });
    clock.advance_to(runtime, 69s);
    EXPECT_EQ(journal.wait_for(2), (std::vector<std::string>{"run 1", "at 69s"}));
    clock.advance_to(runtime, 70s);
    EXPECT_EQ(journal.wait_for(3).back(), "run 2");

    wait_until_scheduled(runtime, 1);
    handle.cancel();
    // With the clock at 70 s this is due at 270 s; the repeat, due at 130 s, is passed on the way
    // and dropped as cancelled, so `runs` stays 2.
    runtime.run_after(200s, [&] { journal.add("at 270s"); });
    clock.advance_to(runtime, 270s);
    EXPECT_EQ(journal.wait_for(4), (std::vector<std::string>{"run 1", "at 69s", "run 2", "at 270s"}));
    EXPECT_EQ(runs.load(), 2);
}

TEST(Runtime, ShutdownWakesSleepersDropsPendingJobsAndWaitsForRunningOnes) {
    Runtime runtime;
    std::promise<void> sleeping;
    std::atomic<bool> woke_for_shutdown{false};
    std::atomic<bool> finished{false};
    runtime.spawn([&] {
        sleeping.set_value();
        woke_for_shutdown = !runtime.sleep(24h);
        finished = true;
    });
    std::atomic<bool> delayed_ran{false};
    auto delayed = runtime.run_after(1h, [&] { delayed_ran = true; });
    auto repeating = runtime.run_every(0ms, 1h, [] {});
    sleeping.get_future().wait();

    // The task's 24-hour sleep ends only because shutdown wakes it, so true here means every
    // worker ended within the bound.
    EXPECT_TRUE(runtime.shutdown(60s));
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(woke_for_shutdown.load());
    EXPECT_FALSE(delayed_ran.load());
    EXPECT_TRUE(delayed.cancelled());
    EXPECT_TRUE(repeating.cancelled());
    EXPECT_TRUE(runtime.stopping());
    EXPECT_EQ(runtime.scheduled(), 0u);

    // A stopped runtime takes no further work and sleeps not at all.
    EXPECT_FALSE(runtime.sleep(24h));
    EXPECT_TRUE(runtime.run_after(0ms, [&] { delayed_ran = true; }).cancelled());
    auto refused = runtime.spawn_blocking([] { return 1; });
    // submit refused the job, so the packaged_task was destroyed unrun and its future reports a
    // broken promise.
    EXPECT_THROW(refused.get(), std::future_error);
    // A second shutdown returns true at once.
    EXPECT_TRUE(runtime.shutdown(0ms));
}

}
