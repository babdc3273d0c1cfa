/*
 * Turns the page's item descriptions and rids into MenuNode trees, checks them, and describes
 * nodes back as JSON. build_node calls items_arg for a "items" list, and items_arg calls
 * build_node for each nested description, adding 1 to the depth so nesting stops past
 * k_max_menu_depth. items_arg also takes rids of existing nodes, rejecting menus, cycles and
 * duplicates. Nothing here attaches nodes to an existing container; callers splice the returned
 * vector themselves. rid_of registers nodes in the app's resource table when needed, and an
 * ItemNumbers counter in app state supplies generated ids.
 */
#include "builtins/internal/menu_model.h"

#include "builtins/internal/resource_args.h"

#include <algorithm>
#include <array>

namespace quorvel::shell::builtins::internal {

namespace {

// One row of the kind table. build_node matches the "kind" text against name and rejects any
// option key not in options.
struct KindName {
    MenuKind kind;
    const char* name;
    // The options an item description of this kind may carry besides "kind" and "id".
    std::vector<std::string_view> options;
};

// Rows follow the order of MenuKind, so index 2 is the text row.
const std::array<KindName, 6> k_kinds{{
        {MenuKind::Menu, "menu", {"items"}},
        {MenuKind::Submenu, "submenu", {"text", "enabled", "icon", "items"}},
        {MenuKind::Text, "text", {"text", "enabled", "accelerator", "icon"}},
        {MenuKind::Check, "check", {"text", "enabled", "checked", "accelerator", "icon"}},
        {MenuKind::Separator, "separator", {}},
        {MenuKind::Predefined, "predefined", {"action", "text", "enabled", "accelerator"}},
}};

const KindName& kind_of(MenuKind kind) {
    for (auto const& entry : k_kinds) {
        if (entry.kind == kind)
            return entry;
    }
    // A kind missing from the table falls back to the text row.
    return k_kinds[2];
}

// Items whose action the shell performs itself, on the main window and its web view.
struct PredefinedAction {
    const char* name;
    const char* text;
    const char* accelerator;
};

// An empty accelerator means the action has no default shortcut; build_node tests the first
// character for this.
constexpr std::array<PredefinedAction, 11> k_actions{{
        {"undo", "Undo", "Ctrl+Z"},
        {"redo", "Redo", "Ctrl+Shift+Z"},
        {"cut", "Cut", "Ctrl+X"},
        {"copy", "Copy", "Ctrl+C"},
        {"paste", "Paste", "Ctrl+V"},
        {"select_all", "Select All", "Ctrl+A"},
        {"minimize", "Minimize", ""},
        {"maximize", "Maximize", ""},
        {"fullscreen", "Toggle Full Screen", "F11"},
        {"close_window", "Close Window", "Ctrl+W"},
        {"quit", "Quit", "Ctrl+Q"},
}};

// Exact, case-sensitive match; an unknown name gives null.
const PredefinedAction* find_action(std::string_view name) {
    for (auto const& action : k_actions) {
        if (name == action.name)
            return &action;
    }
    return nullptr;
}

// The numbers of the ids given to items that the page left without one (window thread only).
struct ItemNumbers {
    // Starts at 1, so the first generated id is "menu-item-1".
    std::uint64_t next = 1;
};

std::uint64_t next_item_number(AppHandle& app) {
    // The counter lives in the app's state, so numbers are unique across all menus of one app.
    // Post-increment hands out the current value, then advances.
    return app.state_or_default<ItemNumbers>().next++;
}

}

std::string item_name(const MenuNode& node) {
    return std::string(kind_of(node.kind).name) + " " + (node.rid ? std::to_string(node.rid) : "\"" + node.id + "\"");
}

bool is_container(const MenuNode& node) {
    return node.kind == MenuKind::Menu || node.kind == MenuKind::Submenu;
}

// Whether `needle` is `haystack` or lies anywhere below it. Trees never hold cycles (appending
// refuses them), so the walk ends.
bool contains(const MenuNode& haystack, const MenuNode* needle) {
    // Identity is by address, not by id or contents.
    if (&haystack == needle)
        return true;
    return std::any_of(haystack.children.begin(), haystack.children.end(),
            [&](const std::shared_ptr<MenuNode>& child) { return contains(*child, needle); });
}

std::uint32_t rid_of(AppHandle& app, const std::shared_ptr<MenuNode>& node) {
    // A page that closed its rid of a node still in a menu gets a fresh one when it meets the node again.
    if (node->rid == 0 || !app.resources().holds(node->rid, node))
        node->rid = app.resources().add(node);
    return node->rid;
}

Json describe(AppHandle& app, const std::shared_ptr<MenuNode>& node) {
    Json item{{"rid", rid_of(app, node)}, {"id", node->id}, {"kind", kind_of(node->kind).name}};
    switch (node->kind) {
    case MenuKind::Menu:
    case MenuKind::Separator:
        break;
    // Predefined items add their action, then fall through to share the text fields.
    case MenuKind::Predefined:
        item["action"] = node->action;
        [[fallthrough]];
    case MenuKind::Submenu:
    case MenuKind::Text:
    case MenuKind::Check:
        item["text"] = node->text;
        item["enabled"] = node->enabled;
        if (node->kind == MenuKind::Check)
            item["checked"] = node->checked;
        // These tests mirror k_kinds: submenus take no accelerator and predefined items take no
        // icon.
        if (node->kind != MenuKind::Submenu)
            item["accelerator"] = node->accelerator ? Json(node->accelerator->text) : Json(nullptr);
        if (node->kind != MenuKind::Predefined)
            item["icon"] = node->icon != nullptr;
        break;
    }
    return item;
}

// --- arguments --------------------------------------------------------------------------------

Result<std::shared_ptr<MenuNode>> node_arg(AppHandle& app, const Json& args, const std::string& key) {
    auto rid = TRY(internal::rid_arg(args, key));
    return menu_resource(app, rid);
}

Result<std::shared_ptr<MenuNode>> container_arg(AppHandle& app, const Json& args) {
    auto node = TRY(node_arg(app, args));
    if (!is_container(*node))
        return std::unexpected("rid: " + item_name(*node) + " is not a menu or submenu");
    return node;
}

// A node of one of `kinds`, for a command about `what` ("text", "checked state").
Result<std::shared_ptr<MenuNode>> item_arg(
        AppHandle& app, const Json& args, std::initializer_list<MenuKind> kinds, const char* what) {
    auto node = TRY(node_arg(app, args));
    if (std::find(kinds.begin(), kinds.end(), node->kind) == kinds.end())
        return std::unexpected("rid: " + item_name(*node) + " has no " + what);
    return node;
}

Result<std::shared_ptr<Image>> icon_arg(AppHandle& app, const Json& args) {
    auto rid = TRY(internal::optional_rid_arg(args, "icon"));
    // A missing or null icon gives an empty pointer, which clears the icon when assigned.
    if (!rid)
        return std::shared_ptr<Image>();
    return image_resource(app, *rid);
}

Result<std::optional<Accelerator>> accelerator_arg(const Json& args) {
    auto text = TRY(internal::optional_text_arg(args, "accelerator"));
    if (!text)
        return std::optional<Accelerator>();
    // A string that parse_accelerator rejects fails the whole read with its error.
    return std::optional<Accelerator>(TRY(parse_accelerator(*text)));
}

// The items of `items`: rids of existing items, or descriptions of new ones. Nothing is changed
// here, so a bad entry anywhere leaves every menu as it was.
Result<std::vector<std::shared_ptr<MenuNode>>> items_arg(
        AppHandle& app, const Json& items, const MenuNode* into, int depth) {
    if (!items.is_array())
        return std::unexpected(std::string("items: expected an array of item rids or item descriptions"));
    std::vector<std::shared_ptr<MenuNode>> nodes;
    for (auto const& entry : items) {
        std::shared_ptr<MenuNode> node;
        if (entry.is_object()) {
            // A nested description is one level deeper than the list holding it.
            node = TRY(build_node(app, entry, false, depth + 1));
        } else {
            // Any entry that is not an object must be a rid; a string, for example, fails as
            // "expected a resource id".
            auto rid = TRY(internal::rid_value(entry, "items"));
            node = TRY(menu_resource(app, rid));
            if (node->kind == MenuKind::Menu)
                return std::unexpected("items: " + item_name(*node) + " cannot be an item; use a submenu");
            // Refuses a node that is the target container or an ancestor of it. Adding submenu A
            // into its own child B would make A contain itself.
            if (into && contains(*node, into))
                return std::unexpected("items: " + item_name(*node) + " would contain itself");
            // Only existing containers can already hold the node; a new one (null target) has no
            // children yet.
            if (into && std::find(into->children.begin(), into->children.end(), node) != into->children.end())
                return std::unexpected("items: " + item_name(*node) + " is already in this menu");
        }
        // New descriptions always yield distinct nodes, so only a rid listed twice can trip this
        // check.
        if (std::find(nodes.begin(), nodes.end(), node) != nodes.end())
            return std::unexpected("items: " + item_name(*node) + " is listed twice");
        nodes.push_back(std::move(node));
    }
    return nodes;
}

Result<std::shared_ptr<MenuNode>> build_node(AppHandle& app, const Json& spec, bool root, int depth) {
    // The depth is checked first: root is 0, and a description at depth 17 is refused.
    if (depth > k_max_menu_depth)
        return std::unexpected("items: menus nest at most " + std::to_string(k_max_menu_depth) + " levels deep");
    if (!spec.is_object())
        return std::unexpected(std::string("expected an item description object"));
    auto kind_field = spec.find("kind");
    // A missing or non-string kind becomes empty text, which matches no row and so gives the kind
    // error.
    auto kind_text =
            kind_field != spec.end() && kind_field->is_string() ? kind_field->get<std::string>() : std::string();
    auto const* kind = std::find_if(
            k_kinds.begin(), k_kinds.end(), [&](const KindName& entry) { return kind_text == entry.name; });
    // "menu" is only allowed at the root; nested menus must be submenus.
    if (kind == k_kinds.end() || (kind->kind == MenuKind::Menu && !root))
        return std::unexpected(std::string(root ? "kind: expected menu, submenu, text, check, separator or predefined"
                                                : "kind: expected submenu, text, check, separator or predefined"));
    // Unknown or inapplicable keys are refused, for example "checked" on a text item or "items" on
    // a separator.
    for (auto const& [key, value] : spec.items()) {
        if (key != "kind" && key != "id" &&
                std::find(kind->options.begin(), kind->options.end(), key) == kind->options.end())
            return std::unexpected("option " + key + " does not apply to a " + kind->name + " item");
    }
    auto node = std::make_shared<MenuNode>();
    node->kind = kind->kind;
    // The id is optional, but when given it must be a non-empty string.
    if (spec.contains("id")) {
        node->id = TRY(internal::text_arg(spec, "id"));
        if (node->id.empty())
            return std::unexpected(std::string("id: must not be empty"));
    }
    if (spec.contains("enabled"))
        node->enabled = TRY(internal::bool_arg(spec, "enabled"));
    if (spec.contains("checked"))
        node->checked = TRY(internal::bool_arg(spec, "checked"));
    // These readers run for every kind. The option check above has already refused these keys for
    // kinds that lack them, so such kinds end up with no accelerator and no icon.
    node->accelerator = TRY(accelerator_arg(spec));
    node->icon = TRY(icon_arg(app, spec));
    if (node->kind == MenuKind::Predefined) {
        node->action = TRY(internal::text_arg(spec, "action"));
        auto const* action = find_action(node->action);
        if (!action)
            return std::unexpected("action: unknown predefined action " + node->action);
        // The table's text is the default, and a given "text" replaces it. The table's shortcut is
        // used only when "accelerator" is absent, so an explicit null leaves the item without one.
        node->text = action->text;
        if (!spec.contains("accelerator") && *action->accelerator)
            node->accelerator = TRY(parse_accelerator(action->accelerator));
        if (spec.contains("text"))
            node->text = TRY(internal::text_arg(spec, "text"));
    } else if (node->kind != MenuKind::Menu && node->kind != MenuKind::Separator) {
        // Submenu, text and check items require text.
        node->text = TRY(internal::text_arg(spec, "text"));
    }
    if (spec.contains("items"))
        node->children = TRY(items_arg(app, spec["items"], nullptr, depth));
    // Children are built first, so on a fresh app a submenu with two unnamed text items gets
    // "menu-item-3", after its children's 1 and 2. A predefined item without an id takes its
    // action, for example "copy".
    if (node->id.empty())
        node->id = node->kind == MenuKind::Predefined ? node->action
                                                      : "menu-item-" + std::to_string(next_item_number(app));
    return node;
}

std::string past_the_end(std::size_t position, const MenuNode& container) {
    // Picks singular or plural: "it has 1 item)" versus "it has 2 items)".
    auto count = container.children.size();
    return "position: " + std::to_string(position) + " is past the end of the menu (it has " + std::to_string(count) +
            (count == 1 ? " item)" : " items)");
}

Result<std::shared_ptr<MenuNode>> default_menu(AppHandle& app) {
    // The default menu is written as ordinary descriptions, so it passes the same checks as a
    // page's. Its predefined items take their ids, texts and shortcuts from k_actions.
    auto predefined = [](const char* action) { return Json{{"kind", "predefined"}, {"action", action}}; };
    Json separator{{"kind", "separator"}};
    auto submenu = [](const char* id, const char* text, Json items) {
        return Json{{"kind", "submenu"}, {"id", id}, {"text", text}, {"items", std::move(items)}};
    };
    Json spec{{"kind", "menu"}, {"id", "default"},
            {"items",
                    {
                            submenu("file", "File", {predefined("quit")}),
                            submenu("edit", "Edit",
                                    {predefined("undo"), predefined("redo"), separator, predefined("cut"),
                                            predefined("copy"), predefined("paste"), separator,
                                            predefined("select_all")}),
                            submenu("view", "View", {predefined("fullscreen")}),
                            submenu("window", "Window",
                                    {predefined("minimize"), predefined("maximize"), separator,
                                            predefined("close_window")}),
                    }}};
    return build_node(app, spec, true, 0);
}

}

namespace quorvel::shell::builtins {

Result<std::shared_ptr<MenuNode>> menu_resource(AppHandle& app, std::uint32_t rid) {
    // Looks the rid up in the resource table as a MenuNode.
    return app.resources().get<MenuNode>(rid);
}

}
