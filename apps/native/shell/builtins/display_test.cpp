// The menu and tray command sets on a real display (the test runs under Xvfb): the GTK views of a
// menu follow the page's changes, activation reaches the event system, keyboard shortcuts work
// through the window, and tray icons take their properties and report clicks.
#include "app/app.h"
#include "builtins/internal/command_harness.h"
#include "builtins/menu.h"
#include "builtins/tray.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <functional>

namespace {

using namespace quorvel::shell;
using builtins::testing::CommandHarness;

// Serves one small page at index.html and nothing else, with no hash sources, so the window has
// something to load.
class BlankPage final : public AssetProvider {
public:
    void setup(AppHandle&) override { }
    std::optional<Bytes> get(std::string_view path) override {
        if (path != "index.html")
            return std::nullopt;
        return Bytes::from_string("<!doctype html><html><body>menus</body></html>");
    }
    std::vector<std::string> paths() override { return {"index.html"}; }
    std::vector<std::string> page_hash_sources(std::string_view) override { return {}; }
};

// A 2 × 2 application icon, so that a tray icon without an image of its own can be recognised.
constexpr std::array<std::byte, 16> k_app_icon{};

// One event emitted by native code, as the probe plugin received it.
struct Recorded {
    std::string event;
    Json payload;
};

// Runs `body` once the main window is shown, then closes the window. `events` collects what
// native code emitted meanwhile.
void with_window(const std::function<void(AppHandle&, CommandHarness&, std::vector<Recorded>&)>& body) {
    // A minimal configuration: one default window, a 2 × 2 icon that the tray test recognises by
    // its width, and the blank page as assets.
    Context context;
    context.package = {"Probe", "9.9.9"};
    context.identifier = "dev.tallowin.quorvel.test";
    context.names = {"quorvel-app", "__QUORVEL_SHELL__", "quorvel"};
    context.windows = {WindowConfig{}};
    context.icon = {2, 2, std::span<const std::byte>(k_app_icon)};
    context.assets = std::make_shared<BlankPage>();
    std::vector<Recorded> events;
    Plugin probe;
    probe.name = "probe";
    // Captured by reference: events lives in this frame, and the body reads it only while it runs
    // inside built->run().
    probe.on_event = [&](AppHandle&, const std::string& event, const Json& payload) {
        events.push_back({event, payload});
    };
    // Heap-allocated state for the timeout callback: pointers to the body and the event list plus
    // a copy of the app handle; the timeout's destroy notify deletes it.
    struct Pending {
        const std::function<void(AppHandle&, CommandHarness&, std::vector<Recorded>&)>* body;
        std::vector<Recorded>* events;
        AppHandle app;
    };
    // The setup step only schedules the body 300 ms later at default priority and reports success
    // at once.
    auto built = Builder(std::move(context))
                         .plugin(std::move(probe))
                         .setup([&](AppHandle& app) -> quorvel::Result<void> {
                             // Let the window be mapped and the web view realised before the body runs.
                             g_timeout_add_full(
                                     G_PRIORITY_DEFAULT, 300,
                                     [](gpointer data) {
                                         auto* pending = static_cast<Pending*>(data);
                                         CommandHarness shell(pending->app);
                                         (*pending->body)(pending->app, shell, *pending->events);
                                         // An ASSERT failure in the body only returns from the
                                         // body, so the window is still destroyed here.
                                         gtk_widget_destroy(GTK_WIDGET(pending->app.main_window()));
                                         // One-shot timeout: returning G_SOURCE_REMOVE removes it,
                                         // and the removal deletes Pending.
                                         return G_SOURCE_REMOVE;
                                     },
                                     new Pending{&body, &events, app},
                                     [](gpointer data) { delete static_cast<Pending*>(data); });
                             return {};
                         })
                         .build();
    ASSERT_TRUE(built) << built.error();
    ASSERT_TRUE(built->run());
}

// Lists a container's direct children; the GList is freed, but the widgets are neither referenced
// nor released.
std::vector<GtkWidget*> children(GtkWidget* container) {
    std::vector<GtkWidget*> list;
    GList* all = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* entry = all; entry; entry = entry->next)
        list.push_back(GTK_WIDGET(entry->data));
    g_list_free(all);
    return list;
}

// A menu item's child is a box, and the text of its first label is taken as the item's label, or
// empty when it has none.
std::string label_of(GtkWidget* item) {
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(item));
    for (auto* child : children(box)) {
        if (GTK_IS_LABEL(child))
            return gtk_label_get_text(GTK_LABEL(child));
    }
    return {};
}

// Runs every pending GTK event, so queued widget updates and popups are processed before the
// checks.
void settle() {
    while (gtk_events_pending())
        gtk_main_iteration();
}

