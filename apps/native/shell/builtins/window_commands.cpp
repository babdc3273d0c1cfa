/*
 * Provides the window command set: GTK queries on a window's state, size, position, theme and
 * monitors, plus a maximize toggle. Most commands are built with window_query and receive the
 * target's WindowState. Every monitor description goes through monitor_json, which pairs sizes and
 * positions with that monitor's own scale factor. Queries that need no window, or that answer only
 * on mobile platforms, use query directly.
 */
#include "builtins/internal/command_sets.h"

#include "builtins/internal/window_target.h"

#include <gtk/gtk.h>

namespace quorvel::shell::builtins::internal {

namespace {

// A null monitor yields JSON null. The name is the monitor model, or null when GDK reports none.
// Geometry and work area use the monitor's scale, not the window's.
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

// Dark when the settings prefer a dark theme, or when the theme name ends in "-dark", e.g.
// "Adwaita-dark". The suffix check is case-sensitive.
bool is_dark(WindowState&) {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    if (dark)
        return true;
    g_autofree char* theme = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme, nullptr);
    return theme && g_str_has_suffix(theme, "-dark");
}

}

Plugin window_plugin() {
    Plugin plugin;
    plugin.name = "window";
    // Builds a query that tests one GdkWindowState bit of the window, e.g.
    // GDK_WINDOW_STATE_MAXIMIZED for is_maximized.
    auto flag = [](GdkWindowState bit) { return [bit](WindowState& w) { return Json((gdk_state(w) & bit) != 0); }; };
    plugin.commands = {
            window_query("title",
                    [](WindowState& w) {
                        // A window without a title answers an empty string rather than null.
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
                        // The inner size is the web view's allocation, not the window's size.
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
                        // The screen origin of the window's GdkWindow; it stays at 0,0 when the
                        // window has no GdkWindow yet.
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
                        // A GdkWindow is needed to find the monitor, so a window without one
                        // answers null.
                        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
                        return gdk ? monitor_json(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk))
                                   : Json(nullptr);
                    }),
            window_query("primary_monitor",
                    [](WindowState&) {
                        // When the display reports no primary monitor, monitor 0 is described
                        // instead.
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
                        // Both coordinates must be JSON numbers and are read as int before GDK
                        // picks the monitor.
                        return monitor_json(gdk_display_get_monitor_at_point(display, x->get<int>(), y->get<int>()));
                    }),
            window_query("cursor_position",
                    [](WindowState& w) {
                        // Reads the pointer of the default seat in screen coordinates; with no
                        // seat or pointer the answer is 0,0.
                        int x = 0, y = 0;
                        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
                        if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
                            gdk_device_get_position(pointer, nullptr, &x, &y);
                        return position_json(x, y, scale_of(w));
                    }),
            query("get_all_windows",
                    [](AppHandle& app, const Invocation&) -> Result<Json> {
                        Json labels = Json::array();
                        // Lists labels only, in the order app.windows() yields them.
                        for (auto* window : app.windows())
                            labels.push_back(window->config.label);
                        return labels;
                    }),
            window_query("internal_toggle_maximize",
                    [](WindowState& w) {
                        // A window that cannot be resized is left alone. Otherwise the maximized
                        // bit decides which way the toggle goes.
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

}
