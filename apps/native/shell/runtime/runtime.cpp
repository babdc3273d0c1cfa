/*
 * Runs jobs on worker threads in two pools and fires delayed and repeating jobs from one timer
 * thread. A ThreadPool starts a worker for a submitted job when no idle worker can take it and the
 * limit allows, and a worker ends once its idle timeout passes with nothing queued; the next
 * submit or shutdown joins the ended ones. Runtime::schedule puts a job into the timer map,
 * serve_timers hands it to the blocking pool once the injected clock says it is due, and a
 * repeating job puts itself back after each run. Runtime::shutdown cancels everything, joins the
 * timer thread and then stops both pools against one deadline.
 */
#include "runtime/runtime.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvel::shell {

// Every field is guarded by `mutex`; the pool and each worker hold this through a shared_ptr, so
// it lasts until the last of them is gone.
struct ThreadPool::Shared {
    std::string name;
    std::size_t max_threads;
    std::chrono::milliseconds idle_timeout;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    // `threads` counts workers started and not yet ended, and `idle` counts those waiting in
    // worker_loop for a job; submit weighs both against the queue.
    std::size_t threads = 0;
    std::size_t idle = 0;
    // Every worker stays joinable; one that ends puts its id here for the next submit (or the
    // shutdown) to join, so that no thread outlives the pool unnoticed.
    std::map<std::thread::id, std::thread> workers;
    std::vector<std::thread::id> exited;

    // Joins the workers that have ended; the caller holds the lock.
    std::vector<std::thread> take_exited() {
        std::vector<std::thread> done;
        // std::exchange empties the list so each id is taken once; an id missing from `workers`,
        // because the destructor detached and forgot them all, is skipped.
        for (auto id : std::exchange(exited, {})) {
            if (auto found = workers.find(id); found != workers.end()) {
                done.push_back(std::move(found->second));
                workers.erase(found);
            }
        }
        return done;
    }
};

namespace {

void join_all(std::vector<std::thread>& threads) {
    for (auto& thread : threads)
        thread.join();
}

void worker_loop(const std::shared_ptr<ThreadPool::Shared>& shared) {
    // Linux takes thread names of at most 15 characters, so longer pool names are cut.
    pthread_setname_np(pthread_self(), shared->name.substr(0, 15).c_str());
    std::unique_lock lock(shared->mutex);
    while (true) {
        ++shared->idle;
        // False only when the idle timeout passed with no job and no stop, which ends this worker;
        // with a 10 s timeout, a worker unused for 10 s exits.
        bool has_job = shared->wake.wait_for(
                lock, shared->idle_timeout, [&] { return shared->stopping || !shared->jobs.empty(); });
        --shared->idle;
        if (!has_job || shared->stopping)
            break;
        auto job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        lock.unlock();
        job();
        // Destroys the job and what it captured before the lock is taken again, so those
        // destructors never run under the pool's lock.
        job = nullptr;
        lock.lock();
    }
    // The lock is still held: the count drops before `ended` is notified, so shutdown's wait sees
    // it reach zero.
    --shared->threads;
    shared->exited.push_back(std::this_thread::get_id());
    shared->ended.notify_all();
}

}

ThreadPool::ThreadPool(std::string name, std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->name = std::move(name);
    m_shared->max_threads = max_threads;
    m_shared->idle_timeout = idle_timeout;
}

// Workers hold their own reference to the shared part, so a pool that goes away without a
// shutdown lets its workers finish their jobs and end on their own.
ThreadPool::~ThreadPool() {
    std::lock_guard lock(m_shared->mutex);
    for (auto& [id, thread] : m_shared->workers)
        thread.detach();
    m_shared->workers.clear();
}

