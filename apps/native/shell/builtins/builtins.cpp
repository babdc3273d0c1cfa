#include "builtins/builtins.h"

#include "builtins/image.h"
#include "builtins/menu.h"
#include "builtins/tray.h"

#include "app/internal/app_inner.h"
#include "env/xdg.h"
#include "events/events.h"
#include "paths/paths.h"

#include <filesystem>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvel::shell::builtins {

namespace fs = std::filesystem;

namespace {

Result<std::string> string_arg(const Json& args, const char* key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_string())
        return std::unexpected(std::string(key) + ": expected a string");
    return found->get<std::string>();
}

Result<std::vector<std::string>> strings_arg(const Json& args, const char* key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_array())
        return std::unexpected(std::string(key) + ": expected a list of strings");
    std::vector<std::string> list;
    for (auto const& item : *found) {
        if (!item.is_string())
            return std::unexpected(std::string(key) + ": expected a list of strings");
        list.push_back(item.get<std::string>());
    }
    return list;
}

Command query(std::string name, std::function<Result<Json>(AppHandle&, const Invocation&)> handler) {
    return Command{std::move(name), std::move(handler), Runs::OnWindowThread};
}

// --- app -------------------------------------------------------------------------------------

Plugin app_plugin() {
    Plugin plugin;
    plugin.name = "app";
    plugin.commands = {
            query("version",
                    [](AppHandle& app, const Invocation&) -> Result<Json> { return Json(app.package().version); }),
            query("name", [](AppHandle& app, const Invocation&) -> Result<Json> { return Json(app.package().name); }),
            query("identifier",
                    [](AppHandle& app, const Invocation&) -> Result<Json> { return Json(app.identifier()); }),
            query("shell_version",
                    [](AppHandle&, const Invocation&) -> Result<Json> { return Json(std::string(k_shell_version)); }),
            query("bundle_type",
                    [](AppHandle&, const Invocation&) -> Result<Json> {
                        const char* appimage = std::getenv("APPIMAGE");
                        return Json(appimage && *appimage ? "appimage" : "deb");
                    }),
            query("supports_multiple_windows",
                    [](AppHandle&, const Invocation&) -> Result<Json> { return Json(false); }),
            query("register_listener",
                    [](AppHandle& app, const Invocation& call) {
                        return events::add_page_listener(app.inner(), call.window_label, call.args, "event", "handler");
                    }),
            query("remove_listener",
                    [](AppHandle& app, const Invocation& call) {
                        return events::remove_page_listener(app.inner(), call.args, "event", "channelId");
                    }),
    };
    return plugin;
}

// --- path ------------------------------------------------------------------------------------

Result<fs::path> named_directory(AppHandle& app, const std::string& name) {
    auto env_dir = [](env::XdgDir dir) -> Result<fs::path> {
        auto path = env::xdg_dir(dir);
        if (!path)
            return std::unexpected(std::string("no home directory"));
        return path;
    };
    auto special = [](GUserDirectory directory, const char* what) -> Result<fs::path> {
        const char* path = g_get_user_special_dir(directory);
        if (!path)
            return std::unexpected(std::string("no ") + what + " directory");
        return fs::path(path);
    };
    if (name == "AppData" || name == "AppLocalData")
        return app.app_data_dir();
    if (name == "AppLog")
        return app.log_dir();
    if (name == "AppConfig")
        return TRY(env_dir(env::XdgDir::Config)) / app.identifier();
    if (name == "AppCache")
        return TRY(env_dir(env::XdgDir::Cache)) / app.identifier();
    if (name == "Data" || name == "LocalData")
        return paths::data_dir();
    if (name == "Config")
        return env_dir(env::XdgDir::Config);
    if (name == "Cache")
        return env_dir(env::XdgDir::Cache);
    if (name == "Home")
        return fs::path(g_get_home_dir());
    if (name == "Temp")
        return fs::path(g_get_tmp_dir());
    if (name == "Download")
        return special(G_USER_DIRECTORY_DOWNLOAD, "download");
    if (name == "Document")
        return special(G_USER_DIRECTORY_DOCUMENTS, "document");
    if (name == "Picture")
        return special(G_USER_DIRECTORY_PICTURES, "picture");
    if (name == "Desktop")
        return special(G_USER_DIRECTORY_DESKTOP, "desktop");
    return std::unexpected("unknown directory " + name);
}

