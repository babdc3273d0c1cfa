#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

// The shell's asynchronous task runtime: long-lived tasks run on the task pool, and work
// that blocks (network, disk, a wait, a modal dialog's answer) runs on the blocking pool so
// that no task worker and never the window thread is held. Workers are detached threads that
// end after a while without work, and simply end with the process.
namespace quorvel::shell {

class ThreadPool {
public:
    ThreadPool(std::string name, std::size_t max_threads, std::chrono::milliseconds idle_timeout);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues `job`; a new worker is started when none is idle and the limit allows it.
    void submit(std::function<void()> job);

    std::size_t thread_count() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

class Runtime {
public:
    static Runtime& global();

    // Starts a task and does not wait for it.
    void spawn(std::function<void()> task);

    // Runs `function` on a blocking worker; the future carries its result, or the exception
    // it threw (a worker never dies of one).
    template <typename F> auto spawn_blocking(F function) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(function));
        auto future = task->get_future();
        m_blocking.submit([task] { (*task)(); });
        return future;
    }

    // Sleeps on a blocking worker and waits for it, so that the calling task's worker is
    // the only thing that waits.
    void sleep(std::chrono::milliseconds duration);

private:
    Runtime();
    ThreadPool m_tasks;
    ThreadPool m_blocking;
};

}
