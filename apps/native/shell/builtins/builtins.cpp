/*
 * Collects the built-in command sets into one list in a fixed order: five come from the internal
 * helpers and three from their own headers, built afresh on each call.
 */
#include "builtins/builtins.h"

#include "builtins/image.h"
#include "builtins/internal/command_sets.h"
#include "builtins/menu.h"
#include "builtins/tray.h"

namespace quorvel::shell::builtins {

std::vector<Plugin> plugins() {
    std::vector<Plugin> list;
    list.push_back(internal::app_plugin());
    list.push_back(internal::path_plugin());
    list.push_back(internal::resources_plugin());
    list.push_back(internal::window_plugin());
    list.push_back(internal::webview_plugin());
    list.push_back(image_plugin());
    list.push_back(menu_plugin());
    list.push_back(tray_plugin());
    return list;
}

}