TEST(ShellMenus, WindowMenuFollowsThePageAndReportsActivation) {
    with_window([](AppHandle& app, CommandHarness& shell, std::vector<Recorded>& events) {
        // One File submenu holding a shortcut item, a check item, a separator and a disabled item
        // with its own shortcut.
        auto menu = shell.call("plugin:menu|new",
                                 {{"kind", "menu"},
                                         {"items",
                                                 {{{"kind", "submenu"}, {"id", "file"}, {"text", "File"},
                                                         {"items",
                                                                 {
                                                                         {{"kind", "text"}, {"id", "open"},
                                                                                 {"text", "Open"},
                                                                                 {"accelerator", "Ctrl+O"}},
                                                                         {{"kind", "check"}, {"id", "autosave"},
                                                                                 {"text", "Autosave"}},
                                                                         {{"kind", "separator"}},
                                                                         {{"kind", "text"}, {"id", "wipe"},
                                                                                 {"text", "Wipe"}, {"enabled", false},
                                                                                 {"accelerator", "Ctrl+D"}},
                                                                 }}}}}})
                            .value();
        ASSERT_TRUE(shell.call("plugin:menu|set_as_window_menu", {{"rid", menu["rid"]}}));
        settle();

        GtkWidget* window = GTK_WIDGET(app.main_window());
        // With a window menu the window holds a box: the menu bar above the web view, which stays
        // mapped.
        GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
        ASSERT_TRUE(GTK_IS_BOX(box));
        auto rows = children(box);
        ASSERT_EQ(rows.size(), 2u);
        ASSERT_TRUE(GTK_IS_MENU_BAR(rows[0]));
        EXPECT_EQ(rows[1], GTK_WIDGET(app.main_webview()));
        EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(app.main_webview())));
        auto top = children(rows[0]);
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(label_of(top[0]), "File");
        GtkWidget* file = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top[0]));
        auto items = children(file);
        // The separator counts as a child, so "Wipe" is at index 3.
        ASSERT_EQ(items.size(), 4u);
        EXPECT_FALSE(gtk_widget_get_sensitive(items[3]));

        gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
        gtk_menu_item_activate(GTK_MENU_ITEM(items[1]));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].event, "menu-event");
        EXPECT_EQ(events[0].payload, (Json{{"id", "open"}}));
        // A check item toggles on activation and its event carries the new state; a plain item's
        // payload is just its id.
        EXPECT_EQ(events[1].payload, (Json{{"id", "autosave"}, {"checked", true}}));
        auto autosave = shell.call("plugin:menu|get", {{"rid", menu["rid"]}, {"id", "autosave"}}).value();
        EXPECT_EQ(autosave["checked"], true);

        // Changes from the page reach the widgets, and setting a state is not a click.
        ASSERT_TRUE(shell.call("plugin:menu|set_checked", {{"rid", autosave["rid"]}, {"checked", false}}));
        EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(items[1])));
        auto open = shell.call("plugin:menu|get", {{"rid", menu["rid"]}, {"id", "open"}}).value();
        ASSERT_TRUE(shell.call("plugin:menu|set_text", {{"rid", open["rid"]}, {"text", "Open…"}}));
        // The same widget is updated in place: items[0] is still valid after set_text.
        EXPECT_EQ(label_of(items[0]), "Open…");
        EXPECT_EQ(events.size(), 2u);

        // Shortcuts work through the window, except for a disabled item.
        EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_o, GDK_CONTROL_MASK));
        EXPECT_FALSE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_d, GDK_CONTROL_MASK));
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[2].payload, (Json{{"id", "open"}}));
        auto wipe = shell.call("plugin:menu|get", {{"rid", menu["rid"]}, {"id", "wipe"}}).value();
        ASSERT_TRUE(shell.call("plugin:menu|set_enabled", {{"rid", wipe["rid"]}, {"enabled", true}}));
        // Once enabled, Ctrl+D fires and reports the wipe id.
        EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_d, GDK_CONTROL_MASK));
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[3].payload, (Json{{"id", "wipe"}}));

        // Structural changes rebuild the views; the page's item rids stay valid.
        auto file_item = shell.call("plugin:menu|get", {{"rid", menu["rid"]}, {"id", "file"}}).value();
        ASSERT_TRUE(shell.call("plugin:menu|remove", {{"rid", file_item["rid"]}, {"item", autosave["rid"]}}));
        // The submenu is fetched anew through the menu bar rather than reusing file.
        file = gtk_menu_item_get_submenu(GTK_MENU_ITEM(children(rows[0])[0]));
        ASSERT_EQ(children(file).size(), 3u);
        // The renamed text "Open…" survives the rebuild, so it comes from the menu tree, not from
        // the old widget.
        EXPECT_EQ(label_of(children(file)[0]), "Open…");

        // A null rid clears the window menu, which removes the menu bar and its shortcuts from the
        // window.
        ASSERT_TRUE(shell.call("plugin:menu|set_as_window_menu", {{"rid", nullptr}}));
        EXPECT_EQ(children(box).size(), 1u);
        EXPECT_FALSE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_o, GDK_CONTROL_MASK));
        // The tree outlives its former views.
        EXPECT_TRUE(shell.call("plugin:menu|append", {{"rid", file_item["rid"]}, {"items", {autosave["rid"]}}}));
        EXPECT_TRUE(shell.call("plugin:menu|set_text", {{"rid", file_item["rid"]}, {"text", "Collection"}}));
    });
}

