/*
 * Defines the menu command set, all of it run on the window thread. Each command reads rids and
 * options through the menu model readers and changes the node tree. It then calls refresh_items or
 * refresh_node so that every view follows the tree. In each command, argument checks and
 * conversions come before the change to the tree. Nodes sent back to the page go through describe,
 * which gives each node a rid the page can use.
 */
#include "builtins/menu.h"

#include "builtins/internal/menu_model.h"
#include "builtins/internal/menu_views.h"
#include "builtins/internal/resource_args.h"

#include <algorithm>

namespace quorvel::shell::builtins {

using namespace internal;

namespace {

// A nullopt position appends. A position equal to the item count is allowed, and one beyond it
// fails. For example, a container with 3 children accepts 3 and rejects 4 with "it has 3 items".
Result<Json> insert_items(AppHandle& app, const Invocation& call, std::optional<std::size_t> position) {
    auto container = TRY(container_arg(app, call.args));
    auto found = call.args.find("items");
    if (found == call.args.end())
        return std::unexpected(std::string("items: expected an array of item rids or item descriptions"));
    auto at = position.value_or(container->children.size());
    if (at > container->children.size())
        return std::unexpected(past_the_end(at, *container));
    // The container is passed as the target so that items_arg refuses cycles and items already in
    // it. Every entry is checked before the splice, so one bad entry inserts nothing.
    auto nodes = TRY(items_arg(app, *found, container.get(), 0));
    container->children.insert(
            container->children.begin() + static_cast<std::ptrdiff_t>(at), nodes.begin(), nodes.end());
    refresh_items(app, container);
    return Json(nullptr);
}

// describe registers the node in the resource table when it has no live rid, so a new node comes
// back with one.
Json created(AppHandle& app, const std::shared_ptr<MenuNode>& node) {
    return describe(app, node);
}

Command on_window_thread(std::string name, CommandHandler handler) {
    return Command{std::move(name), std::move(handler), Runs::OnWindowThread};
}

// A submenu rid for the commands that only mean something in a macOS application menu.
Result<Json> accept_submenu(AppHandle& app, const Invocation& call) {
    // Only checks the rid; nothing changes. A submenu gets null, and any other node gets an error
    // naming it.
    auto node = TRY(node_arg(app, call.args));
    if (node->kind != MenuKind::Submenu)
        return std::unexpected("rid: " + item_name(*node) + " is not a submenu");
    return Json(nullptr);
}

}

Plugin menu_plugin() {
    Plugin plugin;
    plugin.name = "menu";
    using K = MenuKind;
    plugin.commands = {
            on_window_thread("new",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        // root set to true lets the description be a top-level menu, and depth 0
                        // starts the nesting count that build_node limits.
                        auto node = TRY(build_node(app, call.args, true, 0));
                        return created(app, node);
                    }),
            on_window_thread("create_default",
                    [](AppHandle& app, const Invocation&) -> Result<Json> {
                        auto node = TRY(default_menu(app));
                        return created(app, node);
                    }),
            on_window_thread("append",
                    [](AppHandle& app, const Invocation& call) { return insert_items(app, call, std::nullopt); }),
            on_window_thread(
                    "prepend", [](AppHandle& app, const Invocation& call) { return insert_items(app, call, 0); }),
            on_window_thread("insert",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        // The position is read first, so a missing or negative value fails before
                        // the container is looked at.
                        auto position = TRY(internal::index_arg(call.args, "position"));
                        return insert_items(app, call, position);
                    }),
            on_window_thread("remove",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto container = TRY(container_arg(app, call.args));
                        auto item = TRY(node_arg(app, call.args, "item"));
                        // Nodes are compared by pointer, so this finds the very node behind the
                        // rid, not another one with the same id.
                        auto found = std::find(container->children.begin(), container->children.end(), item);
                        if (found == container->children.end())
                            return std::unexpected("item: " + item_name(*item) + " is not in " + item_name(*container));
                        // The node is only unlinked from this container; other containers that
                        // list it keep it.
                        container->children.erase(found);
                        refresh_items(app, container);
                        return Json(nullptr);
                    }),
            on_window_thread("remove_at",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto container = TRY(container_arg(app, call.args));
                        auto position = TRY(internal::index_arg(call.args, "position"));
                        if (position >= container->children.size())
                            return std::unexpected(past_the_end(position, *container));
                        // The shared pointer is copied before the erase, so the removed node is
                        // still alive for describe.
                        auto removed = container->children[position];
                        container->children.erase(container->children.begin() + static_cast<std::ptrdiff_t>(position));
                        refresh_items(app, container);
                        return describe(app, removed);
                    }),
            on_window_thread("items",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto container = TRY(container_arg(app, call.args));
                        // An empty container answers with an empty array.
                        Json list = Json::array();
                        for (auto const& child : container->children)
                            list.push_back(describe(app, child));
                        return list;
                    }),
            on_window_thread("get",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto container = TRY(container_arg(app, call.args));
                        auto id = TRY(internal::text_arg(call.args, "id"));
                        // Depth first, in menu order: the first item with the id wins.
                        std::function<std::shared_ptr<MenuNode>(const MenuNode&)> find =
                                [&](const MenuNode& in) -> std::shared_ptr<MenuNode> {
                            for (auto const& child : in.children) {
                                // Each child is tested before its subtree, so the match is the
                                // first one in pre-order. A matching submenu wins over a matching
                                // item inside it.
                                if (child->id == id)
                                    return child;
                                if (auto below = find(*child))
                                    return below;
                            }
                            return nullptr;
                        };
                        auto found = find(*container);
                        // No match is answered with null rather than an error.
                        return found ? describe(app, found) : Json(nullptr);
                    }),
            on_window_thread("text",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        // Menus and separators have no text; for them the command fails with "has
                        // no text".
                        auto node =
                                TRY(item_arg(app, call.args, {K::Submenu, K::Text, K::Check, K::Predefined}, "text"));
                        return Json(node->text);
                    }),
            on_window_thread("set_text",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto node =
                                TRY(item_arg(app, call.args, {K::Submenu, K::Text, K::Check, K::Predefined}, "text"));
                        // Any string is accepted, the empty one included.
                        node->text = TRY(internal::text_arg(call.args, "text"));
                        refresh_node(app, *node);
                        return Json(nullptr);
                    }),
            on_window_thread("is_enabled",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto node = TRY(item_arg(
                                app, call.args, {K::Submenu, K::Text, K::Check, K::Predefined}, "enabled state"));
                        return Json(node->enabled);
                    }),
            on_window_thread("set_enabled",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto node = TRY(item_arg(
                                app, call.args, {K::Submenu, K::Text, K::Check, K::Predefined}, "enabled state"));
                        node->enabled = TRY(internal::bool_arg(call.args, "enabled"));
                        refresh_node(app, *node);
                        return Json(nullptr);
                    }),
            on_window_thread("is_checked",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        // Only check items carry a checked state.
                        auto node = TRY(item_arg(app, call.args, {K::Check}, "checked state"));
                        return Json(node->checked);
                    }),
            on_window_thread("set_checked",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto node = TRY(item_arg(app, call.args, {K::Check}, "checked state"));
                        node->checked = TRY(internal::bool_arg(call.args, "checked"));
                        refresh_node(app, *node);
                        return Json(nullptr);
                    }),
            on_window_thread("set_accelerator",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto node = TRY(item_arg(app, call.args, {K::Text, K::Check, K::Predefined}, "accelerator"));
                        // The key must be present. Null clears the shortcut and a string is
                        // parsed, so an omitted key is told apart from a request to clear.
                        if (!call.args.contains("accelerator"))
                            return std::unexpected(std::string("accelerator: expected a string or null"));
                        node->accelerator = TRY(accelerator_arg(call.args));
                        refresh_node(app, *node);
                        return Json(nullptr);
                    }),
            on_window_thread("set_icon",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto node = TRY(item_arg(app, call.args, {K::Submenu, K::Text, K::Check}, "icon"));
                        // As with accelerators, the key must be present: null removes the icon,
                        // and an image rid sets it.
                        if (!call.args.contains("icon"))
                            return std::unexpected(std::string("icon: expected an image rid or null"));
                        node->icon = TRY(icon_arg(app, call.args));
                        refresh_node(app, *node);
                        return Json(nullptr);
                    }),
            on_window_thread("popup", popup),
            on_window_thread("set_as_window_menu",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        // Defaults to the calling window; an explicit "window" must be a string.
                        auto label = call.window_label;
                        if (call.args.contains("window"))
                            label = TRY(internal::text_arg(call.args, "window"));
                        // A missing or null rid clears the menu bar. Otherwise container_arg reads
                        // the same "rid" again and requires a menu or submenu.
                        auto rid = TRY(internal::optional_rid_arg(call.args, "rid"));
                        std::shared_ptr<MenuNode> menu;
                        if (rid)
                            menu = TRY(container_arg(app, call.args));
                        return set_window_menu(app, label, std::move(menu));
                    }),
            // A Linux application has no menu of its own apart from its window: the application menu
            // is the main window's menu bar.
            on_window_thread("set_as_app_menu",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto menu = TRY(container_arg(app, call.args));
                        // Always targets the window labelled "main", whichever window the call
                        // came from.
                        return set_window_menu(app, "main", std::move(menu));
                    }),
            // The Help and Window menus of a macOS application have no counterpart here; the submenu
            // stays an ordinary submenu wherever it is.
            on_window_thread("set_as_help_menu_for_nsapp", accept_submenu),
            on_window_thread("set_as_windows_menu_for_nsapp", accept_submenu),
    };
    return plugin;
}

}
