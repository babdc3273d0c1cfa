#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

// The shell's asynchronous task runtime and its one scheduler: long-lived tasks run on the task
// pool, work that blocks (network, disk, a modal dialog's answer) runs on the blocking pool so
// that no task worker and never the window thread is held, and delayed or repeating jobs wait
// on the runtime's timer rather than on threads of their own. Workers end after a while
// without work; shutdown() stops the whole runtime at program exit.
namespace quorvel::shell {

class ThreadPool {
public:
    ThreadPool(std::string name, std::size_t max_threads, std::chrono::milliseconds idle_timeout);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues `job`; a new worker is started when none is idle and the limit allows it. After
    // shutdown the job is dropped and false comes back.
    bool submit(std::function<void()> job);

    // Accepts no further job, drops the queued ones and waits until `deadline` for the
    // running ones to end. True when every worker has ended.
    bool shutdown(std::chrono::steady_clock::time_point deadline);

    std::size_t thread_count() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

// Cancels a delayed or repeating job. Copies share the job; a handle that goes away cancels
// nothing.
class JobHandle {
public:
    JobHandle() = default;
    explicit JobHandle(std::shared_ptr<std::atomic<bool>> cancelled) : m_cancelled(std::move(cancelled)) { }

    // The job does not start again; a run already under way finishes.
    void cancel() const;
    bool cancelled() const;

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

class Runtime {
public:
    using Clock = std::chrono::steady_clock;
    // The time the scheduler judges delays by; tests inject one they move by hand.
    using Now = std::function<Clock::time_point()>;

    // The process's runtime; never destroyed, since workers may outlive static destruction.
    static Runtime& global();

    explicit Runtime(Now now = Clock::now);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Starts a task and does not wait for it.
    void spawn(std::function<void()> task);

    // Runs `function` on a blocking worker; the future carries its result, or the exception
    // it threw (a worker never dies of one). After shutdown the future holds a broken promise.
    template <typename F> auto spawn_blocking(F function) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(function));
        auto future = task->get_future();
        m_blocking.submit([task] { (*task)(); });
        return future;
    }

    // Runs `job` on a blocking worker once `delay` has passed.
    JobHandle run_after(std::chrono::milliseconds delay, std::function<void()> job);

    // Runs `job` on a blocking worker after `first_delay`, then again `period` after each run
    // has ended (so that runs never overlap), until cancelled or shut down.
    JobHandle run_every(
            std::chrono::milliseconds first_delay, std::chrono::milliseconds period, std::function<void()> job);

    // Waits on the calling thread for `duration`, or less when the runtime shuts down meanwhile.
    // False when the runtime is shutting down and the caller should end its work.
    bool sleep(std::chrono::milliseconds duration);

    bool stopping() const;

    // The delayed and repeating jobs waiting for their time (a repeating job between its runs
    // counts; one under way does not).
    std::size_t scheduled() const;

    // Makes the scheduler look at the injected clock again after a test has moved it.
    void clock_changed();

    // Accepts no further work, cancels every delayed job, wakes every sleeper and waits up to
    // `bound` for the workers to end. Later calls do nothing. True when every worker ended.
    bool shutdown(std::chrono::milliseconds bound);

    struct Timers;

private:
    JobHandle schedule(std::chrono::milliseconds delay, std::function<void()> job,
            std::optional<std::chrono::milliseconds> period);
    void serve_timers();

    Now m_now;
    ThreadPool m_tasks;
    ThreadPool m_blocking;
    // Shared with the jobs that put a repeating job back after its run.
    std::shared_ptr<Timers> m_timers;
};

}
