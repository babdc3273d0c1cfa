#pragma once

#include "plugin/plugin.h"

// The built-in command sets, one file each; builtins::plugins() lists them in order.
namespace quorvel::shell::builtins::internal {

Plugin app_plugin();
Plugin path_plugin();
Plugin resources_plugin();
Plugin window_plugin();
Plugin webview_plugin();

}