Plugin path_plugin() {
    Plugin plugin;
    plugin.name = "path";
    plugin.commands = {
            query("basename",
                    [](AppHandle&, const Invocation& call) -> Result<Json> {
                        auto name = fs::path(TRY(string_arg(call.args, "path"))).filename().string();
                        if (auto ext = call.args.find("ext"); ext != call.args.end() && ext->is_string()) {
                            auto suffix = ext->get<std::string>();
                            if (name.size() > suffix.size() && name.ends_with(suffix))
                                name.resize(name.size() - suffix.size());
                        }
                        return Json(name);
                    }),
            query("dirname",
                    [](AppHandle&, const Invocation& call) -> Result<Json> {
                        auto path = fs::path(TRY(string_arg(call.args, "path")));
                        if (!path.has_parent_path() || path.parent_path() == path)
                            return std::unexpected("path " + path.string() + " has no parent");
                        return Json(path.parent_path().string());
                    }),
            query("extname",
                    [](AppHandle&, const Invocation& call) -> Result<Json> {
                        auto extension = fs::path(TRY(string_arg(call.args, "path"))).extension().string();
                        if (extension.empty())
                            return std::unexpected(std::string("path has no extension"));
                        return Json(extension.substr(1));
                    }),
            query("is_absolute",
                    [](AppHandle&, const Invocation& call) -> Result<Json> {
                        return Json(fs::path(TRY(string_arg(call.args, "path"))).is_absolute());
                    }),
            query("join",
                    [](AppHandle&, const Invocation& call) -> Result<Json> {
                        fs::path joined;
                        for (auto const& part : TRY(strings_arg(call.args, "paths")))
                            joined = part.starts_with('/') ? fs::path(part) : joined / part;
                        return Json(joined.lexically_normal().string());
                    }),
            query("normalize",
                    [](AppHandle&, const Invocation& call) -> Result<Json> {
                        return Json(fs::path(TRY(string_arg(call.args, "path"))).lexically_normal().string());
                    }),
            query("resolve",
                    [](AppHandle&, const Invocation& call) -> Result<Json> {
                        fs::path resolved = fs::current_path();
                        for (auto const& part : TRY(strings_arg(call.args, "paths")))
                            resolved = part.starts_with('/') ? fs::path(part) : resolved / part;
                        return Json(resolved.lexically_normal().string());
                    }),
            query("resolve_directory",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto directory = TRY(string_arg(call.args, "directory"));
                        auto base = TRY(named_directory(app, directory));
                        auto sub = call.args.find("path");
                        if (sub == call.args.end() || sub->is_null())
                            return Json(base.string());
                        if (!sub->is_string())
                            return std::unexpected(std::string("path: expected a string"));
                        auto relative = fs::path(sub->get<std::string>()).lexically_normal();
                        if (relative.is_absolute() || (!relative.empty() && *relative.begin() == ".."))
                            return std::unexpected("path " + sub->get<std::string>() + " leaves the directory");
                        return Json((base / relative).lexically_normal().string());
                    }),
    };
    return plugin;
}

// --- resources -------------------------------------------------------------------------------

Plugin resources_plugin() {
    Plugin plugin;
    plugin.name = "resources";
    plugin.commands = {
            query("close",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto rid = call.args.find("rid");
                        if (rid == call.args.end() || !rid->is_number_unsigned() ||
                                rid->get<std::uint64_t>() > UINT32_MAX)
                            return std::unexpected(std::string("rid: expected a resource id"));
                        if (!app.close_resource(rid->get<std::uint32_t>()))
                            return std::unexpected("unknown resource id " + std::to_string(rid->get<std::uint32_t>()));
                        return Json(nullptr);
                    }),
    };
    return plugin;
}

// --- window and webview ----------------------------------------------------------------------

Result<WindowState*> target_window(AppHandle& app, const Invocation& call) {
    auto label = call.window_label;
    if (auto found = call.args.find("label"); found != call.args.end() && found->is_string())
        label = found->get<std::string>();
    auto* window = app.inner().window(label);
    if (!window || !window->window)
        return std::unexpected("window not found: " + label);
    return window;
}

GdkWindowState gdk_state(WindowState& window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.window));
    return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

int scale_of(WindowState& window) {
    return gtk_widget_get_scale_factor(GTK_WIDGET(window.window));
}

