/*
 * Chooses once per process which bundle is served, and tidies the OTA directory around that
 * choice. A Decider reads state.json and applies any pending update, then rolls back an unhealthy
 * active slot and drops slots that are not newer than the embedded bundle. It then counts this
 * start, writes the state, deletes every entry the state no longer names, and returns the
 * decision. Verified bundles are cached in the Decider, so a version checked in several steps is
 * verified once. The final state is then handed to the context under its mutex.
 */
#include "ota/startup/start_decision.h"

#include "ota/formats/feed.h"
#include "ota/formats/value_syntax.h"
#include "ota/log/log.h"
#include "ota/log/log_targets.h"
#include "ota/verify/verify_bundle.h"
#include "text/utf8.h"

#include <map>
#include <set>
#include <system_error>

namespace quorvel::ota {

namespace {

namespace fs = std::filesystem;

// One run of the start decision: the private state, and the bundles verified during the run
// so that no directory is verified twice.
class Decider {
public:
    Decider(OtaContext& context, fs::path ota_dir) : m_context(context), m_ota_dir(std::move(ota_dir)) { }

    StartDecision run() {
        m_state = read_state(m_ota_dir);
        // Pending is taken out before anything can fail, so the state written below never holds it
        // again. An update that fails verification is tried once and then dropped.
        auto pending = std::exchange(m_state.pending, std::nullopt);
        if (pending)
            apply_pending(*pending);
        check_health();
        compare_with_embedded();
        // The count is raised after the health check, so stored boots include this start. With
        // stored boots 1 this start runs as start 2, while stored boots 2 is rolled back before it
        // is counted.
        if (m_state.active && !m_state.active->confirmed)
            ++m_state.active->boots;
        // The state is written before cleaning, so the file on disk only names directories that
        // the cleaning keeps.
        write_state(m_ota_dir, m_state);
        clean_directory();
        // result() reads m_state and moves the verified bundle out of m_loaded, so it must run
        // before m_state is moved into the context.
        auto decision = result();
        {
            std::lock_guard lock(m_context.state_mutex);
            m_context.state = std::move(m_state);
        }
        return decision;
    }

private:
    void apply_pending(const Pending& pending) {
        if (pending.kind == Pending::Kind::Embedded) {
            m_state.active.reset();
            m_state.previous.reset();
            return;
        }
        auto const& incoming = pending.bundle;
        // A blacklisted or unverifiable update leaves both slots as they were, and it is not added
        // to the blacklist here.
        if (blacklist_contains(m_state, incoming.version) || !load(incoming.version))
            return;
        auto old_active = std::exchange(m_state.active, std::nullopt);
        // The old active becomes previous only if it was confirmed, differs from the update and is
        // not blacklisted. Otherwise the existing previous slot stays.
        if (old_active && old_active->confirmed && old_active->version != incoming.version &&
                !blacklist_contains(m_state, old_active->version))
            m_state.previous = std::move(old_active);
        // This keeps one version from sitting in both slots.
        if (m_state.previous && m_state.previous->version == incoming.version)
            m_state.previous.reset();
        // The new slot takes only the version and createdAt from the pending record. confirmed and
        // boots always start fresh, so a pending slot with confirmed set and boots 7 still becomes
        // unconfirmed with boots 0.
        m_state.active =
                Slot{.version = incoming.version, .created_at = incoming.created_at, .confirmed = false, .boots = 0};
    }

    void check_health() {
        if (!m_state.active)
            return;
        auto const& active = *m_state.active;
        // Running out of unconfirmed starts is the only path here that adds to the blacklist. A
        // slot that is blacklisted or fails verification is rolled back without a new entry.
        if (out_of_unconfirmed_starts(active)) {
            blacklist_add(m_state, active.version);
            roll_back();
        } else if (blacklist_contains(m_state, active.version) || !load(active.version)) {
            roll_back();
        }
    }

    void roll_back() {
        auto previous = std::exchange(m_state.previous, std::nullopt);
        // Previous is always cleared. It becomes active, keeping its own confirmed and boots
        // values, only if it is not blacklisted and verifies; otherwise no slot is left and the
        // embedded bundle is served.
        if (previous && !blacklist_contains(m_state, previous->version) && load(previous->version))
            m_state.active = std::move(previous);
        else
            m_state.active.reset();
    }

    void compare_with_embedded() {
        auto newer = [&](const Slot& slot) {
            return newer_than_embedded(slot, m_context.embedded_version, m_context.embedded_created_at);
        };
        if (m_state.active && !newer(*m_state.active))
            m_state.active.reset();
        // Previous survives only next to a surviving active slot and only if it is newer than the
        // embedded bundle itself.
        if (m_state.previous && !(m_state.active && newer(*m_state.previous)))
            m_state.previous.reset();
    }

