/*
 * Tracks whether the served bundle reports that it started, and writes the outcome into the shared
 * OTA state. confirm_ready and the ready timer share the context's atomic confirmed flag and state
 * mutex. A page load starts the timer at most once; if the timer ends before any report, the
 * active slot is marked with the start count that makes the next start roll it back.
 */
#include "ota/startup/health.h"

#include "ota/log/log.h"
#include "ota/log/log_targets.h"
#include "ota/state/state.h"

namespace quorvel::ota {

namespace {

std::string duration_text(std::chrono::milliseconds duration) {
    // Whole seconds print as seconds and anything else as milliseconds: 15000 gives "15s", 1500
    // gives "1500ms" and 0 gives "0s".
    if (duration.count() % 1000 == 0)
        return std::to_string(duration.count() / 1000) + "s";
    return std::to_string(duration.count()) + "ms";
}

}

void confirm_ready(OtaContext& context) {
    // Only the first call in a process gets past this check. The flag is set even when the
    // embedded bundle is served, which is what keeps later page loads from starting a timer.
    if (context.confirmed.exchange(true))
        return;
    auto const* decision = context.start_decision.get();
    if (!decision || decision->is_embedded())
        return;
    std::lock_guard lock(context.state_mutex);
    auto& active = context.state.active;
    // The state is written even when the slot was already confirmed, so the file is rewritten with
    // the same values. A report after the timer has expired also resets boots from the rollback
    // mark to 0, which cancels the rollback.
    if (active && !active->confirmed) {
        active->confirmed = true;
        active->boots = 0;
        log(LogLevel::Info, k_ota_log_target, "OTA: bundle confirmed");
    }
    if (auto const* ota_dir = context.ota_dir.get())
        write_state(*ota_dir, context.state);
}

bool page_finished_loading(
        const std::shared_ptr<OtaContext>& context, const RunAfter& run_after, std::chrono::milliseconds timeout) {
    auto const* decision = context->start_decision.get();
    // served->confirmed is the value from the start of this process. A report made during this
    // process shows up only in context->confirmed, which the next check reads.
    if (!decision || decision->is_embedded() || decision->served->confirmed)
        return false;
    if (context->confirmed.load() || context->timer_started.exchange(true))
        return false;
    // The job holds the shared context, so the context outlives the wait even if the caller lets
    // go of it.
    run_after(timeout, [context, timeout] { ready_timer_expired(*context, timeout); });
    return true;
}

void ready_timer_expired(OtaContext& context, std::chrono::milliseconds timeout) {
    if (context.confirmed.load())
        return;
    log(LogLevel::Error, k_ota_log_target,
            "OTA: the bundle did not report ready within " + duration_text(timeout) +
                    "; rolling back on the next start");
    std::lock_guard lock(context.state_mutex);
    auto& active = context.state.active;
    // boots is set to the limit rather than increased, so the next start's health check treats
    // this slot as out of unconfirmed starts.
    if (active && !active->confirmed)
        active->boots = k_max_unconfirmed_starts;
    if (auto const* ota_dir = context.ota_dir.get())
        write_state(*ota_dir, context.state);
}

}
