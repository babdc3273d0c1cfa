/*
 * Provides the webview command set, which reports on the one web view each window holds. Queries
 * built with window_query receive a WindowState, whose view and scale feed the answers. Sizes and
 * positions come from the view's GTK allocation and go through the shared size_json and
 * position_json helpers.
 */
#include "builtins/internal/command_sets.h"

#include "builtins/internal/window_target.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvel::shell::builtins::internal {

Plugin webview_plugin() {
    Plugin plugin;
    plugin.name = "webview";
    plugin.commands = {
            query("get_all_webviews",
                    [](AppHandle& app, const Invocation&) -> Result<Json> {
                        // Each window is reported as one web view, and its label fills both
                        // fields.
                        Json list = Json::array();
                        for (auto* window : app.windows())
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
                        // A GtkAllocation's x and y are relative to the view's parent window, not
                        // to the screen.
                        GtkAllocation area{};
                        gtk_widget_get_allocation(GTK_WIDGET(w.view), &area);
                        return position_json(area.x, area.y, scale_of(w));
                    }),
            // Developer tools exist only where the web view was built with them (not in release).
            window_query("internal_toggle_devtools",
                    [](WindowState& w) {
                        // With developer extras off, the toggle does nothing and answers null.
                        // Otherwise an inspector that is attached or has its own view is closed,
                        // and a closed one is shown.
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
