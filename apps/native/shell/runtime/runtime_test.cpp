#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

using quorvel::shell::Runtime;
using quorvel::shell::ThreadPool;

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
}

}
