#pragma once

#include "app/app.h"
#include "builtins/menu.h"

#include <memory>
#include <string>

// The GTK views of menu trees: window menu bars, popup menus and their keyboard shortcuts. They
// follow the tree; the command set calls these after every change to it (window thread).
namespace quorvel::shell::builtins::internal {

// Shows a changed list of items in every view of `container`.
void refresh_items(AppHandle& app, const std::shared_ptr<MenuNode>& container);
// Shows a changed text, state, shortcut or icon of `node` in every view of it.
void refresh_node(AppHandle& app, MenuNode& node);

// Puts `menu` (or no menu) above the web view of the window `label`.
[[nodiscard]] Result<Json> set_window_menu(AppHandle& app, const std::string& label, std::shared_ptr<MenuNode> menu);
// `plugin:menu|popup`: shows a menu at a position of a window, or at the pointer.
[[nodiscard]] Result<Json> popup(AppHandle& app, const Invocation& call);

}
