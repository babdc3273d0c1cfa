/*
 * Connects the self-update task to the shell. The plugin's setup reads the "updater" settings once
 * into a shared PluginState. `services_of` builds the callbacks the task uses: building an update
 * client from those settings, asking the user, opening a URL, restarting, logging and waiting.
 * `start_self_update_task` runs the task on the shell's runtime with these services.
 */
#include "self_update.h"

#include "check_cycle.h"
#include "log/logger.h"
#include "plugins/dialog/dialog.h"
#include "plugins/opener/opener.h"

#include <exception>

namespace quorvel::updater {

namespace {

// Empty in every build but the test variants, which trust their own certificate authority
// besides the system store.
constexpr char const* k_extra_ca_file = QUORVEL_UPDATER_TEST_CA_FILE;

// The plugin's settings as read at registration. A setting of the wrong shape is kept as an
// error so that each check cycle reports it, rather than failing the program's start.
struct PluginState {
    // Holds either the settings or the error text that came from reading them.
    Result<UpdaterSettings> settings;
};

// Null settings give the default settings, and a missing key keeps its default. The first value of
// the wrong type stops reading and returns an error.
Result<UpdaterSettings> read_settings(shell::Json const& json) {
    UpdaterSettings settings;
    if (json.is_null())
        return settings;
    if (!json.is_object())
        return std::unexpected(std::string("updater settings must be an object"));
    if (auto endpoints = json.find("endpoints"); endpoints != json.end()) {
        if (!endpoints->is_array())
            return std::unexpected(std::string("updater setting \"endpoints\" must be a list of URLs"));
        for (auto const& endpoint : *endpoints) {
            if (!endpoint.is_string())
                return std::unexpected(std::string("updater setting \"endpoints\" must be a list of URLs"));
            settings.endpoints.push_back(endpoint.get<std::string>());
        }
    }
    if (auto pubkey = json.find("pubkey"); pubkey != json.end()) {
        if (!pubkey->is_string())
            return std::unexpected(std::string("updater setting \"pubkey\" must be a string"));
        settings.pubkey = pubkey->get<std::string>();
    }
    return settings;
}

// Each callback captures its own copy of the handle, so the services stay usable after the
// caller's handle is gone.
SelfUpdateServices services_of(shell::AppHandle const& app) {
    return {
            .build_updater = [app]() -> Result<std::unique_ptr<Updater>> {
                // The state exists only if the plugin's setup stored it, which requires `plugin()`
                // to be registered.
                auto state = app.state<PluginState>();
                if (!state)
                    return std::unexpected(std::string("the updater plugin is not registered"));
                // A settings error stored at setup is returned again each time an updater is
                // built.
                if (!state->settings)
                    return std::unexpected(state->settings.error());
                std::optional<std::string> extra_ca;
                // Tests the first character, so an empty path passes no extra certificate
                // authority to the fetcher.
                if (*k_extra_ca_file)
                    extra_ca = k_extra_ca_file;
                // A failure to build the client is returned as this callback's error.
                auto client = TRY(UpdateClient::build(
                        *state->settings, app.package().version, make_update_fetcher(extra_ca), process_environment()));
                return std::unique_ptr<Updater>(std::move(client));
            },
            .env = process_environment(),
            .ask = [app](PromptTexts const& texts) -> Result<bool> {
                // The dialog waits for the user on a blocking worker so that no task worker is
                // held; a worker that fails counts as a declined prompt.
                try {
                    // `get()` blocks the calling task until the user answers. An exception from
                    // the worker is turned into an error result.
                    return app.runtime()
                            .spawn_blocking([app, texts] {
                                return shell::dialog::ask(app,
                                        {.title = texts.title,
                                                .message = texts.message,
                                                .accept_label = texts.accept,
                                                .decline_label = texts.decline,
                                                .kind = shell::dialog::Kind::Info});
                            })
                            .get();
                } catch (std::exception const& error) {
                    return std::unexpected(std::string(error.what()));
                }
            },
            .open_url = [](std::string const& url) { return shell::opener::open_url(url); },
            .restart = [app] { app.restart(); },
            .log = [](LogLevel level, std::string const& text) { log::write(level, k_log_target, text); },
            .wait = [app](std::chrono::seconds duration) { return app.runtime().sleep(duration); },
    };
}

}

shell::Plugin plugin() {
    shell::Plugin plugin;
    plugin.name = "updater";
    plugin.setup = [](shell::AppHandle& app) -> Result<void> {
        // The settings are read once here. Later changes to the configuration are not seen by the
        // task.
        app.manage(std::make_shared<PluginState>(PluginState{read_settings(app.plugin_settings("updater"))}));
        return {};
    };
    return plugin;
}

void start_self_update_task(shell::AppHandle app) {
    auto& runtime = app.runtime();
    // The handle is moved into the task, which builds its services and runs inside the runtime.
    runtime.spawn([app = std::move(app)] { run_self_update_task(services_of(app)); });
}

}
