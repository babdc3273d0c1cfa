#include "runtime/runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace quorvel::shell {

struct ThreadPool::Shared {
    std::string name;
    std::size_t max_threads;
    std::chrono::milliseconds idle_timeout;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::size_t threads = 0;
    std::size_t idle = 0;
};

namespace {

void worker_loop(std::shared_ptr<ThreadPool::Shared> shared) {
    pthread_setname_np(pthread_self(), shared->name.substr(0, 15).c_str());
    std::unique_lock lock(shared->mutex);
    while (true) {
        ++shared->idle;
        bool has_job = shared->wake.wait_for(lock, shared->idle_timeout, [&] { return !shared->jobs.empty(); });
        --shared->idle;
        if (!has_job) {
            --shared->threads;
            return;
        }
        auto job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

}

ThreadPool::ThreadPool(std::string name, std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->name = std::move(name);
    m_shared->max_threads = max_threads;
    m_shared->idle_timeout = idle_timeout;
}

// Workers hold their own reference to the shared part, so a pool that goes away lets its
// workers finish their jobs and end on their own.
ThreadPool::~ThreadPool() = default;

void ThreadPool::submit(std::function<void()> job) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->jobs.push_back(std::move(job));
    if (m_shared->idle >= m_shared->jobs.size() || m_shared->threads >= m_shared->max_threads) {
        m_shared->wake.notify_one();
        return;
    }
    ++m_shared->threads;
    std::thread(worker_loop, m_shared).detach();
}

std::size_t ThreadPool::thread_count() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->threads;
}

namespace {
constexpr std::size_t k_max_task_threads = 16;
constexpr std::size_t k_max_blocking_threads = 64;
constexpr std::chrono::seconds k_idle_timeout{10};
}

Runtime::Runtime()
    : m_tasks("quorvel-task", k_max_task_threads, k_idle_timeout),
      m_blocking("quorvel-blocking", k_max_blocking_threads, k_idle_timeout) { }

Runtime& Runtime::global() {
    // Never destroyed: detached workers may outlive static destruction at exit.
    static auto* runtime = new Runtime;
    return *runtime;
}

void Runtime::spawn(std::function<void()> task) {
    m_tasks.submit(std::move(task));
}

void Runtime::sleep(std::chrono::milliseconds duration) {
    spawn_blocking([duration] { std::this_thread::sleep_for(duration); }).wait();
}

}