bool ThreadPool::submit(std::function<void()> job) {
    std::vector<std::thread> done;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->stopping)
            return false;
        done = m_shared->take_exited();
        m_shared->jobs.push_back(std::move(job));
        // Enough idle workers for the whole queue, or no room for another thread, means waking
        // one; otherwise a worker is started. Example: 1 idle worker, 2 queued jobs and 3 of 4
        // threads starts a fourth; at 4 of 4 the job waits for a busy worker to come back.
        if (m_shared->idle >= m_shared->jobs.size() || m_shared->threads >= m_shared->max_threads) {
            m_shared->wake.notify_one();
        } else {
            ++m_shared->threads;
            std::thread worker([shared = m_shared] { worker_loop(shared); });
            // The worker cannot record itself as ended before this emplace, since it needs the
            // lock this call still holds.
            auto id = worker.get_id();
            m_shared->workers.emplace(id, std::move(worker));
        }
    }
    // Ended workers are joined once the lock is released, so other callers are not held while a
    // thread finishes exiting.
    join_all(done);
    return true;
}

bool ThreadPool::shutdown(std::chrono::steady_clock::time_point deadline) {
    std::deque<std::function<void()>> dropped;
    std::vector<std::thread> done;
    bool all_ended;
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->stopping = true;
        // Queued jobs are taken out unrun and destroyed when this returns, outside the lock.
        dropped.swap(m_shared->jobs);
        m_shared->wake.notify_all();
        // False when the deadline passes with workers still running; they stay in `workers` until
        // the destructor detaches them.
        all_ended = m_shared->ended.wait_until(lock, deadline, [&] { return m_shared->threads == 0; });
        done = m_shared->take_exited();
    }
    join_all(done);
    return all_ended;
}

std::size_t ThreadPool::thread_count() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->threads;
}

void JobHandle::cancel() const {
    if (m_cancelled)
        m_cancelled->store(true);
}

bool JobHandle::cancelled() const {
    return m_cancelled && m_cancelled->load();
}

// The delayed jobs by due time, served by one timer thread that hands each due job to the
// blocking pool. Repeating jobs come back here when their run ends.
struct Runtime::Timers {
    struct Entry {
        std::shared_ptr<std::atomic<bool>> cancelled;
        std::function<void()> job;
        // Empty for a run_after job; a run_every job is put back this long after each run ends.
        std::optional<std::chrono::milliseconds> period;
    };

    Now now;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable stopped;
    bool stopping = false;
    // Keyed by due time on the injected clock; equal times keep the order they were added in.
    std::multimap<Clock::time_point, Entry> due;
    // Jobs handed to the blocking pool and not yet back: shutdown cancels them too, since the
    // pool may drop a queued job without running it, and then nothing else would.
    std::unordered_set<std::shared_ptr<std::atomic<bool>>> in_flight;
    std::thread thread;

    // Queues `entry`; after shutdown it is cancelled instead. The caller holds the lock.
    bool add(Clock::time_point when, Entry entry) {
        if (stopping) {
            entry.cancelled->store(true);
            return false;
        }
        due.emplace(when, std::move(entry));
        wake.notify_all();
        return true;
    }
};

namespace {

constexpr std::size_t k_max_task_threads = 16;
constexpr std::size_t k_max_blocking_threads = 64;
constexpr std::chrono::seconds k_idle_timeout{10};
// A runtime that goes away without a shutdown (a test's own) gives its jobs this long.
constexpr std::chrono::seconds k_destruction_bound{5};

}

Runtime::Runtime(Now now)
    : m_now(std::move(now)), m_tasks("shell-task", k_max_task_threads, k_idle_timeout),
      m_blocking("shell-blocking", k_max_blocking_threads, k_idle_timeout), m_timers(std::make_shared<Timers>()) {
    m_timers->now = m_now;
}

Runtime::~Runtime() {
    shutdown(k_destruction_bound);
}

Runtime& Runtime::global() {
    static auto* runtime = new Runtime;
    return *runtime;
}

void Runtime::spawn(std::function<void()> task) {
    m_tasks.submit(std::move(task));
}

JobHandle Runtime::run_after(std::chrono::milliseconds delay, std::function<void()> job) {
    return schedule(delay, std::move(job), std::nullopt);
}

JobHandle Runtime::run_every(
        std::chrono::milliseconds first_delay, std::chrono::milliseconds period, std::function<void()> job) {
    return schedule(first_delay, std::move(job), period);
}