    bool load(const std::string& version) {
        // Only successes are cached, so a version that failed is verified again, with another
        // note, if it is loaded a second time in the same run.
        if (m_loaded.contains(version))
            return true;
        auto loaded = verify(version);
        if (!loaded) {
            note(m_context, "OTA bundle " + version + " is not usable: " + loaded.error());
            return false;
        }
        m_loaded.emplace(version, std::move(*loaded));
        return true;
    }

    Result<LoadedBundle> verify(const std::string& version) const {
        auto loaded = TRY(verify_bundle_dir(m_ota_dir / directory_name(version), m_context.public_key));
        // The directory name is derived from the version, so the version read from the bundle
        // inside is checked to match the one the state names.
        if (loaded.bundle_version != version)
            return std::unexpected("directory holds another version");
        TRY_VOID(check_native_compatibility(loaded, k_app_native_api_level, m_context.app_version));
        return loaded;
    }

    void clean_directory() {
        // Everything else in the OTA directory is deleted, including leftovers such as
        // state.json.tmp, staging directories and downloads.
        std::set<std::string> keep{std::string(k_state_file_name)};
        if (m_state.active)
            keep.insert(directory_name(m_state.active->version));
        if (m_state.previous)
            keep.insert(directory_name(m_state.previous->version));

        std::error_code error;
        // An unreadable directory skips cleaning without failing the decision, and an error while
        // iterating stops it at that entry.
        fs::directory_iterator entries(m_ota_dir, error);
        if (error)
            return;
        for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
            if (error)
                break;
            // Names are made valid UTF-8 before being compared with the kept names and written to
            // the log.
            auto const name = text::to_valid_utf8(it->path().filename().native());
            if (keep.contains(name))
                continue;
            remove_entry(it->path(), name);
        }
    }

    // A symbolic link is removed as a link: the removal never reaches outside the OTA directory.
    // The lines are notes, because the start decision runs before logging is set up and what
    // was deleted belongs in the log.
    void remove_entry(const fs::path& path, const std::string& name) {
        std::error_code error;
        auto const status = fs::status(path, error);
        bool const is_link = fs::is_symlink(fs::symlink_status(path, error));
        // Errors from the two status calls are cleared, so for example a dangling link's failed
        // status is not reported as a failed removal.
        error.clear();
        // A link to a directory reports as a directory through status, so the link check decides
        // the case and only the link itself is removed.
        if (!is_link && fs::is_directory(status))
            fs::remove_all(path, error);
        else
            fs::remove(path, error);
        if (error) {
            auto line = "OTA: cannot remove " + name + ": " + error.message();
            log(LogLevel::Warn, k_ota_log_target, line);
            m_context.notes.add(std::move(line));
        } else {
            note(m_context, "OTA: removed " + name);
        }
    }

    StartDecision result() {
        if (!m_state.active) {
            note(m_context, "OTA: serving the embedded bundle " + m_context.embedded_version);
            return StartDecision::embedded();
        }
        auto const& active = *m_state.active;
        // Every path that leaves an active slot has verified its version through load(), so at()
        // finds it. The ServedBundle copies the slot, with boots already counted for this start.
        auto served = std::make_shared<ServedBundle>(ServedBundle{active, std::move(m_loaded.at(active.version))});
        if (active.confirmed)
            note(m_context, "OTA: serving bundle " + active.version);
        else
            note(m_context,
                    "OTA: serving bundle " + active.version + " (unconfirmed, start " + std::to_string(active.boots) +
                            ")");
        return StartDecision{std::move(served)};
    }

    OtaContext& m_context;
    fs::path m_ota_dir;
    State m_state;
    std::map<std::string, LoadedBundle> m_loaded;
};

}

bool newer_than_embedded(const Slot& slot, std::string_view embedded_version, std::string_view embedded_created_at) {
    // Example: a slot created "2026-02-01T00:00:00.000Z" against an embedded bundle created
    // "2025-12-01T00:00:00.000Z" is newer. A slot with the same version as the embedded bundle is
    // never newer, whatever its createdAt.
    return slot.version != embedded_version && std::string_view(slot.created_at) > embedded_created_at;
}

void note(OtaContext& context, std::string message) {
    log(LogLevel::Info, k_ota_log_target, message);
    context.notes.add(std::move(message));
}

const StartDecision& ensure_start_decision(OtaContext& context, const std::optional<fs::path>& app_data_dir) {
    return context.start_decision.get_or_init([&] {
        if (!context.enabled || !app_data_dir)
            return StartDecision::embedded();
        // The directory is stored only when the decision actually runs, so a process that serves
        // the embedded bundle without one leaves ota_dir empty and later confirmations write no
        // file.
        context.ota_dir.set(*app_data_dir / "ota");
        return Decider(context, *context.ota_dir.get()).run();
    });
}

const StartDecision& decision_for_request(OtaContext& context) {
    // Once this stores the embedded decision, a later ensure_start_decision returns it without
    // reading or writing the OTA directory.
    return context.start_decision.get_or_init([] {
        log(LogLevel::Warn, k_ota_log_target,
                "OTA: asset request before the start decision; using the embedded bundle");
        return StartDecision::embedded();
    });
}

}
