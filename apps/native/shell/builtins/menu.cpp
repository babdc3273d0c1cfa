#include "builtins/menu.h"

#include "builtins/accelerator.h"
#include "builtins/internal/resource_args.h"
#include "events/events.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <gtk/gtk.h>
#include <map>
#include <set>
#include <webkit2/webkit2.h>

namespace quorvel::shell::builtins {

namespace {

constexpr int k_menu_icon_size = 16;

struct KindName {
    MenuKind kind;
    const char* name;
    // The options an item description of this kind may carry besides "kind" and "id".
    std::vector<std::string_view> options;
};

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
    return k_kinds[2];
}

// Items whose action the shell performs itself, on the main window and its web view.
struct PredefinedAction {
    const char* name;
    const char* text;
    const char* accelerator;
};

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

const PredefinedAction* find_action(std::string_view name) {
    for (auto const& action : k_actions) {
        if (name == action.name)
            return &action;
    }
    return nullptr;
}

struct WindowMenu {
    std::shared_ptr<MenuNode> menu;
    GtkWidget* bar = nullptr;
};

// The menu command set's own state (window thread only).
struct MenuState {
    std::map<std::string, WindowMenu> window_menus;
    // The keyboard shortcuts of the window menus, rebuilt after every change to a menu.
    GtkAccelGroup* accel_group = nullptr;
    std::vector<GClosure*> accel_closures;
    std::uint64_t next_item = 1;

    MenuState() = default;
    MenuState(const MenuState&) = delete;
    MenuState& operator=(const MenuState&) = delete;
    ~MenuState() { g_clear_object(&accel_group); }
};

MenuState& menu_state(AppHandle& app) {
    if (auto existing = app.state<MenuState>())
        return *existing;
    auto created = std::make_shared<MenuState>();
    app.manage(created);
    return *created;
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
        if (node->kind != MenuKind::Submenu)
            item["accelerator"] = node->accelerator ? Json(node->accelerator->text) : Json(nullptr);
        if (node->kind != MenuKind::Predefined)
            item["icon"] = node->icon != nullptr;
        break;
    }
    return item;
}

// --- views ------------------------------------------------------------------------------------

struct NodeLink {
    std::weak_ptr<MenuNode> node;
    WeakAppHandle app;
};

void free_link(gpointer data, GClosure*) {
    delete static_cast<NodeLink*>(data);
}

void perform(AppHandle& app, const std::string& action) {
    auto* window = app.window("main");
    if (!window || !window->window)
        return;
    static const std::map<std::string, const char*, std::less<>> editing{
            {"undo", WEBKIT_EDITING_COMMAND_UNDO},
            {"redo", WEBKIT_EDITING_COMMAND_REDO},
            {"cut", WEBKIT_EDITING_COMMAND_CUT},
            {"copy", WEBKIT_EDITING_COMMAND_COPY},
            {"paste", WEBKIT_EDITING_COMMAND_PASTE},
            {"select_all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
    };
    if (auto command = editing.find(action); command != editing.end()) {
        webkit_web_view_execute_editing_command(window->view, command->second);
        return;
    }
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window->window));
    auto state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    if (action == "minimize")
        gtk_window_iconify(window->window);
    else if (action == "maximize")
        (state & GDK_WINDOW_STATE_MAXIMIZED) ? gtk_window_unmaximize(window->window)
                                             : gtk_window_maximize(window->window);
    else if (action == "fullscreen")
        (state & GDK_WINDOW_STATE_FULLSCREEN) ? gtk_window_unfullscreen(window->window)
                                              : gtk_window_fullscreen(window->window);
    else if (action == "close_window" || action == "quit")
        // The same as the window's close button: closing the main window ends the program.
        gtk_window_close(window->window);
}

void sync_views(MenuNode& node);

// The user chose an item, from a menu or with its keyboard shortcut. `widget_checked` is the state
// GTK already gave a clicked check item; a shortcut toggles the node itself.
void activate(AppHandle& app, const std::shared_ptr<MenuNode>& node, std::optional<bool> widget_checked) {
    if (node->syncing || !node->enabled)
        return;
    switch (node->kind) {
    case MenuKind::Text:
        events::emit(app, k_menu_event, Json{{"id", node->id}});
        break;
    case MenuKind::Check:
        node->checked = widget_checked.value_or(!node->checked);
        sync_views(*node);
        events::emit(app, k_menu_event, Json{{"id", node->id}, {"checked", node->checked}});
        break;
    case MenuKind::Predefined:
        perform(app, node->action);
        break;
    default:
        break;
    }
}

