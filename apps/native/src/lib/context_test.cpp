/*
 * Pins the configuration that context.cpp produces. It checks the exact policy header text, the
 * WebSocket scheme mapping and the update URLs with their plugin settings. It also checks which
 * commands the grant lets a main-window page call, and that every granted command of the shell's
 * built-in plugins has a handler. Each test builds a fresh configuration from a fixed set of
 * origins.
 */
#include "context.h"

#include "builtins/builtins.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace quorvel;

// The five fields follow Origins' order: content, api, api_2, analytics_ingest, analytics_assets.
Origins production() {
    return {"https://cdn.quorvel.app", "https://api.quorvel.app", "https://api2.quorvel.app",
            "https://eu.i.posthog.quorvel.app", "https://eu-assets.i.posthog.quorvel.app"};
}

// The expected text shows api_2 listed before api, as security_policy adds them. The page's two
// hashes are appended after the script-src sources and go nowhere else.
TEST(Configuration, SecurityPolicyText) {
    std::vector<std::string> page{"'sha256-js1'", "'sha256-inline1'"};
    EXPECT_EQ(security_policy(production()).header_value(page),
            "base-uri 'self'; "
            "connect-src 'self' ipc: http://ipc.localhost https://api2.quorvel.app https://api.quorvel.app "
            "wss://api2.quorvel.app wss://api.quorvel.app https://eu.i.posthog.quorvel.app "
            "https://eu-assets.i.posthog.quorvel.app; "
            "default-src 'self'; font-src 'self' data:; form-action 'self'; img-src 'self' data: blob: https:; "
            "object-src 'none'; "
            "script-src 'self' 'wasm-unsafe-eval' https://eu-assets.i.posthog.quorvel.app 'sha256-js1' "
            "'sha256-inline1'; "
            "style-src 'self' 'unsafe-inline'");
}

TEST(Configuration, WebSocketOrigins) {
    EXPECT_EQ(websocket_origin("https://api.quorvel.app"), "wss://api.quorvel.app");
    EXPECT_EQ(websocket_origin("http://127.0.0.1:8787"), "ws://127.0.0.1:8787");
}

TEST(Configuration, UpdateLocations) {
    EXPECT_EQ(ota_update_url(production()),
            "https://cdn.quorvel.app/quorvel-production-catalog/ota/production/latest.json");
    EXPECT_EQ(native_update_feed_url(production()),
            "https://cdn.quorvel.app/quorvel-production-catalog/downloads/linux/update.json");
    auto settings = plugin_settings(production());
    EXPECT_EQ(settings["updater"]["endpoints"], shell::Json({native_update_feed_url(production())}));
    EXPECT_EQ(settings["deep-link"]["desktop"]["schemes"], shell::Json({"quorvel"}));
}

TEST(Configuration, GrantedCommands) {
    auto granted = granted_commands();
    // Every check below uses this one caller. Its label "main" matches the grant.
    shell::Caller const page{true, "main"};
    // An empty argument object, so only the command name decides these checks.
    auto const none = shell::Json::object();
    for (auto allowed : {"plugin:quorvel|ota_status", "plugin:quorvel|bundle_ready", "plugin:quorvel|ota_check",
                 "plugin:store|load", "plugin:store|save", "plugin:deep-link|get_current", "plugin:log|log",
                 "plugin:event|listen", "plugin:resources|close", "plugin:window|title",
                 "plugin:window|internal_toggle_maximize", "plugin:webview|internal_toggle_devtools"})
        EXPECT_TRUE(granted.check(page, allowed, none)) << allowed;
    // Nothing that moves, resizes, shows, hides, closes or creates a window, and nothing of the
    // native-only plugins or the OTA plugin's other permissions.
    for (auto refused : {"plugin:dialog|message", "plugin:dialog|ask", "plugin:updater|check",
                 "plugin:updater|download_and_install", "plugin:window|close", "plugin:window|set_size",
                 "plugin:window|hide", "plugin:window|create", "plugin:webview|create_webview_window",
                 "plugin:quorvel|ota_reset", "plugin:fs|read_file", "plugin:shell|execute"})
        EXPECT_FALSE(granted.check(page, refused, none)) << refused;
    // The argument patterns are checked against the "url" value. A mailto: address matches
    // "mailto:*", but file: and javascript: match no pattern.
    EXPECT_TRUE(granted.check(page, "plugin:opener|open_url", {{"url", "mailto:help@quorvel.app"}}));
    EXPECT_FALSE(granted.check(page, "plugin:opener|open_url", {{"url", "file:///home"}}));
    EXPECT_FALSE(granted.check(page, "plugin:opener|open_url", {{"url", "javascript:alert(1)"}}));
}

// A granted command of the shell's own plugins that has no handler would answer "not found"
// to a page that is allowed to call it.
TEST(Configuration, EveryGrantedBuiltInCommandHasAHandler) {
    // This collects every handled name in the same "plugin:<name>|<command>" form the grant uses.
    std::set<std::string> handled;
    for (auto const& plugin : shell::builtins::plugins())
        for (auto const& command : plugin.commands)
            handled.insert("plugin:" + plugin.name + "|" + command.name);
    // Only these eight plugins are checked. Grants for the other plugins are skipped by the loop.
    const std::set<std::string> built_in{"app", "path", "resources", "image", "menu", "tray", "webview", "window"};
    int checked = 0;
    auto const granted = granted_commands();
    for (auto const& name : granted.commands()) {
        // Every granted name must parse. ASSERT stops the test at the first name that does not.
        auto parts = shell::parse_bridge_name(name);
        ASSERT_TRUE(parts) << name;
        if (!built_in.contains(parts->plugin))
            continue;
        ++checked;
        EXPECT_TRUE(handled.contains(name)) << name << " is granted but has no handler";
    }
    // The grant names 88 commands of the eight checked plugins (8+8+1+5+22+12+4+28). Removing
    // eight or more of them fails this bound.
    EXPECT_GT(checked, 80); // the loop above must not pass by checking nothing
}

TEST(Configuration, MainWindow) {
    // nullptr assets are enough here, because only the window, icon and identifier are inspected.
    auto context = application_context(nullptr);
    ASSERT_EQ(context.windows.size(), 1u);
    auto const& main = context.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.title, "Quorvel");
    EXPECT_EQ(main.width, 1280);
    EXPECT_EQ(main.height, 840);
    EXPECT_EQ(main.min_width, 380);
    EXPECT_EQ(main.min_height, 640);
    EXPECT_TRUE(main.media.camera);
    EXPECT_FALSE(main.media.microphone);
    // 32 × 32 pixels × 4 bytes of RGBA = 4096.
    EXPECT_EQ(context.icon.rgba.size(), 4096u);
    EXPECT_EQ(context.identifier, "dev.tallowin.quorvel");
}

}
