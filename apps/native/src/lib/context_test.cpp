#include "context.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvel;

Origins production()
{
    return { "https://cdn.quorvel.app", "https://api.quorvel.app", "https://api2.quorvel.app",
             "https://eu.i.posthog.quorvel.app", "https://eu-assets.i.posthog.quorvel.app" };
}

TEST(Configuration, SecurityPolicyText)
{
    std::vector<std::string> page { "'sha256-js1'", "'sha256-inline1'" };
    EXPECT_EQ(security_policy(production()).header_value(page),
              "base-uri 'self'; "
              "connect-src 'self' ipc: http://ipc.localhost https://api2.quorvel.app https://api.quorvel.app "
              "wss://api2.quorvel.app wss://api.quorvel.app https://eu.i.posthog.quorvel.app "
              "https://eu-assets.i.posthog.quorvel.app; "
              "default-src 'self'; font-src 'self' data:; form-action 'self'; img-src 'self' data: blob: https:; "
              "object-src 'none'; "
              "script-src 'self' 'wasm-unsafe-eval' https://eu-assets.i.posthog.quorvel.app 'sha256-js1' 'sha256-inline1'; "
              "style-src 'self' 'unsafe-inline'");
}

TEST(Configuration, WebSocketOrigins)
{
    EXPECT_EQ(websocket_origin("https://api.quorvel.app"), "wss://api.quorvel.app");
    EXPECT_EQ(websocket_origin("http://127.0.0.1:8787"), "ws://127.0.0.1:8787");
}

TEST(Configuration, UpdateLocations)
{
    EXPECT_EQ(ota_update_url(production()), "https://cdn.quorvel.app/quorvel-production-catalog/ota/production/latest.json");
    EXPECT_EQ(native_update_feed_url(production()), "https://cdn.quorvel.app/quorvel-production-catalog/downloads/linux/update.json");
    auto settings = plugin_settings(production());
    EXPECT_EQ(settings["updater"]["endpoints"], shell::Json({ native_update_feed_url(production()) }));
    EXPECT_EQ(settings["deep-link"]["desktop"]["schemes"], shell::Json({ "quorvel" }));
}

TEST(Configuration, GrantedCommands)
{
    auto granted = granted_commands();
    shell::Caller const page { true, "main" };
    auto const none = shell::Json::object();
    for (auto allowed : { "plugin:quorvel|ota_status", "plugin:quorvel|bundle_ready", "plugin:quorvel|ota_check",
                          "plugin:store|load", "plugin:store|save", "plugin:deep-link|get_current", "plugin:log|log",
                          "plugin:event|listen", "plugin:resources|close", "plugin:window|title",
                          "plugin:window|internal_toggle_maximize", "plugin:webview|internal_toggle_devtools" })
        EXPECT_TRUE(granted.check(page, allowed, none)) << allowed;
    // Nothing that moves, resizes, shows, hides, closes or creates a window, and nothing of the
    // native-only plugins or the OTA plugin's other permissions.
    for (auto refused : { "plugin:dialog|message", "plugin:dialog|ask", "plugin:updater|check", "plugin:updater|download_and_install",
                          "plugin:window|close", "plugin:window|set_size", "plugin:window|hide", "plugin:window|create",
                          "plugin:webview|create_webview_window", "plugin:quorvel|ota_reset", "plugin:fs|read_file",
                          "plugin:shell|execute" })
        EXPECT_FALSE(granted.check(page, refused, none)) << refused;
    EXPECT_TRUE(granted.check(page, "plugin:opener|open_url", { { "url", "mailto:help@quorvel.app" } }));
    EXPECT_FALSE(granted.check(page, "plugin:opener|open_url", { { "url", "file:///home" } }));
    EXPECT_FALSE(granted.check(page, "plugin:opener|open_url", { { "url", "javascript:alert(1)" } }));
}

TEST(Configuration, MainWindow)
{
    auto context = application_context(nullptr);
    ASSERT_EQ(context.windows.size(), 1u);
    auto const& main = context.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.title, "Quorvel");
    EXPECT_EQ(main.width, 1280);
    EXPECT_EQ(main.height, 840);
    EXPECT_EQ(main.min_width, 380);
    EXPECT_EQ(main.min_height, 640);
    EXPECT_EQ(context.icon.rgba.size(), 4096u);
    EXPECT_EQ(context.identifier, "dev.tallowin.quorvel");
}

}
