/*
 * Runs one OTA update check and records its result in the shared state. `run_update_check` first
 * passes several gates: OTA enabled, a data directory, a non-blocking check lock and, unless
 * forced, the due rule. It then fetches latest.json, verifies its signature, parses and validates
 * the pointer, and lets `decide` judge it against the bundle that would run at the next start.
 * Every read or write of `context.state` happens under `state_mutex`, and changes are saved with
 * `write_state`. Any failure returns before `last_check` and `last_issued_at` move; only
 * `last_attempt` has changed by then.
 */
#include "ota/update/update_check.h"

#include "http/http_client.h"
#include "ota/formats/feed.h"
#include "ota/formats/signature.h"
#include "ota/log/log.h"
#include "ota/log/log_targets.h"
#include "ota/state/state.h"
#include "ota/update/install.h"
#include "ota/update/url.h"
#include "text/utf8.h"

#include <chrono>
#include <mutex>

namespace quorvel::ota {

namespace {

// Returns 0 when `then` lies in the future, so a clock set back counts as no time elapsed and the
// unsigned subtraction cannot wrap.
std::uint64_t seconds_since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

// The bundle that would run at the next start, as far as the state says.
struct Reference {
    std::string version;
    std::string created_at;
};

// A pending entry wins over the active slot. A pending return to the embedded bundle, or no
// pending and no active slot, makes the embedded bundle the reference.
Reference reference_bundle(
        const State& state, std::string_view embedded_version, std::string_view embedded_created_at) {
    Reference const embedded{std::string(embedded_version), std::string(embedded_created_at)};
    if (state.pending) {
        if (state.pending->kind == Pending::Kind::Bundle)
            return {state.pending->bundle.version, state.pending->bundle.created_at};
        return embedded;
    }
    if (state.active)
        return {state.active->version, state.active->created_at};
    return embedded;
}

CheckOutcome skip(std::string message) {
    return CheckOutcome{
            .kind = CheckOutcome::Kind::Skip, .message = std::move(message), .bundle = {}, .rollback = false};
}

CheckOutcome return_to_embedded() {
    return CheckOutcome{.kind = CheckOutcome::Kind::ReturnToEmbedded, .message = {}, .bundle = {}, .rollback = false};
}

// The no-cache header asks any cache for a fresh copy. A body over `k_max_pointer_bytes` and any
// status of 400 or above fail inside the agent. Bytes that are not UTF-8 are refused before any
// parsing.
[[nodiscard]] Result<std::string> fetch_pointer_text(http::Fetcher& agent, const std::string& url) {
    auto response = agent.get(http::Request{.url = url,
            .headers = {{"Cache-Control", "no-cache"}},
            .body_limit = k_max_pointer_bytes,
            .status_policy = http::StatusPolicy::ErrorAtOrAbove400,
            .over_limit_error = {}});
    if (!response)
        return std::unexpected("GET " + url + ": " + response.error());
    if (!text::is_valid_utf8(response->body))
        return std::unexpected("GET " + url + ": response body is not valid UTF-8");
    return std::move(response->body);
}

// The transport check runs before any request, and the signature over `signed_text` is verified
// before that text is parsed as a pointer. Each error is prefixed with the stage that failed.
[[nodiscard]] Result<Pointer> fetch_pointer(OtaContext& context, http::Fetcher& agent) {
    TRY_VOID(check_transport(context.update_url));
    auto const text = TRY(fetch_pointer_text(agent, context.update_url));
    auto envelope = parse_envelope(text);
    if (!envelope)
        return std::unexpected("latest.json is not an envelope: " + envelope.error());
    TRY_VOID(verify_signature(envelope->signed_text, envelope->signature, context.public_key));
    auto pointer = parse_pointer(envelope->signed_text);
    if (!pointer)
        return std::unexpected("latest.json pointer is invalid: " + pointer.error());
    TRY_VOID(validate_pointer(*pointer));
    return std::move(*pointer);
}

// Installs the announced bundle unless its directory already holds it, then makes it pending.
[[nodiscard]] Result<std::string> install(
        OtaContext& context, http::Fetcher& agent, const std::filesystem::path& ota_dir, const CheckOutcome& outcome) {
    auto const& bundle = outcome.bundle;
    // When the bundle is already present, for example a rollback to a previous bundle still on
    // disk, nothing is downloaded.
    if (!already_installed(ota_dir, bundle, context.public_key)) {
        auto installed = install_bundle(agent, ota_dir, context.update_url, bundle, context.public_key);
        if (!installed)
            return std::unexpected(std::move(installed.error()));
    }

    // The state lock is taken only after the download, so network work never blocks other readers
    // of the state.
    std::lock_guard lock(context.state_mutex);
    auto& state = context.state;
    // The active slot is read again here: a confirmation may have changed it since deciding.
    if (outcome.rollback && state.active && state.active->version != bundle.bundle_version)
        blacklist_add(state, state.active->version);
    // The new pending slot starts unconfirmed with zero boots.
    state.pending = Pending::of(
            Slot{.version = bundle.bundle_version, .created_at = bundle.created_at, .confirmed = false, .boots = 0});
    write_state(ota_dir, state);
    return "bundle " + bundle.bundle_version + " runs from the next start";
}

}

std::uint64_t system_now() {
    auto const seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count();
    // A negative count, meaning a time before the epoch, becomes 0.
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

bool check_due(OtaContext& context, std::uint64_t now) {
    // `last_check` is read under the mutex, while `last_attempt` is an atomic read without it.
    // With `now` at 1,800,000,000 and `last_check` at `now` - 21599, only 21599 seconds have
    // passed, so the check is not due.
    std::uint64_t last_check = 0;
    {
        std::lock_guard lock(context.state_mutex);
        last_check = context.state.last_check;
    }
    return seconds_since(now, last_check) >= k_check_interval_seconds &&
            seconds_since(now, context.last_attempt.load()) >= k_retry_interval_seconds;
}

CheckOutcome decide(const State& state, const Pointer& pointer, std::string_view embedded_version,
        std::string_view embedded_created_at, std::string_view app_version) {
    // An equal `issued_at` passes, so the same pointer is judged again.
    if (state.last_issued_at && pointer.issued_at < *state.last_issued_at)
        return skip("latest.json is older than one already seen");
    auto const reference = reference_bundle(state, embedded_version, embedded_created_at);
    // A disabled pointer skips when the embedded bundle already runs next; otherwise it orders a
    // return to it.
    if (pointer.disabled) {
        if (reference.version == embedded_version)
            return skip("OTA disabled");
        return return_to_embedded();
    }
    // `decide` expects a validated pointer, and a pointer that is not disabled names a bundle; the
    // tests show a pointer without one is refused earlier.
    auto const& bundle = *pointer.bundle;
    if (bundle.bundle_version == reference.version)
        return skip("up to date");
    // `created_at` values are compared as text. A bundle no newer than the embedded one is never
    // installed. If the pointer names a rollback and an installed bundle is the reference, the
    // device returns to the embedded bundle instead.
    if (bundle.bundle_version == embedded_version || !(std::string_view(bundle.created_at) > embedded_created_at)) {
        if (pointer.rollback_to && reference.version != embedded_version)
            return return_to_embedded();
        return skip("embedded bundle is as new");
    }
    // The blacklist is checked before the rollback exemption, so a rollback cannot reinstall a
    // bundle that failed.
    if (blacklist_contains(state, bundle.bundle_version))
        return skip("bundle failed on this device before");
    if (auto compatible = check_native_compatibility(bundle, k_app_native_api_level, app_version); !compatible)
        return skip(compatible.error());
    // A rollback skips the newness test. With active 3.0.0 created 2026-03-01, a rollback to 2.0.0
    // created 2026-02-01 installs.
    if (!pointer.rollback_to && !(bundle.created_at > reference.created_at))
        return skip("not newer than the current bundle");
    return CheckOutcome{.kind = CheckOutcome::Kind::Install,
            .message = {},
            .bundle = bundle,
            .rollback = pointer.rollback_to.has_value()};
}

Result<std::string> run_update_check(OtaContext& context, Force force, const Clock& clock) {
    if (!context.enabled)
        return "OTA is off in this build";
    auto const* ota_dir_cell = context.ota_dir.get();
    if (!ota_dir_cell)
        return std::unexpected("OTA has no data directory");
    auto const& ota_dir = *ota_dir_cell;
    // `try_to_lock` makes a concurrent call return at once instead of waiting for the running
    // check.
    std::unique_lock check_lock(context.check_lock, std::try_to_lock);
    if (!check_lock.owns_lock())
        return "a check is already running";
    auto const now = clock();
    if (force == Force::No && !check_due(context, now))
        return "checked recently";
    // The attempt is recorded before any network work, so even a failed check holds back unforced
    // checks for the retry interval.
    context.last_attempt.exchange(now);

    // One agent per check, so that the archive request may reuse the pointer's connection.
    http::Client agent(agent_options(context.app_version));
    auto const pointer = TRY(fetch_pointer(context, agent));

    CheckOutcome outcome;
    {
        // `decide` reads the live state under the lock. `install` rereads the active slot later,
        // because the state may change in between.
        std::lock_guard lock(context.state_mutex);
        outcome = decide(
                context.state, pointer, context.embedded_version, context.embedded_created_at, context.app_version);
    }

    std::string message;
    switch (outcome.kind) {
    case CheckOutcome::Kind::Skip:
        message = outcome.message;
        break;
    case CheckOutcome::Kind::Install:
        // An install error returns here, before `last_check` is recorded.
        message = TRY(install(context, agent, ota_dir, outcome));
        break;
    case CheckOutcome::Kind::ReturnToEmbedded: {
        std::lock_guard lock(context.state_mutex);
        context.state.pending = Pending::embedded();
        write_state(ota_dir, context.state);
        message = "the embedded bundle " + context.embedded_version + " runs from the next start";
        break;
    }
    }

    {
        std::lock_guard lock(context.state_mutex);
        context.state.last_check = now;
        // `last_issued_at` only moves forward.
        if (!context.state.last_issued_at || *context.state.last_issued_at < pointer.issued_at)
            context.state.last_issued_at = pointer.issued_at;
        // The state is saved after every successful check, including a skip.
        write_state(ota_dir, context.state);
    }
    log(LogLevel::Info, k_ota_log_target, "OTA check: " + message);
    return message;
}

}
