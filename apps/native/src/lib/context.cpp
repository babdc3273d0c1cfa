/*
 * Builds the program's whole shell configuration from build-time values and fixed constants.
 * application_context is the entry point. It reads the origins once and passes them to the policy
 * and plugin-settings builders. It then adds the command grant, the main window, the icon and the
 * given asset provider. Every function returns a fresh value and none keeps state, so they can be
 * called in any order and more than once, as the tests do.
 */
#include "context.h"

#include "build_config.h"

// These two symbols bound the icon's pixel bytes. Only the distance between them is used, as the
// icon's length when the context is built.
extern "C" const unsigned char quorvel_window_icon_start[];
extern "C" const unsigned char quorvel_window_icon_end[];

namespace quorvel {

Origins configured_origins() {
    return {
            std::string(build_config::CONTENT_ORIGIN),
            std::string(build_config::API_ORIGIN),
            std::string(build_config::API_ORIGIN_2),
            std::string(build_config::ANALYTICS_INGEST_ORIGIN),
            std::string(build_config::ANALYTICS_ASSETS_ORIGIN),
    };
}

std::string websocket_origin(std::string_view origin) {
    if (origin.starts_with("https://"))
        return "wss://" + std::string(origin.substr(8));
    if (origin.starts_with("http://"))
        return "ws://" + std::string(origin.substr(7));
    return std::string(origin);
}

// Directives are added in alphabetical order, and header_value writes them in that same order,
// separated by "; ". The expected text in the tests shows this.
shell::ContentSecurityPolicy security_policy(const Origins& origins) {
    shell::ContentSecurityPolicy policy;
    policy.add("base-uri", {"'self'"});
    // The two command-bridge origins: the shell's IPC scheme and its local HTTP IPC origin.
    policy.add("connect-src",
            {"'self'", "ipc:", "http://ipc.localhost", origins.api_2, origins.api, websocket_origin(origins.api_2),
                    websocket_origin(origins.api), origins.analytics_ingest, origins.analytics_assets});
    policy.add("default-src", {"'self'"});
    policy.add("font-src", {"'self'", "data:"});
    policy.add("form-action", {"'self'"});
    policy.add("img-src", {"'self'", "data:", "blob:", "https:"});
    policy.add("object-src", {"'none'"});
    // 'wasm-unsafe-eval' lets pages compile WebAssembly without allowing eval. The per-page script
    // hashes are not listed here: header_value appends them after these sources.
    policy.add("script-src", {"'self'", "'wasm-unsafe-eval'", origins.analytics_assets});
    policy.add("style-src", {"'self'", "'unsafe-inline'"});
    return policy;
}

// The label "main" must match the window label set in application_context, or no page of the
// program's window would pass a check. Commands not listed under a plugin are refused.
shell::GrantedSet granted_commands() {
    shell::GrantedSet set("main");
    set.allow("quorvel", {"ota_status", "bundle_ready", "ota_check"});
    set.allow("store",
            {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset",
                    "save", "set", "values"});
    set.allow("opener", {"open_url", "reveal_item_in_dir"});
    // This limits open_url to URLs matching one of these patterns. A mailto: link passes, while
    // file: and javascript: URLs are refused, as the tests check.
    set.limit_argument("opener", "open_url", "url", {"mailto:*", "tel:*", "http://*", "https://*"});
    set.allow("deep-link", {"get_current"});
    set.allow("log", {"log"});
    set.allow("event", {"emit", "emit_to", "listen", "unlisten"});
    set.allow("app",
            {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
                    "version", "shell_version"});
    set.allow("path",
            {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"});
    set.allow("resources", {"close"});
    set.allow("image", {"from_bytes", "from_path", "new", "rgba", "size"});
    set.allow("menu",
            {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                    "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                    "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked",
                    "set_enabled", "set_icon", "set_text", "text"});
    set.allow("tray",
            {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                    "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                    "set_visible"});
    set.allow("webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
    set.allow("window",
            {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                    "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                    "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                    "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                    "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme",
                    "title"});
    return set;
}

// The URL is built as the content origin plus a fixed catalog path plus the channel. With the
// production channel it ends in "/ota/production/latest.json".
std::string ota_update_url(const Origins& origins) {
    return origins.content + "/quorvel-production-catalog/ota/" + std::string(k_ota_channel) + "/latest.json";
}

std::string native_update_feed_url(const Origins& origins) {
    return origins.content + "/quorvel-production-catalog/downloads/linux/update.json";
}

// The nested brace lists become JSON. {"endpoints", {url}} gives an array holding one string,
// which is what the tests compare against. The mobile deep-link entry is an array with one object.
shell::Json plugin_settings(const Origins& origins) {
    return {
            {"updater",
                    {{"endpoints", {native_update_feed_url(origins)}},
                            {"pubkey", std::string(build_config::UPDATER_PUBKEY)}}},
            {"deep-link",
                    {{"desktop", {{"schemes", {"quorvel"}}}},
                            {"mobile", shell::Json::array({{{"appLink", false}, {"scheme", {"quorvel"}}}})}}},
    };
}

// `assets` may be null: the tests build a context with nullptr just to inspect the window
// settings.
shell::Context application_context(std::shared_ptr<shell::AssetProvider> assets) {
    auto origins = configured_origins();
    shell::Context context;
    context.package = {std::string(k_product_name), std::string(k_product_version)};
    context.identifier = std::string(k_identifier);
    // The order is scheme, bridge object, then message handler.
    context.names = {std::string(k_scheme), std::string(k_bridge_object), std::string(k_message_handler)};
    shell::WindowConfig main;
    main.label = "main";
    main.create = true;
    main.url = "index.html";
    main.title = "Quorvel";
    main.width = 1280;
    main.height = 840;
    // The window cannot be resized below 380×640.
    main.min_width = 380;
    main.min_height = 640;
    main.center = true;
    main.resizable = true;
    main.file_drop_enabled = true;
    // The card and barcode scanners read the webcam; nothing needs the microphone.
    main.media = {.camera = true, .microphone = false};
    context.windows = {main};
    context.security_policy = security_policy(origins);
    context.plugin_settings = plugin_settings(origins);
    context.granted = granted_commands();
    // The icon is 32×32 RGBA, so the span must hold 32 × 32 × 4 = 4096 bytes. The tests check that
    // size.
    context.icon = {32, 32,
            std::span(reinterpret_cast<const std::byte*>(quorvel_window_icon_start),
                    static_cast<std::size_t>(quorvel_window_icon_end - quorvel_window_icon_start))};
    context.assets = std::move(assets);
    return context;
}

}
