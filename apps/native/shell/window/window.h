#pragma once

#include "app/app.h"

namespace quorvel::shell::window {

// Creates the GTK window with its web view as configured, connects the page-load, focus and
// navigation handlers, installs the bridge and starts loading the first page (window thread).
[[nodiscard]] Result<WindowState*> create(AppHandle& app, const WindowConfig& config);

}
