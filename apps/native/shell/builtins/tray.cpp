/*
 * Implements the tray command set on GtkStatusIcon. Each icon is a Tray held in two places: a
 * per-app TrayState map keyed by its id, and the app's resource table under a rid, which the page
 * passes to the setters. create checks every option, builds the GTK icon, connects a click handler
 * through a TrayLink that holds only weak references, and registers the tray. Clicks become
 * tray-event events and may pop up the tray's menu. Every command is registered to run on the
 * window thread.
 */
#include "builtins/tray.h"

#include "builtins/image.h"
#include "builtins/internal/resource_args.h"
#include "builtins/menu.h"
#include "events/events.h"

#include <gtk/gtk.h>
#include <map>

// GtkStatusIcon is deprecated in GTK 3, yet it is the only notification-area icon GTK 3 offers
// without a further library; GTK 4 has none at all. The deprecation warnings are silenced for
// this file alone, so that the build stays free of them everywhere else.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace quorvel::shell::builtins {

namespace {

// One tray icon and the options set on it. Copying is disabled because it owns a GtkStatusIcon
// reference and a menu widget, which the destructor releases once.
struct Tray {
    static constexpr const char* k_resource_kind = "a tray icon";

    std::string id;
    GtkStatusIcon* icon = nullptr;
    std::shared_ptr<Image> image;
    std::shared_ptr<MenuNode> menu;
    // The popup view of `menu`, kept while the menu is set so that it follows every change.
    GtkWidget* menu_view = nullptr;
    bool menu_on_left_click = false;
    // icon_as_template and temp_dir are only stored; nothing else in this file reads them.
    bool icon_as_template = false;
    std::optional<std::string> temp_dir;
    // The resource id last handed to the page; it is 0 until rid_of registers the tray.
    std::uint32_t rid = 0;

    Tray() = default;
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;
    // Destroys the menu first, then hides the icon before releasing the reference, so removal from
    // the panel does not depend on when the object is finalized.
    ~Tray() {
        drop_menu_view();
        if (icon)
            gtk_status_icon_set_visible(icon, FALSE);
        g_clear_object(&icon);
    }

    // Destroys the popup menu and releases the reference taken by g_object_ref_sink in set_menu. A
    // second call does nothing, since menu_view is reset to null.
    void drop_menu_view() {
        if (!menu_view)
            return;
        gtk_widget_destroy(menu_view);
        g_clear_object(&menu_view);
    }
};

struct TrayState {
    // The std::less<> comparator allows lookups by std::string_view without building a
    // std::string, as tray_icon_object does.
    std::map<std::string, std::shared_ptr<Tray>, std::less<>> trays;
    // Counter for generated "tray-N" ids. It only increases, so a number is not handed out twice
    // within one app.
    std::uint64_t next_tray = 1;
};

TrayState& tray_state(AppHandle& app) {
    return app.state_or_default<TrayState>();
}

// Data passed to the button-press handler. Both references are weak, so the connected signal keeps
// neither the tray nor the app alive, and the handler checks both before using them.
struct TrayLink {
    std::weak_ptr<Tray> tray;
    WeakAppHandle app;
};

// GDK numbers the buttons 1, 2 and 3 for left, middle and right; every other button is reported as
// "other".
const char* button_name(guint button) {
    switch (button) {
    case 1:
        return "left";
    case 2:
        return "middle";
    case 3:
        return "right";
    default:
        return "other";
    }
}

// Only single and double presses are handled. Anything else, or a tray or app that is gone,
// returns FALSE so GTK carries on. GTK delivers two GDK_BUTTON_PRESS events before a
// GDK_2BUTTON_PRESS, so a double click emits "click", "click" and then "double-click".
gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* link = static_cast<TrayLink*>(data);
    auto tray = link->tray.lock();
    auto app = link->app.lock();
    if (!tray || !app || (event->type != GDK_BUTTON_PRESS && event->type != GDK_2BUTTON_PRESS))
        return FALSE;
    bool double_click = event->type == GDK_2BUTTON_PRESS;
    // Root coordinates are truncated to whole pixels, both for the event and for the menu
    // position.
    int x = static_cast<int>(event->x_root);
    int y = static_cast<int>(event->y_root);
    events::emit(*app, k_tray_event,
            Json{
                    {"id", tray->id},
                    {"kind", double_click ? "double-click" : "click"},
                    {"button", button_name(event->button)},
                    {"position", {{"x", x}, {"y", y}}},
            });
    // The right button opens the menu; the left button does so only when menuOnLeftClick is set. A
    // double click never opens it, nothing opens without a menu, and the event above is emitted
    // either way.
    bool wants_menu = event->button == 3 || (event->button == 1 && tray->menu_on_left_click);
    if (!double_click && wants_menu && tray->menu_view) {
        // Placed at the click on the screen: the notification area's own window may belong to
        // another process, so the root window is the one frame both sides share.
        GdkRectangle at{x, y, 1, 1};
        gtk_menu_popup_at_rect(GTK_MENU(tray->menu_view), gdk_screen_get_root_window(gdk_screen_get_default()), &at,
                GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, reinterpret_cast<GdkEvent*>(event));
    }
    // TRUE marks the press as handled whether or not a menu opened.
    return TRUE;
}

