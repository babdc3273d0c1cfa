/*
 * Shows menu model nodes as GTK 3 widgets (window menu bars, submenus and popup menus) and keeps
 * those widgets in step with the model. Each node records its own widgets and the menu shells that
 * list its children; destroy signals take widgets off those lists. Signal data holds only weak
 * references, so handlers do nothing once the node or the app is gone. A click or a keyboard
 * shortcut reaches activate, which emits a menu event or performs a predefined action on the main
 * window. After a model change, refresh_items rebuilds the children in each shell of a container
 * and refresh_node reapplies one node's state; both then rebuild every shortcut.
 */
#include "builtins/internal/menu_views.h"

#include "builtins/internal/menu_model.h"
#include "builtins/internal/resource_args.h"
#include "events/events.h"

#include <gtk/gtk.h>
#include <map>
#include <webkit2/webkit2.h>

namespace quorvel::shell::builtins::internal {

namespace {

// Pixel size that new_pixbuf scales an item's icon to.
constexpr int k_menu_icon_size = 16;

// The menu shown as one window's menu bar; bar is destroyed when that window's menu is replaced or
// removed.
struct WindowMenu {
    std::shared_ptr<MenuNode> menu;
    GtkWidget* bar = nullptr;
};

// The menu command set's own state (window thread only).
struct MenuState {
    // Keyed by window label, holding at most one entry per window because set_window_menu erases
    // the old entry before adding a new one.
    std::map<std::string, WindowMenu> window_menus;
    // The keyboard shortcuts of the window menus, rebuilt after every change to a menu.
    GtkAccelGroup* accel_group = nullptr;
    // The closures connected to accel_group, kept so that a refresh disconnects exactly these
    // before connecting new ones.
    std::vector<GClosure*> accel_closures;

    MenuState() = default;
    // Copies are deleted because each copy would unref the same accel_group in its destructor.
    MenuState(const MenuState&) = delete;
    MenuState& operator=(const MenuState&) = delete;
    ~MenuState() { g_clear_object(&accel_group); }
};

MenuState& menu_state(AppHandle& app) {
    return app.state_or_default<MenuState>();
}

// --- views ------------------------------------------------------------------------------------

struct NodeLink {
    // Weak references, so a widget or closure never keeps a node or the app alive; handlers lock
    // both and return early if either has expired.
    std::weak_ptr<MenuNode> node;
    WeakAppHandle app;
};

// Destroy notify for signal data and closures, so each link is freed together with the handler
// that owns it.
void free_link(gpointer data, GClosure*) {
    delete static_cast<NodeLink*>(data);
}

// Predefined actions act on the main window whichever window's menu was used. Editing actions go
// to the web view. Window actions toggle from the current GDK state, and an unknown action does
// nothing.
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
    // Before the window is realized there is no GdkWindow; the state is then empty, so maximize
    // and fullscreen switch on.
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
    // syncing is set while sync_views pushes state into widgets, so the activate signal a check
    // item raises when set programmatically is not taken for a user choice. A disabled node
    // ignores its shortcut as well.
    if (node->syncing || !node->enabled)
        return;
    switch (node->kind) {
    case MenuKind::Text:
        events::emit(app, k_menu_event, Json{{"id", node->id}});
        break;
    case MenuKind::Check:
        // A click passes the state GTK already set, while a shortcut passes nothing and flips it,
        // e.g. true becomes false. sync_views then shows the new state in every other view of the
        // node.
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

// Handles a menu item's activate signal; for a check item it reads the state GTK has just toggled.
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

// Keeps node->widgets limited to widgets that still exist, so sync_views never touches a destroyed
// one.
void on_item_destroy(GtkWidget* widget, gpointer data) {
    if (auto node = static_cast<NodeLink*>(data)->node.lock())
        std::erase(node->widgets, widget);
}

// Keeps node->shells limited to live shells, so refresh_items never refills a destroyed one.
void on_shell_destroy(GtkWidget* widget, gpointer data) {
    if (auto node = static_cast<NodeLink*>(data)->node.lock())
        std::erase(node->shells, widget);
}

// Copies the node's state into one widget. The label and image are the ones make_widget stored as
// object data; a separator has neither and only needs no state. A missing accelerator passes key
// 0, which clears the shortcut shown.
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

// syncing is held across the whole loop, which runs over a copy of the widget list, so activate
// ignores the signals that set_active raises on check items.
void sync_views(MenuNode& node) {
    node.syncing = true;
    for (auto* widget : std::vector<GtkWidget*>(node.widgets))
        apply(node, widget);
    node.syncing = false;
}

void populate(AppHandle& app, GtkWidget* shell, const std::shared_ptr<MenuNode>& container);

// Records shell as a view of container's children, so that refresh_items can rebuild it; its
// destroy signal takes it off the list.
void watch_shell(AppHandle& app, GtkWidget* shell, const std::shared_ptr<MenuNode>& container) {
    container->shells.push_back(shell);
    g_signal_connect_data(shell, "destroy", G_CALLBACK(on_shell_destroy), new NodeLink{container, WeakAppHandle(app)},
            free_link, GConnectFlags(0));
}

// One link serves both the destroy and activate handlers, and only the activate connection frees
// it. It is therefore freed when the widget's handlers are dropped at destruction.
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
        // A submenu gets its own GtkMenu shell, watched and filled recursively, so a change to
        // that submenu's children rebuilds it everywhere it is shown.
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

// Appends one fresh widget per child, in the model's order.
void populate(AppHandle& app, GtkWidget* shell, const std::shared_ptr<MenuNode>& container) {
    for (auto const& child : container->children)
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), make_widget(app, child));
}

// Returns TRUE to mark the key as handled. It returns FALSE when the node or the app is gone,
// which lets the key go on to other handlers.
gboolean on_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
    auto* link = static_cast<NodeLink*>(data);
    auto node = link->node.lock();
    auto app = link->app.lock();
    if (!node || !app)
        return FALSE;
    activate(*app, node, std::nullopt);
    return TRUE;
}

