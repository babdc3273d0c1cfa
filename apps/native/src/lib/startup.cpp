/*
 * Drives start-up in fixed steps. It builds the application context on a helper thread and reads
 * the embedded bundle's marker. It then creates one OTA context that the OTA asset source and the
 * OTA plugin share. Finally it registers the plugins, then runs the application. Any failure along
 * the way goes through fatal, which prints and exits, so run returns 0 only after a clean run.
 * setup_hook is handed to the builder and registers the deep-link schemes, the self-update task
 * and logging.
 */
#include "startup.h"

#include "app/app.h"
#include "build_config.h"
#include "context.h"
#include "log/logger.h"
#include "ota/log/log.h"
#include "ota_plugin/asset_source.h"
#include "ota_plugin/plugin.h"
#include "paths/paths.h"
#include "plugins/deep_link/deep_link.h"
#include "plugins/dialog/dialog.h"
#include "plugins/log/log_plugin.h"
#include "plugins/opener/opener.h"
#include "plugins/store/store.h"
#include "self_update.h"
#include "text/utf8.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <glib.h>
#include <pthread.h>

namespace quorvel {

namespace {

// This job is shared with the helper thread. The thread writes it, and run reads it only after
// pthread_join. On success context is set; on any exception context stays empty and failure holds
// the message.
struct ContextJob {
    const shell::EmbeddedBundle* bundle;
    std::optional<shell::Context> context;
    std::string failure;
};

// Every exception is caught here because one escaping a thread's entry function would terminate
// the process. Catching it lets run report the message instead.
void* build_context(void* raw) {
    auto* job = static_cast<ContextJob*>(raw);
    try {
        // A failed Result is turned into an exception so both kinds of failure reach the same
        // catch.
        auto embedded = shell::EmbeddedAssetProvider::create(*job->bundle);
        if (!embedded)
            throw std::runtime_error(embedded.error());
        job->context = application_context(std::move(*embedded));
    } catch (const std::exception& error) {
        job->failure = error.what();
    } catch (...) {
        job->failure = "unknown error";
    }
    return nullptr;
}

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(1);
}

// TRY returns early if the log directory cannot be found. Otherwise the file is "<log
// dir>/Quorvel.log".
Result<log::Settings> logging_settings() {
    log::Settings settings;
    settings.max_level = log::Level::Info;
    settings.to_stdout = true;
    settings.file = TRY(paths::log_dir(k_identifier)) / (std::string(k_product_name) + ".log");
    return settings;
}

// The steps run in this order. The first failure is returned to the caller, and the steps after it
// do not run.
Result<void> setup_hook(shell::AppHandle& app) {
    TRY_VOID(shell::deep_link::register_desktop_schemes(app));
    updater::start_self_update_task(app);
    auto settings = TRY(logging_settings());
    TRY_VOID(app.register_plugin(shell::log_plugin::plugin(settings)));
    return {};
}

}

std::string decode_marker(std::string_view bytes) {
    return text::to_valid_utf8(bytes);
}

// If the marker file is missing, nullopt is passed on. The tests show the result is then a
// fallback version ending in "+embedded" with an empty createdAt.
ota::BundleMeta embedded_meta(shell::AssetProvider& embedded) {
    std::optional<std::string> marker;
    if (auto bytes = embedded.get("quorvel-bundle.json"))
        marker = decode_marker(bytes->view());
    return ota::embedded_bundle_meta(marker, k_product_version);
}

int run(const shell::EmbeddedBundle& bundle, std::vector<std::string> arguments,
        std::vector<shell::Plugin> extra_plugins) {
    // 1. The context is built on a named helper thread with an 8 MiB stack, then joined.
    ContextJob job{&bundle, std::nullopt, {}};
    // 8388608 bytes is 8 × 1024 × 1024, the 8 MiB named in the fatal message.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_t thread{};
    if (pthread_attr_setstacksize(&attributes, k_context_thread_stack_bytes) != 0 ||
            pthread_create(&thread, &attributes, build_context, &job) != 0)
        fatal("unable to create thread with 8MiB stack");
    pthread_attr_destroy(&attributes);
    // The name is set after creation, so the thread may already be running unnamed for a moment.
    pthread_setname_np(thread, "quorvel-context");
    // The join must come before job is read. job lives on this stack, so it must also outlive the
    // thread.
    pthread_join(thread, nullptr);
    if (!job.context)
        fatal("the generated context panicked during creation: " + job.failure);
    auto context = std::move(*job.context);

    // 2-4. The embedded bundle marker gives the embedded version and createdAt.
    auto meta = embedded_meta(*context.assets);

    // 5. The OTA context with its start values.
    auto origins = configured_origins();
    // This is a shared pointer because both the asset source and the OTA plugin below hold the
    // same context.
    auto ota_context = std::make_shared<ota::OtaContext>(ota::OtaContextInit{
            meta.bundle_version,
            meta.created_at,
            std::string(k_product_version),
            ota_update_url(origins),
            std::string(build_config::OTA_PUBLIC_KEY),
            true,
    });
    // This sends the OTA module's log lines to the program's logger.
    ota::set_log_sink([](LogLevel level, std::string_view target, std::string_view message) {
        log::write(level, target, message);
    });

    // 6. The OTA asset source in front of the embedded assets.
    context.assets = std::make_shared<ota::OtaAssetSource>(context.assets, ota_context);

    // 7-8. Plugins in their fixed order, then the set-up hook.
    shell::Builder builder(std::move(context));
    builder.arguments(std::move(arguments))
            .plugin(updater::plugin())
            .plugin(shell::dialog::plugin())
            .plugin(shell::opener::plugin())
            .plugin(shell::store::plugin())
            .plugin(shell::deep_link::plugin())
            .plugin(ota::plugin(ota_context))
            .setup(setup_hook);
    // Extra plugins are registered after all of the program's own plugins and the setup hook.
    for (auto& plugin : extra_plugins)
        builder.plugin(std::move(plugin));

    // 9. Build and run until the main window is closed.
    auto app = builder.build();
    if (!app)
        fatal("error while running Quorvel: " + app.error());
    // run blocks until the main window is closed. A failed build or run exits through fatal, so
    // this never returns an error status.
    if (auto ran = app->run(); !ran)
        fatal(ran.error());
    return 0;
}

}