void show_icon(AppHandle& app, Tray& tray) {
    // Without an image of its own the tray shows the application's icon, never an empty square.
    g_autoptr(GdkPixbuf) pixbuf = nullptr;
    // The tray's own image takes precedence. Otherwise the app icon is used only when its byte
    // count equals width * height * 4, e.g. 4096 for 32 x 32. That product is computed in size_t
    // so large sizes cannot overflow int.
    if (tray.image) {
        pixbuf = new_pixbuf(*tray.image);
    } else if (auto const& icon = app.context().icon; icon.width > 0 && icon.height > 0 &&
               icon.rgba.size() == static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
        Image fallback{icon.width, icon.height, {}};
        auto const* bytes = reinterpret_cast<const std::uint8_t*>(icon.rgba.data());
        fallback.rgba.assign(bytes, bytes + icon.rgba.size());
        pixbuf = new_pixbuf(fallback);
    }
    if (pixbuf) {
        gtk_status_icon_set_from_pixbuf(tray.icon, pixbuf);
    } else {
        // When no pixbuf could be made, a themed generic icon name is shown instead.
        gtk_status_icon_set_from_icon_name(tray.icon, "application-x-executable");
    }
}

// Looks up the Tray registered under the required rid argument in the app's resource table.
Result<std::shared_ptr<Tray>> tray_arg(AppHandle& app, const Json& args) {
    auto rid = TRY(internal::rid_arg(args));
    return app.resources().get<Tray>(rid);
}

// When no rid is given, returns an empty pointer, which show_icon treats as "use the app icon".
Result<std::shared_ptr<Image>> icon_arg(AppHandle& app, const Json& args) {
    auto rid = TRY(internal::optional_rid_arg(args, "icon"));
    if (!rid)
        return std::shared_ptr<Image>();
    return image_resource(app, *rid);
}

// Works like icon_arg for menus, and also rejects a menu resource whose kind is neither Menu nor
// Submenu.
Result<std::shared_ptr<MenuNode>> menu_arg(AppHandle& app, const Json& args) {
    auto rid = TRY(internal::optional_rid_arg(args, "menu"));
    if (!rid)
        return std::shared_ptr<MenuNode>();
    auto menu = TRY(menu_resource(app, *rid));
    if (menu->kind != MenuKind::Menu && menu->kind != MenuKind::Submenu)
        return std::unexpected("menu: resource " + std::to_string(*rid) + " is not a menu or submenu");
    return menu;
}

// Accepts only absolute paths, e.g. "/tmp/x" but not "tmp/x"; when no path is given, the result is
// an empty optional.
Result<std::optional<std::string>> temp_dir_arg(const Json& args, const std::string& key) {
    auto path = TRY(internal::optional_text_arg(args, key));
    if (path && !std::filesystem::path(*path).is_absolute())
        return std::unexpected(key + ": " + *path + " is not absolute");
    return path;
}

// Destroys the old popup view before the new menu is stored, and builds a view only for a non-null
// menu. g_object_ref_sink takes ownership of the floating widget so that drop_menu_view can
// release it later.
void set_menu(AppHandle& app, Tray& tray, std::shared_ptr<MenuNode> menu) {
    tray.drop_menu_view();
    tray.menu = std::move(menu);
    if (tray.menu)
        tray.menu_view = GTK_WIDGET(g_object_ref_sink(new_popup_menu(app, tray.menu)));
}

// Keeps the stored rid while the resource table still holds this same tray. Otherwise, e.g. after
// the page closed the rid, the tray is registered again and the new id is stored, so get_by_id
// always hands out a rid that resolves.
std::uint32_t rid_of(AppHandle& app, const std::shared_ptr<Tray>& tray) {
    if (tray->rid == 0 || !app.resources().holds(tray->rid, tray))
        tray->rid = app.resources().add(tray);
    return tray->rid;
}

