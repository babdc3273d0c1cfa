#pragma once

#include "ota/formats/feed_records.h"
#include "ota/state/context.h"
#include "try.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The update check: fetch the signed pointer, decide against the bundle that would run at the
// next start, install or order a return to the embedded bundle, and record. Every effect
// takes hold at the next start; the running web view never changes.
namespace quorvel::ota {

// The pointer is small; a longer answer is refused rather than read.
inline constexpr std::uint64_t k_max_pointer_bytes = 65536;
// An unforced check waits this long after the last decision and after the last attempt.
inline constexpr std::uint64_t k_check_interval_seconds = 21600;
inline constexpr std::uint64_t k_retry_interval_seconds = 600;

// Unix seconds; injected so that the due rule is tested without waiting.
using Clock = std::function<std::uint64_t()>;
// The system clock in whole Unix seconds, 0 before the epoch.
std::uint64_t system_now();

enum class Force { No, Yes };

// May an unforced check run now: 6 hours after the last decision and 10 minutes after the
// last attempt, a time in the future counting as no time ago.
bool check_due(OtaContext& context, std::uint64_t now);

struct CheckOutcome {
    enum class Kind { Skip, Install, ReturnToEmbedded };
    Kind kind = Kind::Skip;
    // The skip's reason; empty otherwise.
    std::string message;
    PointerBundle bundle;
    // The pointer named a rollback: the active version is blacklisted once the bundle is in.
    bool rollback = false;
};

// The decision of a verified, valid pointer against the state; judges values only.
CheckOutcome decide(const State& state, const Pointer& pointer, std::string_view embedded_version,
        std::string_view embedded_created_at, std::string_view app_version);

// One update check. Success carries the status message, failure the error message; both are
// meant for the log and for the web client as they stand.
[[nodiscard]] Result<std::string> run_update_check(OtaContext& context, Force force, const Clock& clock = system_now);

}