// Walks the tree depth first. A submenu's own accelerator is never connected, only those of its
// leaf items. Each closure owns a new link that is freed with the closure.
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
    // There is no accel group until the first window menu is set, so there are no shortcuts to
    // rebuild.
    if (!state.accel_group)
        return;
    for (auto* closure : state.accel_closures)
        gtk_accel_group_disconnect(state.accel_group, closure);
    state.accel_closures.clear();
    // Every window menu connects into the one shared group, and set_window_menu adds that group to
    // each window that has a menu.
    for (auto const& [label, window_menu] : state.window_menus)
        connect_accelerators(state, app, window_menu.menu);
}

// Shows a changed list of items in every view of the container.
void refresh_items(MenuState& state, AppHandle& app, const std::shared_ptr<MenuNode>& container) {
    // Destroys the current child widgets, whose destroy handlers drop them from their nodes'
    // widget lists, then builds fresh widgets from the container's children.
    for (auto* shell : std::vector<GtkWidget*>(container->shells)) {
        g_autoptr(GList) old = gtk_container_get_children(GTK_CONTAINER(shell));
        for (GList* entry = old; entry; entry = entry->next)
            gtk_widget_destroy(GTK_WIDGET(entry->data));
        populate(app, shell, container);
    }
    refresh_accelerators(state, app);
}

// For a node whose own fields changed: its views are reapplied, and its shortcuts are rebuilt in
// case its enabled flag or accelerator changed.
void refresh_node(MenuState& state, AppHandle& app, MenuNode& node) {
    sync_views(node);
    refresh_accelerators(state, app);
}

}

// Public entry points that fetch the app's MenuState for the helpers above.
void refresh_items(AppHandle& app, const std::shared_ptr<MenuNode>& container) {
    refresh_items(menu_state(app), app, container);
}

void refresh_node(AppHandle& app, MenuNode& node) {
    refresh_node(menu_state(app), app, node);
}

