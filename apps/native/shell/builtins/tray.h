#pragma once

#include "plugin/plugin.h"

// The `tray` command set: icons in the desktop's notification area (GtkStatusIcon), each with an
// id of the page's choosing, an optional menu, and "tray-event" events for clicks.
namespace quorvel::shell::builtins {

// The event a click on a tray icon sends: {id, kind, button, position: {x, y}}.
inline constexpr const char* k_tray_event = "tray-event";

Plugin tray_plugin();

}