Json size_json(int width, int height, int scale) {
    return Json{{"width", width * scale}, {"height", height * scale}};
}
Json position_json(int x, int y, int scale) {
    return Json{{"x", x * scale}, {"y", y * scale}};
}

Json monitor_json(GdkMonitor* monitor) {
    if (!monitor)
        return Json(nullptr);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return Json{
            {"name", model ? Json(model) : Json(nullptr)},
            {"size", size_json(area.width, area.height, scale)},
            {"position", position_json(area.x, area.y, scale)},
            {"workArea",
                    {{"size", size_json(work.width, work.height, scale)},
                            {"position", position_json(work.x, work.y, scale)}}},
            {"scaleFactor", scale},
    };
}

using WindowQuery = std::function<Json(WindowState&)>;

Command window_query(std::string name, WindowQuery answer) {
    return query(std::move(name), [answer = std::move(answer)](AppHandle& app, const Invocation& call) -> Result<Json> {
        return answer(*TRY(target_window(app, call)));
    });
}

bool is_dark(WindowState&) {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    if (dark)
        return true;
    char* theme = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme, nullptr);
    bool dark_theme = theme && g_str_has_suffix(theme, "-dark");
    g_free(theme);
    return dark_theme;
}

Plugin window_plugin() {
    Plugin plugin;
    plugin.name = "window";
    auto flag = [](GdkWindowState bit) { return [bit](WindowState& w) { return Json((gdk_state(w) & bit) != 0); }; };
    plugin.commands = {
            window_query("title",
                    [](WindowState& w) {
                        return Json(gtk_window_get_title(w.window) ? gtk_window_get_title(w.window) : "");
                    }),
            window_query(
                    "is_focused", [](WindowState& w) { return Json(gtk_window_has_toplevel_focus(w.window) != 0); }),
            window_query("is_maximized", flag(GDK_WINDOW_STATE_MAXIMIZED)),
            window_query("is_minimized", flag(GDK_WINDOW_STATE_ICONIFIED)),
            window_query("is_fullscreen", flag(GDK_WINDOW_STATE_FULLSCREEN)),
            window_query("is_always_on_top", flag(GDK_WINDOW_STATE_ABOVE)),
            window_query("is_visible",
                    [](WindowState& w) { return Json(gtk_widget_is_visible(GTK_WIDGET(w.window)) != 0); }),
            window_query("is_resizable", [](WindowState& w) { return Json(gtk_window_get_resizable(w.window) != 0); }),
            window_query("is_decorated", [](WindowState& w) { return Json(gtk_window_get_decorated(w.window) != 0); }),
            window_query("is_closable", [](WindowState& w) { return Json(gtk_window_get_deletable(w.window) != 0); }),
            window_query(
                    "is_maximizable", [](WindowState& w) { return Json(gtk_window_get_resizable(w.window) != 0); }),
            window_query("is_minimizable", [](WindowState&) { return Json(true); }),
            window_query("is_enabled",
                    [](WindowState& w) { return Json(gtk_widget_is_sensitive(GTK_WIDGET(w.window)) != 0); }),
            window_query("scale_factor", [](WindowState& w) { return Json(scale_of(w)); }),
            window_query("theme", [](WindowState& w) { return Json(is_dark(w) ? "dark" : "light"); }),
            // Android activities and iOS scenes have no counterpart in a desktop window; the page
            // learns that plainly instead of getting an invented name.
            query("activity_name",
                    [](AppHandle&, const Invocation&) -> Result<Json> {
                        return std::unexpected(std::string("activity_name is only available on Android"));
                    }),
            query("scene_identifier",
                    [](AppHandle&, const Invocation&) -> Result<Json> {
                        return std::unexpected(std::string("scene_identifier is only available on iOS"));
                    }),
            window_query("inner_size",
                    [](WindowState& w) {
                        GtkAllocation area{};
                        gtk_widget_get_allocation(GTK_WIDGET(w.view), &area);
                        return size_json(area.width, area.height, scale_of(w));
                    }),
            window_query("outer_size",
                    [](WindowState& w) {
                        int width = 0, height = 0;
                        gtk_window_get_size(w.window, &width, &height);
                        return size_json(width, height, scale_of(w));
                    }),
            window_query("inner_position",
                    [](WindowState& w) {
                        int x = 0, y = 0;
                        if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window)))
                            gdk_window_get_origin(gdk, &x, &y);
                        return position_json(x, y, scale_of(w));
                    }),
            window_query("outer_position",
                    [](WindowState& w) {
                        int x = 0, y = 0;
                        gtk_window_get_position(w.window, &x, &y);
                        return position_json(x, y, scale_of(w));
                    }),
            window_query("current_monitor",
                    [](WindowState& w) {
                        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
                        return gdk ? monitor_json(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk))
                                   : Json(nullptr);
                    }),
            window_query("primary_monitor",
                    [](WindowState&) {
                        GdkDisplay* display = gdk_display_get_default();
                        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
                        return monitor_json(monitor ? monitor : gdk_display_get_monitor(display, 0));
                    }),
            window_query("available_monitors",
                    [](WindowState&) {
                        Json list = Json::array();
                        GdkDisplay* display = gdk_display_get_default();
                        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
                            list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
                        return list;
                    }),
            query("monitor_from_point",
                    [](AppHandle&, const Invocation& call) -> Result<Json> {
                        auto x = call.args.find("x");
                        auto y = call.args.find("y");
                        if (x == call.args.end() || y == call.args.end() || !x->is_number() || !y->is_number())
                            return std::unexpected(std::string("x, y: expected numbers"));
                        GdkDisplay* display = gdk_display_get_default();
                        return monitor_json(gdk_display_get_monitor_at_point(display, x->get<int>(), y->get<int>()));
                    }),
            window_query("cursor_position",
                    [](WindowState& w) {
                        int x = 0, y = 0;
                        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
                        if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
                            gdk_device_get_position(pointer, nullptr, &x, &y);
                        return position_json(x, y, scale_of(w));
                    }),
            query("get_all_windows",
                    [](AppHandle& app, const Invocation&) -> Result<Json> {
                        Json labels = Json::array();
                        for (auto const& window : app.inner().windows)
                            labels.push_back(window->config.label);
                        return labels;
                    }),
            window_query("internal_toggle_maximize",
                    [](WindowState& w) {
                        if (gtk_window_get_resizable(w.window)) {
                            if (gdk_state(w) & GDK_WINDOW_STATE_MAXIMIZED)
                                gtk_window_unmaximize(w.window);
                            else
                                gtk_window_maximize(w.window);
                        }
                        return Json(nullptr);
                    }),
    };
    return plugin;
}