// Replaces the menu bar of the window with this label, or removes it when menu is null, and
// answers null on success.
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
        // The extra reference keeps the view alive while it is out of any container, and g_autoptr
        // drops it after the view is packed again.
        g_autoptr(GtkWidget) held = GTK_WIDGET(g_object_ref(view));
        gtk_container_remove(GTK_CONTAINER(window->window), view);
        gtk_box_pack_end(GTK_BOX(box), view, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(window->window), box);
        gtk_widget_show(box);
    }
    if (auto old = state.window_menus.find(label); old != state.window_menus.end()) {
        // Destroying the old bar runs its destroy handler, which removes it from its menu's
        // shells.
        gtk_widget_destroy(old->second.bar);
        state.window_menus.erase(old);
    }
    if (menu) {
        GtkWidget* bar = gtk_menu_bar_new();
        watch_shell(app, bar, menu);
        populate(app, bar, menu);
        gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
        // The view was packed at the end, so moving the bar to index 0 puts it above the view.
        gtk_box_reorder_child(GTK_BOX(box), bar, 0);
        gtk_widget_show(bar);
        state.window_menus[label] = {std::move(menu), bar};
        if (!state.accel_group)
            state.accel_group = gtk_accel_group_new();
        // The group is added to a window only once, even when that window's menu is set again.
        if (!g_slist_find(gtk_accel_groups_from_object(G_OBJECT(window->window)), state.accel_group))
            gtk_window_add_accel_group(window->window, state.accel_group);
    }
    // Runs even when menu is null, so the shortcuts of a removed menu stop working.
    refresh_accelerators(state, app);
    return Json(nullptr);
}

// Shows a container as a popup over the web view of the calling window, or of the one named by
// "window". It opens at the given position, or else at the pointer position relative to the view.
Result<Json> popup(AppHandle& app, const Invocation& call) {
    auto menu = TRY(container_arg(app, call.args));
    auto label = call.window_label;
    if (call.args.contains("window"))
        label = TRY(internal::text_arg(call.args, "window"));
    auto* window = app.window(label);
    GdkWindow* surface = window && window->view ? gtk_widget_get_window(GTK_WIDGET(window->view)) : nullptr;
    if (!surface)
        return std::unexpected("window not found or not shown: " + label);
    // A 1×1 anchor; with both gravities north-west, the menu's top-left corner lands on the point.
    GdkRectangle at{0, 0, 1, 1};
    if (auto position = call.args.find("position"); position != call.args.end() && !position->is_null()) {
        if (!position->is_object() || !position->contains("x") || !position->contains("y"))
            return std::unexpected(std::string("position: expected {x, y} in the window's logical pixels"));
        at.x = TRY(internal::int_value((*position)["x"], "position.x"));
        at.y = TRY(internal::int_value((*position)["y"], "position.y"));
    } else {
        // Without a seat or a pointer the point stays at 0, 0.
        GdkSeat* pointer_seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
        if (GdkDevice* pointer = pointer_seat ? gdk_seat_get_pointer(pointer_seat) : nullptr)
            gdk_window_get_device_position(surface, pointer, &at.x, &at.y, nullptr);
    }
    // The request arrives from the web process, not inside a GDK event, so GTK has no event to
    // take the pointer grab from. The page asks from a click in almost every case; a right-button
    // press on the web view at this moment stands in for it.
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
    GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
    // The window is ref'd because gdk_event_free releases the event's window.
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
        // Destroying from an idle callback lets the chosen item's activate run first. The extra
        // ref taken here is released by g_autoptr.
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

}

namespace quorvel::shell::builtins {

// Builds a new GtkMenu for the container and stores a shared_ptr to the node on the widget. Its
// handlers hold only weak references, so this keeps the node alive for as long as the popup
// exists, and the pointer is deleted with the widget.
GtkWidget* new_popup_menu(AppHandle& app, std::shared_ptr<MenuNode> menu) {
    GtkWidget* shown = gtk_menu_new();
    internal::watch_shell(app, shown, menu);
    internal::populate(app, shown, menu);
    g_object_set_data_full(G_OBJECT(shown), "shell-menu", new std::shared_ptr<MenuNode>(std::move(menu)),
            [](gpointer owned) { delete static_cast<std::shared_ptr<MenuNode>*>(owned); });
    return shown;
}

}