void on_item_activate(GtkMenuItem* widget, gpointer data) {
    auto* link = static_cast<NodeLink*>(data);
    auto node = link->node.lock();
    auto app = link->app.lock();
    if (!node || !app)
        return;
    std::optional<bool> checked;
    if (GTK_IS_CHECK_MENU_ITEM(widget))
        checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)) != 0;
    activate(*app, node, checked);
}

void on_item_destroy(GtkWidget* widget, gpointer data) {
    if (auto node = static_cast<NodeLink*>(data)->node.lock())
        std::erase(node->widgets, widget);
}

void on_shell_destroy(GtkWidget* widget, gpointer data) {
    if (auto node = static_cast<NodeLink*>(data)->node.lock())
        std::erase(node->shells, widget);
}

void apply(const MenuNode& node, GtkWidget* widget) {
    if (node.kind == MenuKind::Separator)
        return;
    gtk_widget_set_sensitive(widget, node.enabled);
    auto* label = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), "shell-label"));
    auto* image = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), "shell-image"));
    if (label) {
        gtk_label_set_text(GTK_LABEL(label), node.text.c_str());
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), node.accelerator ? node.accelerator->key : 0,
                GdkModifierType(node.accelerator ? node.accelerator->modifiers : 0));
    }
    if (image) {
        if (node.icon) {
            g_autoptr(GdkPixbuf) pixbuf = new_pixbuf(*node.icon, k_menu_icon_size);
            gtk_image_set_from_pixbuf(GTK_IMAGE(image), pixbuf);
            gtk_widget_show(image);
        } else {
            gtk_image_clear(GTK_IMAGE(image));
            gtk_widget_hide(image);
        }
    }
    if (GTK_IS_CHECK_MENU_ITEM(widget))
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), node.checked);
}

void sync_views(MenuNode& node) {
    node.syncing = true;
    for (auto* widget : std::vector<GtkWidget*>(node.widgets))
        apply(node, widget);
    node.syncing = false;
}

void populate(AppHandle& app, GtkWidget* shell, const std::shared_ptr<MenuNode>& container);

void watch_shell(AppHandle& app, GtkWidget* shell, const std::shared_ptr<MenuNode>& container) {
    container->shells.push_back(shell);
    g_signal_connect_data(shell, "destroy", G_CALLBACK(on_shell_destroy), new NodeLink{container, WeakAppHandle(app)},
            free_link, GConnectFlags(0));
}

GtkWidget* make_widget(AppHandle& app, const std::shared_ptr<MenuNode>& node) {
    GtkWidget* widget = nullptr;
    if (node->kind == MenuKind::Separator) {
        widget = gtk_separator_menu_item_new();
    } else {
        widget = node->kind == MenuKind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
        // A box of icon and label: GTK 3 has no undeprecated menu item with an image of its own.
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        GtkWidget* image = gtk_image_new();
        GtkWidget* label = gtk_accel_label_new("");
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_widget_set_hexpand(label, TRUE);
        gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        gtk_widget_show(box);
        gtk_widget_show(label);
        gtk_container_add(GTK_CONTAINER(widget), box);
        g_object_set_data(G_OBJECT(widget), "shell-label", label);
        g_object_set_data(G_OBJECT(widget), "shell-image", image);
        if (node->kind == MenuKind::Submenu) {
            GtkWidget* submenu = gtk_menu_new();
            watch_shell(app, submenu, node);
            populate(app, submenu, node);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
        }
    }
    node->widgets.push_back(widget);
    auto* link = new NodeLink{node, WeakAppHandle(app)};
    g_signal_connect(widget, "destroy", G_CALLBACK(on_item_destroy), link);
    node->syncing = true;
    apply(*node, widget);
    node->syncing = false;
    // Connected after the state is applied, so that setting a check item's state is not a click.
    g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activate), link, free_link, GConnectFlags(0));
    gtk_widget_show(widget);
    return widget;
}

void populate(AppHandle& app, GtkWidget* shell, const std::shared_ptr<MenuNode>& container) {
    for (auto const& child : container->children)
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), make_widget(app, child));
}

gboolean on_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
    auto* link = static_cast<NodeLink*>(data);
    auto node = link->node.lock();
    auto app = link->app.lock();
    if (!node || !app)
        return FALSE;
    activate(*app, node, std::nullopt);
    return TRUE;
}

