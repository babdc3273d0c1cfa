/*
 * Finds the window that a window or webview command is about, and turns GTK's logical sizes and
 * positions into device pixels for answers. window_query wraps a function over a WindowState into
 * a window-thread command. That command first resolves the target window and returns its error
 * when there is none.
 */
#pragma once

#include "app/app.h"
#include "builtins/internal/command_args.h"

#include <functional>
#include <gtk/gtk.h>

// The window a `window` or `webview` command is about, and the shapes of their answers.
namespace quorvel::shell::builtins::internal {

inline Result<WindowState*> target_window(AppHandle& app, const Invocation& call) {
    auto label = call.window_label;
    // A string "label" argument overrides the window the call came from. A label of any other type
    // is ignored rather than rejected.
    if (auto found = call.args.find("label"); found != call.args.end() && found->is_string())
        label = found->get<std::string>();
    auto* window = app.window(label);
    // A state whose window widget is null also counts as not found.
    if (!window || !window->window)
        return std::unexpected("window not found: " + label);
    return window;
}

inline GdkWindowState gdk_state(WindowState& window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.window));
    // Before the widget is realized there is no GdkWindow, so no state flags are reported.
    return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

inline int scale_of(WindowState& window) {
    return gtk_widget_get_scale_factor(GTK_WIDGET(window.window));
}

inline Json size_json(int width, int height, int scale) {
    // Logical values are multiplied by the scale factor: a width of 800 at scale 2 is answered as
    // 1600.
    return Json{{"width", width * scale}, {"height", height * scale}};
}
inline Json position_json(int x, int y, int scale) {
    return Json{{"x", x * scale}, {"y", y * scale}};
}

using WindowQuery = std::function<Json(WindowState&)>;

inline Command window_query(std::string name, WindowQuery answer) {
    return query(std::move(name), [answer = std::move(answer)](AppHandle& app, const Invocation& call) -> Result<Json> {
        return answer(*TRY(target_window(app, call)));
    });
}

}
