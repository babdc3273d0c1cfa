#pragma once

#include "ota/state/context.h"

#include <chrono>
#include <functional>
#include <memory>

// An installed bundle is trusted only once its page has reported that it started. The first
// report confirms it; a page that loads and stays silent for the ready timeout marks the
// bundle so that the next start rolls it back.
namespace quorvel::ota {

inline constexpr std::chrono::seconds k_ready_timeout{15};

// The `bundle_ready` command: records the first report of this process. Never fails.
void confirm_ready(OtaContext& context);

// Runs `job` once `delay` has passed; in the program, a delayed job on the shell's runtime.
using RunAfter = std::function<void(std::chrono::milliseconds delay, std::function<void()> job)>;

// A page finished loading: starts the ready timer with `run_after` when the served bundle was
// unconfirmed at start, no report came yet and no timer ran before in this process.
// True when this call started the timer.
bool page_finished_loading(const std::shared_ptr<OtaContext>& context, const RunAfter& run_after,
        std::chrono::milliseconds timeout = k_ready_timeout);

// The timer's end, after its wait: marks an unconfirmed active bundle with the start count
// that makes the next start roll it back, unless a report has arrived meanwhile.
void ready_timer_expired(OtaContext& context, std::chrono::milliseconds timeout = k_ready_timeout);

}