Result<Json> create(AppHandle& app, const Invocation& call) {
    // Unknown keys are rejected up front, so a misspelt option fails instead of being silently
    // ignored.
    static const std::vector<std::string_view> k_options{
            "id", "icon", "menu", "tooltip", "title", "visible", "menuOnLeftClick", "iconAsTemplate", "tempDirPath"};
    for (auto const& [key, value] : call.args.items()) {
        if (std::find(k_options.begin(), k_options.end(), key) == k_options.end())
            return std::unexpected("unknown tray option " + key);
    }
    auto& state = tray_state(app);
    std::string id;
    // An id chosen by the page must be non-empty and unused; without one, an id is generated
    // further down.
    if (call.args.contains("id")) {
        id = TRY(internal::text_arg(call.args, "id"));
        if (id.empty())
            return std::unexpected(std::string("id: must not be empty"));
        if (state.trays.contains(id))
            return std::unexpected("a tray icon with id " + id + " already exists");
    }
    // Every option is read before anything is made, so a bad one leaves no half-made icon.
    auto image = TRY(icon_arg(app, call.args));
    auto menu = TRY(menu_arg(app, call.args));
    auto tooltip = TRY(internal::optional_text_arg(call.args, "tooltip"));
    auto title = TRY(internal::optional_text_arg(call.args, "title"));
    bool visible = call.args.contains("visible") ? TRY(internal::bool_arg(call.args, "visible")) : true;
    bool on_left =
            call.args.contains("menuOnLeftClick") ? TRY(internal::bool_arg(call.args, "menuOnLeftClick")) : false;
    bool as_template =
            call.args.contains("iconAsTemplate") ? TRY(internal::bool_arg(call.args, "iconAsTemplate")) : false;
    auto temp_dir = TRY(temp_dir_arg(call.args, "tempDirPath"));
    // Generated ids skip any the page has taken: if "tray-1" exists, the counter moves on to
    // "tray-2".
    while (id.empty() || state.trays.contains(id))
        id = "tray-" + std::to_string(state.next_tray++);

    auto tray = std::make_shared<Tray>();
    tray->id = id;
    tray->image = std::move(image);
    tray->menu_on_left_click = on_left;
    tray->icon_as_template = as_template;
    tray->temp_dir = std::move(temp_dir);
    tray->icon = gtk_status_icon_new();
    show_icon(app, *tray);
    // An absent tooltip clears it, and an absent title falls back to the package name.
    gtk_status_icon_set_tooltip_text(tray->icon, tooltip ? tooltip->c_str() : nullptr);
    gtk_status_icon_set_title(tray->icon, title ? title->c_str() : app.package().name.c_str());
    // The TrayLink lives on the heap and is deleted by the destroy notify when the handler is
    // disconnected or the icon is finalized.
    g_signal_connect_data(
            tray->icon, "button-press-event", G_CALLBACK(on_button_press), new TrayLink{tray, WeakAppHandle(app)},
            [](gpointer owned, GClosure*) { delete static_cast<TrayLink*>(owned); }, GConnectFlags(0));
    set_menu(app, *tray, std::move(menu));
    gtk_status_icon_set_visible(tray->icon, visible);
    // The map holds its own reference beside the resource table's; remove_by_id drops both.
    state.trays[id] = tray;
    return Json{{"rid", rid_of(app, tray)}, {"id", id}};
}

// Marks a command to run on the window thread; every tray command is built this way.
Command on_window_thread(std::string name, CommandHandler handler) {
    return Command{std::move(name), std::move(handler), Runs::OnWindowThread};
}

// A command that changes one property of a tray icon.
template <typename Change> Command setter(std::string name, Change change) {
    // Captures `change` by value, looks up the tray by its rid argument, applies the change and
    // answers null. If either step fails, its error is returned instead.
    return on_window_thread(std::move(name), [change](AppHandle& app, const Invocation& call) -> Result<Json> {
        auto tray = TRY(tray_arg(app, call.args));
        TRY_VOID(change(app, *tray, call.args));
        return Json(nullptr);
    });
}

}

// Returns the icon without taking a reference, so the pointer is valid only while something still
// holds the tray.
GObject* tray_icon_object(AppHandle& app, std::string_view id) {
    auto& state = tray_state(app);
    auto found = state.trays.find(id);
    return found == state.trays.end() ? nullptr : G_OBJECT(found->second->icon);
}

