#pragma once

#include "plugin/plugin.h"

#include <string_view>
#include <vector>

// The shell's built-in command sets for pages: `app`, `path`, `resources`, `window`,
// `webview`, `image`, `menu` and `tray`. The window and web view commands answer about the real
// window and web view; none moves, resizes, shows, hides, closes or creates a window.
namespace quorvel::shell::builtins {

// The version of the shell itself (the `app` command `shell_version`).
inline constexpr std::string_view k_shell_version = "1.0.0";

std::vector<Plugin> plugins();

}
