#include "ota_plugin/plugin.h"

#include "log/logger.h"
#include "ota/formats/feed.h"
#include "ota/log/log.h"
#include "ota/log/log_targets.h"
#include "ota/startup/health.h"
#include "ota/startup/start_decision.h"
#include "ota/update/update_check.h"

#include <chrono>
#include <utility>

namespace quorvel::ota {

namespace {

// The first check waits until the window and the web client are up.
constexpr std::chrono::seconds k_first_check_delay{5};
constexpr std::chrono::seconds k_check_period{3600};
constexpr std::chrono::seconds k_logging_grace{60};
constexpr std::chrono::milliseconds k_logging_poll{100};

void log_failed_check(const Result<std::string>& result) {
    if (!result)
        log(LogLevel::Warn, k_ota_log_target, "OTA check failed: " + result.error());
}

// The periodic check on the shell's runtime; runs never overlap, and the period counts from the
// end of the previous run.
void start_background_checks(shell::Runtime& runtime, std::shared_ptr<OtaContext> context) {
    auto first = std::make_shared<bool>(true);
    runtime.run_every(k_first_check_delay, k_check_period, [&runtime, context, first] {
        auto force = Force::No;
        if (std::exchange(*first, false)) {
            // The notes are logged again so that they reach the log; on a slow start the window
            // (and with it logging) may not be up after the first delay, so wait for it a little
            // longer.
            for (auto waited = std::chrono::milliseconds(0); !quorvel::log::installed() && waited < k_logging_grace;
                    waited += k_logging_poll) {
                if (!runtime.sleep(k_logging_poll))
                    return;
            }
            for (auto& line : context->notes.take())
                log(LogLevel::Info, k_ota_log_target, line);
            // Every start checks once, whatever lastCheck says, unless something checked already.
            if (context->last_attempt.load() == 0)
                force = Force::Yes;
        }
        if (context->ota_dir.get())
            log_failed_check(run_update_check(*context, force));
    });
}

void check_when_due(shell::Runtime& runtime, const std::shared_ptr<OtaContext>& context) {
    if (!context->enabled || !context->ota_dir.get() || !check_due(*context, system_now()))
        return;
    runtime.spawn_blocking([context] { log_failed_check(run_update_check(*context, Force::No)); });
}

// Command handlers use the context the shell manages, which is the one set-up registered.
std::shared_ptr<OtaContext> managed(shell::AppHandle& app, const std::shared_ptr<OtaContext>& fallback) {
    auto context = app.state<OtaContext>();
    return context ? context : fallback;
}

}

shell::Json status_answer(OtaContext& context) {
    std::lock_guard lock(context.state_mutex);
    auto const* decision = context.start_decision.get();
    auto const* served = decision && !decision->is_embedded() ? decision->served.get() : nullptr;
    auto const& state = context.state;

    shell::Json pending = nullptr;
    if (state.pending)
        pending =
                state.pending->kind == Pending::Kind::Bundle ? state.pending->bundle.version : context.embedded_version;
    shell::Json last_check = nullptr;
    if (state.last_check != 0)
        last_check = state.last_check;

    shell::Json answer = shell::Json::object();
    answer["nativeApiLevel"] = k_app_native_api_level;
    answer["appVersion"] = context.app_version;
    answer["channel"] = std::string(k_channel);
    answer["enabled"] = context.enabled;
    answer["bundleVersion"] = served ? served->version : context.embedded_version;
    answer["createdAt"] = served ? served->created_at : context.embedded_created_at;
    answer["ota"] = served != nullptr;
    answer["embeddedVersion"] = context.embedded_version;
    answer["pending"] = std::move(pending);
    answer["lastCheck"] = std::move(last_check);
    return answer;
}

shell::Plugin plugin(std::shared_ptr<OtaContext> context) {
    shell::Plugin plugin;
    plugin.name = "quorvel";

    plugin.setup = [context](shell::AppHandle& app) -> Result<void> {
        std::optional<std::filesystem::path> app_data_dir;
        if (auto dir = app.app_data_dir())
            app_data_dir = std::move(*dir);
        else
            log(LogLevel::Error, k_plugin_log_target, "OTA: no app data directory: " + dir.error());
        ensure_start_decision(*context, app_data_dir);
        if (!app.state<OtaContext>())
            app.manage(context);
        if (context->enabled)
            start_background_checks(app.runtime(), context);
        return {};
    };

    plugin.on_app_event = [context](shell::AppHandle& app, const shell::AppEvent& event) {
        bool const wakes = event.kind == shell::AppEvent::Kind::Resumed ||
                (event.kind == shell::AppEvent::Kind::WindowFocus && event.focused);
        if (wakes)
            check_when_due(app.runtime(), context);
    };

    plugin.on_page_load = [context](shell::AppHandle& app, const shell::PageLoadEvent& event) {
        if (event.kind != shell::PageLoadEvent::Kind::Finished)
            return;
        page_finished_loading(
                context, [&runtime = app.runtime()](std::chrono::milliseconds delay, std::function<void()> job) {
                    runtime.run_after(delay, std::move(job));
                });
    };

    plugin.commands.push_back(shell::Command{
            "ota_status",
            [context](shell::AppHandle& app, const shell::Invocation&) -> Result<shell::Json> {
                return status_answer(*managed(app, context));
            },
            shell::Runs::OnWindowThread,
    });
    plugin.commands.push_back(shell::Command{
            "bundle_ready",
            [context](shell::AppHandle& app, const shell::Invocation&) -> Result<shell::Json> {
                confirm_ready(*managed(app, context));
                return nullptr;
            },
            shell::Runs::OnWindowThread,
    });
    // The check may download a whole bundle, so it runs on the blocking pool and the window
    // thread stays free; the answer reaches the page when it ends.
    plugin.commands.push_back(shell::Command{
            "ota_check",
            [context](shell::AppHandle& app, const shell::Invocation&) -> Result<shell::Json> {
                auto result = run_update_check(*managed(app, context), Force::Yes);
                if (!result)
                    return std::unexpected(result.error());
                return shell::Json(*result);
            },
            shell::Runs::OnBlockingPool,
    });
    return plugin;
}

}