Plugin tray_plugin() {
    Plugin plugin;
    plugin.name = "tray";
    plugin.commands = {
            on_window_thread("new", create),
            on_window_thread("get_by_id",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        // An unknown id answers null, not an error.
                        auto id = TRY(internal::text_arg(call.args, "id"));
                        auto& state = tray_state(app);
                        auto found = state.trays.find(id);
                        if (found == state.trays.end())
                            return Json(nullptr);
                        return Json{{"rid", rid_of(app, found->second)}, {"id", id}};
                    }),
            on_window_thread("remove_by_id",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto id = TRY(internal::text_arg(call.args, "id"));
                        auto& state = tray_state(app);
                        auto found = state.trays.find(id);
                        if (found == state.trays.end())
                            return Json(false);
                        // Copying the shared pointer keeps the Tray alive past the erase, so it
                        // can still be hidden and its rid closed.
                        auto tray = found->second;
                        state.trays.erase(found);
                        // The icon leaves the panel now, whoever else still holds the object.
                        tray->drop_menu_view();
                        gtk_status_icon_set_visible(tray->icon, FALSE);
                        // Closing the rid drops the resource table's reference. The Tray is freed
                        // once no other holder remains, and its destructor then releases the GTK
                        // icon.
                        app.resources().close(tray->rid);
                        return Json(true);
                    }),
            setter("set_icon",
                    [](AppHandle& app, Tray& tray, const Json& args) -> Result<void> {
                        // The key must be present, but it may be null to go back to the app icon.
                        if (!args.contains("icon"))
                            return std::unexpected(std::string("icon: expected an image rid or null"));
                        tray.image = TRY(icon_arg(app, args));
                        show_icon(app, tray);
                        return {};
                    }),
            // Template icons (drawn in the menu bar's colour) exist on macOS only; the setting is kept
            // and has no effect on this desktop.
            setter("set_icon_as_template",
                    [](AppHandle&, Tray& tray, const Json& args) -> Result<void> {
                        tray.icon_as_template = TRY(internal::bool_arg(args, "asTemplate"));
                        return {};
                    }),
            setter("set_icon_with_as_template",
                    [](AppHandle& app, Tray& tray, const Json& args) -> Result<void> {
                        if (!args.contains("icon"))
                            return std::unexpected(std::string("icon: expected an image rid or null"));
                        // Both arguments are read before the tray is touched, so a bad asTemplate
                        // leaves the image unchanged.
                        auto image = TRY(icon_arg(app, args));
                        tray.icon_as_template = TRY(internal::bool_arg(args, "asTemplate"));
                        tray.image = std::move(image);
                        show_icon(app, tray);
                        return {};
                    }),
            setter("set_menu",
                    [](AppHandle& app, Tray& tray, const Json& args) -> Result<void> {
                        if (!args.contains("menu"))
                            return std::unexpected(std::string("menu: expected a menu rid or null"));
                        // A null menu removes the menu; set_menu then leaves menu_view empty and
                        // clicks open nothing.
                        set_menu(app, tray, TRY(menu_arg(app, args)));
                        return {};
                    }),
            setter("set_show_menu_on_left_click",
                    [](AppHandle&, Tray& tray, const Json& args) -> Result<void> {
                        tray.menu_on_left_click = TRY(internal::bool_arg(args, "onLeft"));
                        return {};
                    }),
            // GtkStatusIcon hands its pixels to the panel directly and writes no files, so the
            // directory is only kept (and checked) for callers that read it back.
            setter("set_temp_dir_path",
                    [](AppHandle&, Tray& tray, const Json& args) -> Result<void> {
                        tray.temp_dir = TRY(temp_dir_arg(args, "path"));
                        return {};
                    }),
            setter("set_title",
                    [](AppHandle& app, Tray& tray, const Json& args) -> Result<void> {
                        auto title = TRY(internal::optional_text_arg(args, "title"));
                        // Omitting the title resets it to the package name.
                        gtk_status_icon_set_title(tray.icon, title ? title->c_str() : app.package().name.c_str());
                        return {};
                    }),
            setter("set_tooltip",
                    [](AppHandle&, Tray& tray, const Json& args) -> Result<void> {
                        auto tooltip = TRY(internal::optional_text_arg(args, "tooltip"));
                        gtk_status_icon_set_tooltip_text(tray.icon, tooltip ? tooltip->c_str() : nullptr);
                        return {};
                    }),
            setter("set_visible",
                    [](AppHandle&, Tray& tray, const Json& args) -> Result<void> {
                        gtk_status_icon_set_visible(tray.icon, TRY(internal::bool_arg(args, "visible")));
                        return {};
                    }),
    };
    return plugin;
}

}

G_GNUC_END_IGNORE_DEPRECATIONS