TEST(ShellMenus, PopupShowsTheMenuInTheWindow) {
    with_window([](AppHandle& app, CommandHarness& shell, std::vector<Recorded>& events) {
        auto menu =
                shell.call("plugin:menu|new",
                             {{"kind", "menu"}, {"items", {{{"kind", "text"}, {"id", "share"}, {"text", "Share"}}}}})
                        .value();
        // Position fields are type-checked, and the error names the field path.
        EXPECT_EQ(shell.call("plugin:menu|popup", {{"rid", menu["rid"]}, {"position", {{"x", "left"}, {"y", 3}}}})
                          .error(),
                "position.x: expected a number");
        ASSERT_TRUE(shell.call("plugin:menu|popup", {{"rid", menu["rid"]}, {"position", {{"x", 40}, {"y", 30}}}}));
        settle();
        // The popup is attached to the web view, so it can be found through that widget.
        GList* popups = gtk_menu_get_for_attach_widget(GTK_WIDGET(app.main_webview()));
        ASSERT_EQ(g_list_length(popups), 1u);
        GtkWidget* popup = GTK_WIDGET(popups->data);
        EXPECT_TRUE(gtk_widget_get_visible(popup));
        auto items = children(popup);
        ASSERT_EQ(items.size(), 1u);
        // The TRUE argument deactivates the popup after the item is activated.
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(popup), items[0], TRUE);
        settle();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].payload, (Json{{"id", "share"}}));
        // The closed popup is freed once the item has been handled.
        EXPECT_EQ(g_list_length(gtk_menu_get_for_attach_widget(GTK_WIDGET(app.main_webview()))), 0u);
    });
}