Plugin webview_plugin() {
    Plugin plugin;
    plugin.name = "webview";
    plugin.commands = {
            query("get_all_webviews",
                    [](AppHandle& app, const Invocation&) -> Result<Json> {
                        Json list = Json::array();
                        for (auto const& window : app.inner().windows)
                            list.push_back({{"label", window->config.label}, {"windowLabel", window->config.label}});
                        return list;
                    }),
            window_query("webview_size",
                    [](WindowState& w) {
                        GtkAllocation area{};
                        gtk_widget_get_allocation(GTK_WIDGET(w.view), &area);
                        return size_json(area.width, area.height, scale_of(w));
                    }),
            window_query("webview_position",
                    [](WindowState& w) {
                        GtkAllocation area{};
                        gtk_widget_get_allocation(GTK_WIDGET(w.view), &area);
                        return position_json(area.x, area.y, scale_of(w));
                    }),
            // Developer tools exist only where the web view was built with them (not in release).
            window_query("internal_toggle_devtools",
                    [](WindowState& w) {
                        if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(w.view)))
                            return Json(nullptr);
                        WebKitWebInspector* inspector = webkit_web_view_get_inspector(w.view);
                        if (webkit_web_inspector_is_attached(inspector) || webkit_web_inspector_get_web_view(inspector))
                            webkit_web_inspector_close(inspector);
                        else
                            webkit_web_inspector_show(inspector);
                        return Json(nullptr);
                    }),
    };
    return plugin;
}

}

std::vector<Plugin> plugins() {
    std::vector<Plugin> list;
    list.push_back(app_plugin());
    list.push_back(path_plugin());
    list.push_back(resources_plugin());
    list.push_back(window_plugin());
    list.push_back(webview_plugin());
    list.push_back(image_plugin());
    list.push_back(menu_plugin());
    list.push_back(tray_plugin());
    return list;
}

}
