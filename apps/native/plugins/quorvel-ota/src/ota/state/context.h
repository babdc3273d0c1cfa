#pragma once

#include "ota/startup/served_bundle.h"
#include "ota/state/state.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::ota {

// A cell that goes from empty to set once and then never changes. `get_or_init` runs the
// initialiser for the first caller only; concurrent callers wait for its value.
template <typename T> class SetOnce {
public:
    // Null until the cell is set; the pointer stays valid for the cell's lifetime.
    const T* get() const {
        if (!m_set.load(std::memory_order_acquire))
            return nullptr;
        return &*m_value;
    }

    // Stores `value` unless the cell is already set; true when this call stored it.
    bool set(T value) {
        bool stored = false;
        get_or_init([&] {
            stored = true;
            return std::move(value);
        });
        return stored;
    }

    template <typename Make> const T& get_or_init(Make&& make) {
        if (auto const* value = get())
            return *value;
        std::lock_guard lock(m_mutex);
        if (!m_set.load(std::memory_order_relaxed)) {
            m_value.emplace(make());
            m_set.store(true, std::memory_order_release);
        }
        return *m_value;
    }

private:
    std::mutex m_mutex;
    std::optional<T> m_value;
    std::atomic<bool> m_set{false};
};

// Lines noted before the logger is ready; the background worker logs them again.
class NoteList {
public:
    void add(std::string note) {
        std::lock_guard lock(m_mutex);
        m_notes.push_back(std::move(note));
    }

    // Empties the list and hands back what it held.
    std::vector<std::string> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_notes, {});
    }

    std::vector<std::string> snapshot() const {
        std::lock_guard lock(m_mutex);
        return m_notes;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_notes;
};

struct OtaContextInit {
    std::string embedded_version;
    std::string embedded_created_at;
    std::string app_version;
    std::string update_url;
    // The trusted Ed25519 key (44 characters of Base64); the program passes its built-in
    // key, tests their own.
    std::string public_key;
    bool enabled = true;
};

// The one shared object of the OTA component, created at start-up and shared by reference
// counting (std::shared_ptr) until the process ends. No field is ever reset.
//
// Lock order: `check_lock` may be held while `state_mutex` is taken, never the reverse;
// the note list's mutex is never held together with `state_mutex`.
struct OtaContext {
    explicit OtaContext(OtaContextInit init)
        : embedded_version(std::move(init.embedded_version)), embedded_created_at(std::move(init.embedded_created_at)),
          app_version(std::move(init.app_version)), update_url(std::move(init.update_url)),
          public_key(std::move(init.public_key)), enabled(init.enabled) { }

    OtaContext(const OtaContext&) = delete;
    OtaContext& operator=(const OtaContext&) = delete;

    const std::string embedded_version;
    const std::string embedded_created_at;
    const std::string app_version;
    const std::string update_url;
    const std::string public_key;
    const bool enabled;

    SetOnce<std::filesystem::path> ota_dir;
    SetOnce<StartDecision> start_decision;

    // Guards `state` and every write of the state file.
    std::mutex state_mutex;
    State state;

    // Admits one update check at a time.
    std::mutex check_lock;
    // Unix seconds of the last update check attempt.
    std::atomic<std::uint64_t> last_attempt{0};
    NoteList notes;

    std::atomic<bool> confirmed{false};
    std::atomic<bool> timer_started{false};
};

}
