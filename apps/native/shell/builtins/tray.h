#pragma once

#include "plugin/plugin.h"

#include <string_view>

typedef struct _GObject GObject;

namespace quorvel::shell {
class AppHandle;
}

// The `tray` command set: icons in the desktop's notification area (GtkStatusIcon), each with an
// id of the page's choosing, an optional menu, and "tray-event" events for clicks.
namespace quorvel::shell::builtins {

// The event a click on a tray icon sends: {id, kind, button, position: {x, y}}.
inline constexpr const char* k_tray_event = "tray-event";

// The GtkStatusIcon of the tray icon `id`, or null: for tests and diagnostics, which read its
// properties without the deprecated GtkStatusIcon API.
GObject* tray_icon_object(AppHandle& app, std::string_view id);

Plugin tray_plugin();

}