JobHandle Runtime::schedule(
        std::chrono::milliseconds delay, std::function<void()> job, std::optional<std::chrono::milliseconds> period) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(m_timers->mutex);
    // The due time comes from the injected clock: with it at 10 s, a 9 s delay is due at 19 s.
    // After shutdown add has already set the flag, so the handle comes back cancelled.
    if (!m_timers->add(m_now() + delay, {cancelled, std::move(job), period}))
        return JobHandle(cancelled);
    // The timer thread starts with the first delayed job, so that a runtime without any
    // costs no thread.
    if (!m_timers->thread.joinable())
        m_timers->thread = std::thread([this] { serve_timers(); });
    return JobHandle(cancelled);
}

void Runtime::serve_timers() {
    pthread_setname_np(pthread_self(), "shell-timer");
    std::unique_lock lock(m_timers->mutex);
    while (!m_timers->stopping) {
        if (m_timers->due.empty()) {
            m_timers->wake.wait(lock);
            continue;
        }
        auto first = m_timers->due.begin();
        if (auto const now = m_now(); first->first > now) {
            // The gap on the injected clock becomes a real-time wait: due at 30 s with the clock
            // at 10 s waits 20 s, or less when add or clock_changed wakes it.
            m_timers->wake.wait_until(lock, Clock::now() + (first->first - now));
            continue;
        }
        auto entry = std::move(first->second);
        m_timers->due.erase(first);
        if (entry.cancelled->load())
            continue;
        // Recorded before the lock is released, so a shutdown starting meanwhile cancels this job
        // too.
        m_timers->in_flight.insert(entry.cancelled);
        // Released around the hand-off so that schedule and a finishing job's re-add are not held
        // while submit joins ended workers.
        lock.unlock();
        m_blocking.submit([timers = m_timers, entry = std::move(entry)]() mutable {
            if (!entry.cancelled->load())
                entry.job();
            std::optional<Clock::time_point> when;
            // The next due time counts from the end of the run: a run ending at 10 s with a 60 s
            // period is due again at 70 s.
            if (entry.period && !entry.cancelled->load())
                when = timers->now() + *entry.period;
            std::lock_guard relock(timers->mutex);
            timers->in_flight.erase(entry.cancelled);
            if (when)
                timers->add(*when, std::move(entry));
        });
        lock.lock();
    }
}

bool Runtime::sleep(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_timers->mutex);
    m_timers->stopped.wait_for(lock, duration, [&] { return m_timers->stopping; });
    return !m_timers->stopping;
}

bool Runtime::stopping() const {
    std::lock_guard lock(m_timers->mutex);
    return m_timers->stopping;
}

std::size_t Runtime::scheduled() const {
    std::lock_guard lock(m_timers->mutex);
    return m_timers->due.size();
}

void Runtime::clock_changed() {
    // Taking the lock first keeps the notification from falling between the timer thread's reading
    // of the clock and its wait, both done under this lock.
    std::lock_guard lock(m_timers->mutex);
    m_timers->wake.notify_all();
}

bool Runtime::shutdown(std::chrono::milliseconds bound) {
    auto const deadline = Clock::now() + bound;
    std::multimap<Clock::time_point, Timers::Entry> dropped;
    {
        std::lock_guard lock(m_timers->mutex);
        if (m_timers->stopping)
            return true;
        m_timers->stopping = true;
        for (auto& [when, entry] : m_timers->due)
            entry.cancelled->store(true);
        for (auto const& cancelled : m_timers->in_flight)
            cancelled->store(true);
        dropped.swap(m_timers->due);
        m_timers->wake.notify_all();
        m_timers->stopped.notify_all();
    }
    // Joining the timer thread first means no due job reaches the blocking pool after this point.
    if (m_timers->thread.joinable())
        m_timers->thread.join();
    // The blocking pool stops only after the tasks, so a task still winding down can get answers
    // from spawn_blocking; both pools share one deadline.
    bool const tasks_ended = m_tasks.shutdown(deadline);
    bool const blocking_ended = m_blocking.shutdown(deadline);
    return tasks_ended && blocking_ended;
}

}
