#pragma once

#include "builtins/accelerator.h"
#include "builtins/image.h"
#include "plugin/plugin.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace quorvel::shell {
class AppHandle;
}

// The `menu` command set. A page builds menus as a tree of items held in the resource table; the
// tree is the truth, and GTK widgets are views of it: the window's menu bar, a popup menu, a tray
// icon's menu. A change to an item reaches every view that shows it.
namespace quorvel::shell::builtins {

enum class MenuKind {
    Menu,
    Submenu,
    Text,
    Check,
    Separator,
    Predefined,
};

// Menus nest at most this deep, so that describing a menu can never recurse without end.
inline constexpr int k_max_menu_depth = 16;

// The event every activated text or check item sends, with {id} or {id, checked}.
inline constexpr const char* k_menu_event = "menu-event";

struct MenuNode {
    static constexpr const char* k_resource_kind = "a menu or menu item";

    MenuKind kind = MenuKind::Text;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<Accelerator> accelerator;
    std::shared_ptr<Image> icon;
    // The native action of a predefined item ("copy", "quit", ...).
    std::string action;
    // The items of a menu or submenu.
    std::vector<std::shared_ptr<MenuNode>> children;

    // The rid the page knows this node by; given when the page first learns of the node.
    std::uint32_t rid = 0;
    // Views, window thread only: the menu shells that show this node's items, and the menu item
    // widgets that show this node. Each is removed when its widget is destroyed.
    std::vector<GtkWidget*> shells;
    std::vector<GtkWidget*> widgets;
    // Set while the views are brought in line with the node, so that GTK's own "activate" on a
    // check item whose state is set from here is not taken for the user's click.
    bool syncing = false;
};

// The menu or menu item behind an rid of the resource table.
[[nodiscard]] Result<std::shared_ptr<MenuNode>> menu_resource(AppHandle& app, std::uint32_t rid);

// A new popup menu (a floating GtkMenu) that shows the items of `menu` and keeps it alive.
GtkWidget* new_popup_menu(AppHandle& app, std::shared_ptr<MenuNode> menu);

Plugin menu_plugin();

}