void connect_accelerators(MenuState& state, AppHandle& app, const std::shared_ptr<MenuNode>& container) {
    for (auto const& child : container->children) {
        // A disabled item, or any item of a disabled submenu, cannot be reached with the mouse
        // either, so its shortcut is off too.
        if (!child->enabled)
            continue;
        if (child->kind == MenuKind::Submenu) {
            connect_accelerators(state, app, child);
            continue;
        }
        if (!child->accelerator)
            continue;
        GClosure* closure =
                g_cclosure_new(G_CALLBACK(on_accelerator), new NodeLink{child, WeakAppHandle(app)}, free_link);
        gtk_accel_group_connect(state.accel_group, child->accelerator->key,
                GdkModifierType(child->accelerator->modifiers), GTK_ACCEL_VISIBLE, closure);
        state.accel_closures.push_back(closure);
    }
}

// Keyboard shortcuts work for the items of the window menus; they are rebuilt after every change
// rather than patched, because a change anywhere in a tree (an item disabled, a submenu moved) can
// switch shortcuts below it on or off.
void refresh_accelerators(MenuState& state, AppHandle& app) {
    if (!state.accel_group)
        return;
    for (auto* closure : state.accel_closures)
        gtk_accel_group_disconnect(state.accel_group, closure);
    state.accel_closures.clear();
    for (auto const& [label, window_menu] : state.window_menus)
        connect_accelerators(state, app, window_menu.menu);
}

// Shows a changed list of items in every view of the container.
void refresh_items(MenuState& state, AppHandle& app, const std::shared_ptr<MenuNode>& container) {
    for (auto* shell : std::vector<GtkWidget*>(container->shells)) {
        g_autoptr(GList) old = gtk_container_get_children(GTK_CONTAINER(shell));
        for (GList* entry = old; entry; entry = entry->next)
            gtk_widget_destroy(GTK_WIDGET(entry->data));
        populate(app, shell, container);
    }
    refresh_accelerators(state, app);
}

void refresh_node(MenuState& state, AppHandle& app, MenuNode& node) {
    sync_views(node);
    refresh_accelerators(state, app);
}

// --- arguments --------------------------------------------------------------------------------

Result<std::shared_ptr<MenuNode>> node_arg(AppHandle& app, const Json& args, const std::string& key = "rid") {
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
    if (!rid)
        return std::shared_ptr<Image>();
    return image_resource(app, *rid);
}

Result<std::optional<Accelerator>> accelerator_arg(const Json& args) {
    auto text = TRY(internal::optional_text_arg(args, "accelerator"));
    if (!text)
        return std::optional<Accelerator>();
    return std::optional<Accelerator>(TRY(parse_accelerator(*text)));
}

Result<std::shared_ptr<MenuNode>> build_node(AppHandle& app, MenuState& state, const Json& spec, bool root, int depth);

// The items of `items`: rids of existing items, or descriptions of new ones. Nothing is changed
// here, so a bad entry anywhere leaves every menu as it was.
Result<std::vector<std::shared_ptr<MenuNode>>> items_arg(
        AppHandle& app, MenuState& state, const Json& items, const MenuNode* into, int depth) {
    if (!items.is_array())
        return std::unexpected(std::string("items: expected an array of item rids or item descriptions"));
    std::vector<std::shared_ptr<MenuNode>> nodes;
    for (auto const& entry : items) {
        std::shared_ptr<MenuNode> node;
        if (entry.is_object()) {
            node = TRY(build_node(app, state, entry, false, depth + 1));
        } else {
            auto rid = TRY(internal::rid_value(entry, "items"));
            node = TRY(menu_resource(app, rid));
            if (node->kind == MenuKind::Menu)
                return std::unexpected("items: " + item_name(*node) + " cannot be an item; use a submenu");
            if (into && contains(*node, into))
                return std::unexpected("items: " + item_name(*node) + " would contain itself");
            if (into && std::find(into->children.begin(), into->children.end(), node) != into->children.end())
                return std::unexpected("items: " + item_name(*node) + " is already in this menu");
        }
        if (std::find(nodes.begin(), nodes.end(), node) != nodes.end())
            return std::unexpected("items: " + item_name(*node) + " is listed twice");
        nodes.push_back(std::move(node));
    }
    return nodes;
}