TEST(ShellTray, PropertiesMenuAndClicks) {
    with_window([](AppHandle& app, CommandHarness& shell, std::vector<Recorded>& events) {
        // An 8 × 4 RGBA image: 8 * 4 pixels of 4 bytes each, all set to 200, so the pixbuf width
        // is 8.
        std::vector<std::uint8_t> pixels(8 * 4 * 4, 200);
        auto image = shell.call("plugin:image|new", {{"rgba", pixels}, {"width", 8}, {"height", 4}}).value();
        auto menu = shell.call("plugin:menu|new",
                                 {{"kind", "menu"}, {"items", {{{"kind", "text"}, {"id", "show"}, {"text", "Show"}}}}})
                            .value();
        // The tray icon starts with the image, a tooltip and the menu; the checks below read the
        // icon object's own properties.
        auto tray = shell.call("plugin:tray|new",
                {{"id", "main"}, {"icon", image["rid"]}, {"tooltip", "Quorvel"}, {"menu", menu["rid"]}});
        ASSERT_TRUE(tray) << tray.error();
        GObject* icon = builtins::tray_icon_object(app, "main");
        ASSERT_NE(icon, nullptr);
        // Reads a string property and returns "(null)" for an unset value, so that null and empty
        // text can be told apart.
        auto text_property = [&](const char* name) {
            gchar* value = nullptr;
            g_object_get(icon, name, &value, nullptr);
            std::string text = value ? value : "(null)";
            g_free(value);
            return text;
        };
        // g_object_get hands out a reference to the pixbuf, which is released after its width is
        // read; 0 means no pixbuf.
        auto pixbuf_width = [&] {
            GdkPixbuf* pixbuf = nullptr;
            g_object_get(icon, "pixbuf", &pixbuf, nullptr);
            int width = pixbuf ? gdk_pixbuf_get_width(pixbuf) : 0;
            if (pixbuf)
                g_object_unref(pixbuf);
            return width;
        };
        EXPECT_EQ(text_property("tooltip-text"), "Quorvel");
        // Without a title of its own, the icon shows the package name from the context.
        EXPECT_EQ(text_property("title"), "Probe");
        EXPECT_EQ(pixbuf_width(), 8);

        auto rid = (*tray)["rid"];
        // A null tooltip and a null icon are accepted; the temp dir and template calls succeed,
        // with no property checked for them here.
        ASSERT_TRUE(shell.call("plugin:tray|set_tooltip", {{"rid", rid}, {"tooltip", nullptr}}));
        ASSERT_TRUE(shell.call("plugin:tray|set_title", {{"rid", rid}, {"title", "Collection"}}));
        ASSERT_TRUE(shell.call("plugin:tray|set_icon", {{"rid", rid}, {"icon", nullptr}}));
        ASSERT_TRUE(shell.call("plugin:tray|set_visible", {{"rid", rid}, {"visible", false}}));
        ASSERT_TRUE(shell.call("plugin:tray|set_temp_dir_path", {{"rid", rid}, {"path", "/tmp/quorvel-tray"}}));
        ASSERT_TRUE(shell.call("plugin:tray|set_icon_as_template", {{"rid", rid}, {"asTemplate", true}}));
        EXPECT_EQ(text_property("tooltip-text"), "(null)");
        EXPECT_EQ(text_property("title"), "Collection");
        EXPECT_EQ(pixbuf_width(), 2) << "without an image the tray shows the application icon";
        gboolean visible = TRUE;
        g_object_get(icon, "visible", &visible, nullptr);
        EXPECT_FALSE(visible);

        struct Case {
            std::string command;
            Json args;
            std::string error;
        };
        // Each case is refused with this exact message: a duplicate id, wrong types, an unknown
        // option, a relative directory, and a resource of the wrong kind.
        Case const cases[] = {
                {"new", {{"id", "main"}}, "a tray icon with id main already exists"},
                {"new", {{"tooltip", 5}}, "tooltip: expected a string or null"},
                {"new", {{"icon", menu["rid"]}}, "resource " + menu["rid"].dump() + " is not an image"},
                {"new", {{"iconPath", "/x.png"}}, "unknown tray option iconPath"},
                {"new", {{"tempDirPath", "tmp"}}, "tempDirPath: tmp is not absolute"},
                {"set_temp_dir_path", {{"rid", rid}, {"path", "tmp"}}, "path: tmp is not absolute"},
                {"set_menu", {{"rid", rid}, {"menu", image["rid"]}},
                        "resource " + image["rid"].dump() + " is not a menu or menu item"},
                {"set_visible", {{"rid", image["rid"]}, {"visible", true}},
                        "resource " + image["rid"].dump() + " is not a tray icon"},
        };
        for (auto const& c : cases) {
            auto answer = shell.call("plugin:tray|" + c.command, c.args);
            ASSERT_FALSE(answer) << c.command;
            EXPECT_EQ(answer.error(), c.error);
        }
        // None of the refused calls changed the existing icon's title.
        EXPECT_EQ(text_property("title"), "Collection");

        // Clicks become events; a right click also opens the menu.
        for (guint button : {1u, 3u}) {
            // Each click is a synthetic button press on the root window with the default seat's
            // pointer, emitted straight on the icon's signal; root coordinates 12, 34 become the
            // event position.
            GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
            press->button.window = GDK_WINDOW(g_object_ref(gdk_get_default_root_window()));
            gdk_event_set_device(press, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
            press->button.button = button;
            press->button.x_root = 12;
            press->button.y_root = 34;
            gboolean handled = FALSE;
            g_signal_emit_by_name(icon, "button-press-event", press, &handled);
            // Freeing the event releases the root window reference taken above.
            gdk_event_free(press);
            EXPECT_TRUE(handled);
        }
        settle();
        // Two clicks give exactly two events; opening the menu on the right click adds none.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].event, "tray-event");
        EXPECT_EQ(events[0].payload,
                (Json{{"id", "main"}, {"kind", "click"}, {"button", "left"}, {"position", {{"x", 12}, {"y", 34}}}}));
        EXPECT_EQ(events[1].payload["button"], "right");

        // get_by_id answers with the rid and id; remove_by_id reports whether anything was
        // removed, so a second removal gives false.
        EXPECT_EQ(shell.call("plugin:tray|get_by_id", {{"id", "main"}}).value(), (Json{{"rid", rid}, {"id", "main"}}));
        EXPECT_EQ(shell.call("plugin:tray|remove_by_id", {{"id", "main"}}).value(), true);
        EXPECT_EQ(shell.call("plugin:tray|remove_by_id", {{"id", "main"}}).value(), false);
        EXPECT_EQ(shell.call("plugin:tray|get_by_id", {{"id", "main"}}).value(), Json(nullptr));
        // After removal the id finds no object, and the old rid is unknown to the resource table.
        EXPECT_EQ(builtins::tray_icon_object(app, "main"), nullptr);
        EXPECT_EQ(shell.call("plugin:tray|set_visible", {{"rid", rid}, {"visible", true}}).error(),
                "unknown resource id " + rid.dump());
    });
}

}