Result<std::shared_ptr<MenuNode>> build_node(AppHandle& app, MenuState& state, const Json& spec, bool root, int depth) {
    if (depth > k_max_menu_depth)
        return std::unexpected("items: menus nest at most " + std::to_string(k_max_menu_depth) + " levels deep");
    if (!spec.is_object())
        return std::unexpected(std::string("expected an item description object"));
    auto kind_field = spec.find("kind");
    auto kind_text =
            kind_field != spec.end() && kind_field->is_string() ? kind_field->get<std::string>() : std::string();
    auto const* kind = std::find_if(
            k_kinds.begin(), k_kinds.end(), [&](const KindName& entry) { return kind_text == entry.name; });
    if (kind == k_kinds.end() || (kind->kind == MenuKind::Menu && !root))
        return std::unexpected(std::string(root ? "kind: expected menu, submenu, text, check, separator or predefined"
                                                : "kind: expected submenu, text, check, separator or predefined"));
    for (auto const& [key, value] : spec.items()) {
        if (key != "kind" && key != "id" &&
                std::find(kind->options.begin(), kind->options.end(), key) == kind->options.end())
            return std::unexpected("option " + key + " does not apply to a " + kind->name + " item");
    }
    auto node = std::make_shared<MenuNode>();
    node->kind = kind->kind;
    if (spec.contains("id")) {
        node->id = TRY(internal::text_arg(spec, "id"));
        if (node->id.empty())
            return std::unexpected(std::string("id: must not be empty"));
    }
    if (spec.contains("enabled"))
        node->enabled = TRY(internal::bool_arg(spec, "enabled"));
    if (spec.contains("checked"))
        node->checked = TRY(internal::bool_arg(spec, "checked"));
    node->accelerator = TRY(accelerator_arg(spec));
    node->icon = TRY(icon_arg(app, spec));
    if (node->kind == MenuKind::Predefined) {
        node->action = TRY(internal::text_arg(spec, "action"));
        auto const* action = find_action(node->action);
        if (!action)
            return std::unexpected("action: unknown predefined action " + node->action);
        node->text = action->text;
        if (!spec.contains("accelerator") && *action->accelerator)
            node->accelerator = TRY(parse_accelerator(action->accelerator));
        if (spec.contains("text"))
            node->text = TRY(internal::text_arg(spec, "text"));
    } else if (node->kind != MenuKind::Menu && node->kind != MenuKind::Separator) {
        node->text = TRY(internal::text_arg(spec, "text"));
    }
    if (spec.contains("items"))
        node->children = TRY(items_arg(app, state, spec["items"], nullptr, depth));
    if (node->id.empty())
        node->id = node->kind == MenuKind::Predefined ? node->action : "menu-item-" + std::to_string(state.next_item++);
    return node;
}

std::string past_the_end(std::size_t position, const MenuNode& container) {
    auto count = container.children.size();
    return "position: " + std::to_string(position) + " is past the end of the menu (it has " + std::to_string(count) +
            (count == 1 ? " item)" : " items)");
}

Result<Json> insert_items(AppHandle& app, const Invocation& call, std::optional<std::size_t> position) {
    auto& state = menu_state(app);
    auto container = TRY(container_arg(app, call.args));
    auto found = call.args.find("items");
    if (found == call.args.end())
        return std::unexpected(std::string("items: expected an array of item rids or item descriptions"));
    auto at = position.value_or(container->children.size());
    if (at > container->children.size())
        return std::unexpected(past_the_end(at, *container));
    auto nodes = TRY(items_arg(app, state, *found, container.get(), 0));
    container->children.insert(
            container->children.begin() + static_cast<std::ptrdiff_t>(at), nodes.begin(), nodes.end());
    refresh_items(state, app, container);
    return Json(nullptr);
}

Result<Json> set_window_menu(AppHandle& app, const std::string& label, std::shared_ptr<MenuNode> menu) {
    auto& state = menu_state(app);
    auto* window = app.window(label);
    if (!window || !window->window)
        return std::unexpected("window not found: " + label);
    GtkWidget* view = GTK_WIDGET(window->view);
    GtkWidget* box = gtk_widget_get_parent(view);
    if (box == GTK_WIDGET(window->window)) {
        // The web view fills the window until a menu bar first needs room above it.
        box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        g_autoptr(GtkWidget) held = GTK_WIDGET(g_object_ref(view));
        gtk_container_remove(GTK_CONTAINER(window->window), view);
        gtk_box_pack_end(GTK_BOX(box), view, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(window->window), box);
        gtk_widget_show(box);
    }
    if (auto old = state.window_menus.find(label); old != state.window_menus.end()) {
        gtk_widget_destroy(old->second.bar);
        state.window_menus.erase(old);
    }
    if (menu) {
        GtkWidget* bar = gtk_menu_bar_new();
        watch_shell(app, bar, menu);
        populate(app, bar, menu);
        gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(box), bar, 0);
        gtk_widget_show(bar);
        state.window_menus[label] = {std::move(menu), bar};
        if (!state.accel_group)
            state.accel_group = gtk_accel_group_new();
        if (!g_slist_find(gtk_accel_groups_from_object(G_OBJECT(window->window)), state.accel_group))
            gtk_window_add_accel_group(window->window, state.accel_group);
    }
    refresh_accelerators(state, app);
    return Json(nullptr);
}

Result<Json> popup(AppHandle& app, const Invocation& call) {
    auto menu = TRY(container_arg(app, call.args));
    auto label = call.window_label;
    if (call.args.contains("window"))
        label = TRY(internal::text_arg(call.args, "window"));
    auto* window = app.window(label);
    GdkWindow* surface = window && window->view ? gtk_widget_get_window(GTK_WIDGET(window->view)) : nullptr;
    if (!surface)
        return std::unexpected("window not found or not shown: " + label);
    GdkRectangle at{0, 0, 1, 1};
    if (auto position = call.args.find("position"); position != call.args.end() && !position->is_null()) {
        if (!position->is_object() || !position->contains("x") || !position->contains("y"))
            return std::unexpected(std::string("position: expected {x, y} in the window's logical pixels"));
        at.x = TRY(internal::int_value((*position)["x"], "position.x"));
        at.y = TRY(internal::int_value((*position)["y"], "position.y"));
    } else {
        GdkSeat* pointer_seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
        if (GdkDevice* pointer = pointer_seat ? gdk_seat_get_pointer(pointer_seat) : nullptr)
            gdk_window_get_device_position(surface, pointer, &at.x, &at.y, nullptr);
    }
    // The request arrives from the web process, not inside a GDK event, so GTK has no event to
    // take the pointer grab from. The page asks from a click in almost every case; a right-button
    // press on the web view at this moment stands in for it.
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
    GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
    trigger->button.window = GDK_WINDOW(g_object_ref(surface));
    trigger->button.button = 3;
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.x = at.x;
    trigger->button.y = at.y;
    if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
        gdk_event_set_device(trigger, pointer);
    GtkWidget* shown = new_popup_menu(app, menu);
    gtk_menu_attach_to_widget(GTK_MENU(shown), GTK_WIDGET(window->view), nullptr);
    // A popup menu lives until it closes; it is freed after the chosen item has been activated.
    g_signal_connect(shown, "deactivate", G_CALLBACK(+[](GtkMenuShell* closed, gpointer) {
        g_idle_add(
                [](gpointer widget) {
                    g_autoptr(GtkWidget) owned = GTK_WIDGET(widget);
                    gtk_widget_destroy(owned);
                    return G_SOURCE_REMOVE;
                },
                g_object_ref(closed));
    }),
            nullptr);
    gtk_menu_popup_at_rect(GTK_MENU(shown), surface, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
    gdk_event_free(trigger);
    return Json(nullptr);
}

Json created(AppHandle& app, const std::shared_ptr<MenuNode>& node) {
    return describe(app, node);
}

Result<std::shared_ptr<MenuNode>> default_menu(AppHandle& app, MenuState& state) {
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
    return build_node(app, state, spec, true, 0);
}

Command on_window_thread(std::string name, CommandHandler handler) {
    return Command{std::move(name), std::move(handler), Runs::OnWindowThread};
}

// A submenu rid for the commands that only mean something in a macOS application menu.
Result<Json> accept_submenu(AppHandle& app, const Invocation& call) {
    auto node = TRY(node_arg(app, call.args));
    if (node->kind != MenuKind::Submenu)
        return std::unexpected("rid: " + item_name(*node) + " is not a submenu");
    return Json(nullptr);
}

}

Result<std::shared_ptr<MenuNode>> menu_resource(AppHandle& app, std::uint32_t rid) {
    return app.resources().get<MenuNode>(rid);
}

GtkWidget* new_popup_menu(AppHandle& app, std::shared_ptr<MenuNode> menu) {
    GtkWidget* shown = gtk_menu_new();
    watch_shell(app, shown, menu);
    populate(app, shown, menu);
    g_object_set_data_full(G_OBJECT(shown), "shell-menu", new std::shared_ptr<MenuNode>(std::move(menu)),
            [](gpointer owned) { delete static_cast<std::shared_ptr<MenuNode>*>(owned); });
    return shown;
}

Plugin menu_plugin() {
    Plugin plugin;
    plugin.name = "menu";
    using K = MenuKind;
    plugin.commands = {
            on_window_thread("new",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto node = TRY(build_node(app, menu_state(app), call.args, true, 0));
                        return created(app, node);
                    }),
            on_window_thread("create_default",
                    [](AppHandle& app, const Invocation&) -> Result<Json> {
                        auto node = TRY(default_menu(app, menu_state(app)));
                        return created(app, node);
                    }),
            on_window_thread("append",
                    [](AppHandle& app, const Invocation& call) { return insert_items(app, call, std::nullopt); }),
            on_window_thread(
                    "prepend", [](AppHandle& app, const Invocation& call) { return insert_items(app, call, 0); }),
            on_window_thread("insert",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto position = TRY(internal::index_arg(call.args, "position"));
                        return insert_items(app, call, position);
                    }),
            on_window_thread("remove",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto container = TRY(container_arg(app, call.args));
                        auto item = TRY(node_arg(app, call.args, "item"));
                        auto found = std::find(container->children.begin(), container->children.end(), item);
                        if (found == container->children.end())
                            return std::unexpected("item: " + item_name(*item) + " is not in " + item_name(*container));
                        container->children.erase(found);
                        refresh_items(menu_state(app), app, container);
                        return Json(nullptr);
                    }),
            on_window_thread("remove_at",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto container = TRY(container_arg(app, call.args));
                        auto position = TRY(internal::index_arg(call.args, "position"));
                        if (position >= container->children.size())
                            return std::unexpected(past_the_end(position, *container));
                        auto removed = container->children[position];
                        container->children.erase(container->children.begin() + static_cast<std::ptrdiff_t>(position));
                        refresh_items(menu_state(app), app, container);
                        return describe(app, removed);
                    }),
            on_window_thread("items",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto container = TRY(container_arg(app, call.args));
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
                                if (child->id == id)
                                    return child;
                                if (auto below = find(*child))
                                    return below;
                            }
                            return nullptr;
                        };
                        auto found = find(*container);
                        return found ? describe(app, found) : Json(nullptr);
                    }),
            on_window_thread("text",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto node =
                                TRY(item_arg(app, call.args, {K::Submenu, K::Text, K::Check, K::Predefined}, "text"));
                        return Json(node->text);
                    }),
            on_window_thread("set_text",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto node =
                                TRY(item_arg(app, call.args, {K::Submenu, K::Text, K::Check, K::Predefined}, "text"));
                        node->text = TRY(internal::text_arg(call.args, "text"));
                        refresh_node(menu_state(app), app, *node);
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
                        refresh_node(menu_state(app), app, *node);
                        return Json(nullptr);
                    }),
            on_window_thread("is_checked",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto node = TRY(item_arg(app, call.args, {K::Check}, "checked state"));
                        return Json(node->checked);
                    }),
            on_window_thread("set_checked",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto node = TRY(item_arg(app, call.args, {K::Check}, "checked state"));
                        node->checked = TRY(internal::bool_arg(call.args, "checked"));
                        refresh_node(menu_state(app), app, *node);
                        return Json(nullptr);
                    }),
            on_window_thread("set_accelerator",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto node = TRY(item_arg(app, call.args, {K::Text, K::Check, K::Predefined}, "accelerator"));
                        if (!call.args.contains("accelerator"))
                            return std::unexpected(std::string("accelerator: expected a string or null"));
                        node->accelerator = TRY(accelerator_arg(call.args));
                        refresh_node(menu_state(app), app, *node);
                        return Json(nullptr);
                    }),
            on_window_thread("set_icon",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto node = TRY(item_arg(app, call.args, {K::Submenu, K::Text, K::Check}, "icon"));
                        if (!call.args.contains("icon"))
                            return std::unexpected(std::string("icon: expected an image rid or null"));
                        node->icon = TRY(icon_arg(app, call.args));
                        refresh_node(menu_state(app), app, *node);
                        return Json(nullptr);
                    }),
            on_window_thread("popup", popup),
            on_window_thread("set_as_window_menu",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto label = call.window_label;
                        if (call.args.contains("window"))
                            label = TRY(internal::text_arg(call.args, "window"));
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
