/*
 * Exercises the menu command set through a command harness that takes "plugin:menu|..." commands
 * with JSON arguments and returns either a JSON answer or an error text. The tests build menus
 * from inline item descriptions and from the rids of items made earlier. They edit those menus by
 * position, by id and by item rid, and read the tree back through the items command. A table of
 * invalid calls checks each exact error message, then confirms that none of those calls changed
 * the menus.
 */
#include "builtins/menu.h"

#include "builtins/internal/command_harness.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvel::shell;
using builtins::testing::CommandHarness;

// The ids of a menu's items, in order.
std::vector<std::string> ids(CommandHarness& shell, const Json& rid) {
    std::vector<std::string> list;
    auto items = shell.call("plugin:menu|items", {{"rid", rid}}).value();
    for (auto const& item : items)
        list.push_back(item["id"].get<std::string>());
    return list;
}

// An inline text item description, for example text_item("open") gives id "open" and text "Item
// open"; the last test relies on "Item a".
Json text_item(const char* id) {
    return {{"kind", "text"}, {"id", id}, {"text", std::string("Item ") + id}};
}

// The menu starts as [open, separator]. Appending quit gives [open, separator, quit], prepending
// new gives [new, open, separator, quit], and inserting view at position 2 gives [new, open, view,
// separator, quit].
TEST(Menu, BuildingAndEditingTheTree) {
    CommandHarness shell;
    auto menu =
            shell.call("plugin:menu|new", {{"kind", "menu"}, {"items", {text_item("open"), {{"kind", "separator"}}}}});
    ASSERT_TRUE(menu) << menu.error();
    auto rid = (*menu)["rid"];
    auto quit = shell.call("plugin:menu|new",
                             {{"kind", "text"}, {"id", "quit"}, {"text", "Quit"}, {"accelerator", "CmdOrCtrl+Q"}})
                        .value();
    // The answer to new echoes the whole item, with the defaults filled in: enabled true and icon
    // false.
    EXPECT_EQ(quit,
            (Json{{"rid", quit["rid"]}, {"id", "quit"}, {"kind", "text"}, {"text", "Quit"}, {"enabled", true},
                    {"accelerator", "CmdOrCtrl+Q"}, {"icon", false}}));
    auto view =
            shell.call("plugin:menu|new",
                         {{"kind", "submenu"}, {"id", "view"}, {"text", "View"},
                                 {"items", {{{"kind", "check"}, {"id", "dark"}, {"text", "Dark"}, {"checked", true}}}}})
                    .value();

    // append accepts the rid of an item created earlier as well as inline descriptions.
    ASSERT_TRUE(shell.call("plugin:menu|append", {{"rid", rid}, {"items", {quit["rid"]}}}));
    ASSERT_TRUE(shell.call("plugin:menu|prepend", {{"rid", rid}, {"items", {text_item("new")}}}));
    ASSERT_TRUE(shell.call("plugin:menu|insert", {{"rid", rid}, {"items", {view["rid"]}}, {"position", 2}}));
    // The separator was given no id, so the one at index 3 carries a generated id with the prefix
    // menu-item-.
    auto generated = ids(shell, rid)[3];
    EXPECT_TRUE(generated.starts_with("menu-item-")) << generated;
    EXPECT_EQ(ids(shell, rid), (std::vector<std::string>{"new", "open", "view", generated, "quit"}));

    // Items are found by id anywhere below the menu, and answered with a rid the page can use.
    auto dark = shell.call("plugin:menu|get", {{"rid", rid}, {"id", "dark"}}).value();
    EXPECT_EQ(dark["checked"], true);
    // An id found nowhere in the tree answers null rather than an error.
    EXPECT_EQ(shell.call("plugin:menu|get", {{"rid", rid}, {"id", "nothing"}}).value(), Json(nullptr));
    ASSERT_TRUE(shell.call("plugin:menu|set_checked", {{"rid", dark["rid"]}, {"checked", false}}));
    EXPECT_EQ(shell.call("plugin:menu|is_checked", {{"rid", dark["rid"]}}).value(), false);
    ASSERT_TRUE(shell.call("plugin:menu|set_enabled", {{"rid", quit["rid"]}, {"enabled", false}}));
    EXPECT_EQ(shell.call("plugin:menu|is_enabled", {{"rid", quit["rid"]}}).value(), false);
    ASSERT_TRUE(shell.call("plugin:menu|set_text", {{"rid", view["rid"]}, {"text", "Display"}}));
    EXPECT_EQ(shell.call("plugin:menu|text", {{"rid", view["rid"]}}).value(), "Display");

    // Closing a page's rid of an item leaves the item in its menu.
    ASSERT_TRUE(shell.call("plugin:resources|close", {{"rid", quit["rid"]}}));
    EXPECT_EQ(ids(shell, rid).back(), "quit");
    // Position 4 is the last of the five items, quit. The answer carries a fresh rid, because the
    // page's earlier rid for it was closed just above.
    auto removed = shell.call("plugin:menu|remove_at", {{"rid", rid}, {"position", 4}}).value();
    EXPECT_EQ(removed["id"], "quit");
    EXPECT_NE(removed["rid"], quit["rid"]);
    // remove finds the item by its rid rather than its position; view goes along with its dark
    // check item.
    ASSERT_TRUE(shell.call("plugin:menu|remove", {{"rid", rid}, {"item", view["rid"]}}));
    EXPECT_EQ(ids(shell, rid), (std::vector<std::string>{"new", "open", generated}));
}

// The default menu has four top-level submenus; copy sits inside one of them and is still found by
// get, which searches the whole tree.
TEST(Menu, DefaultMenuCarriesTheEditingActions) {
    CommandHarness shell;
    auto menu = shell.call("plugin:menu|create_default").value();
    EXPECT_EQ(ids(shell, menu["rid"]), (std::vector<std::string>{"file", "edit", "view", "window"}));
    auto copy = shell.call("plugin:menu|get", {{"rid", menu["rid"]}, {"id", "copy"}}).value();
    EXPECT_EQ(copy["action"], "copy");
    EXPECT_EQ(copy["accelerator"], "Ctrl+C");
}

// Sets up a menu holding one item "a", an outer submenu that holds an inner one, and rids of a
// text item, a loose separator and an image, which is a resource but not a menu resource.
TEST(Menu, BadArgumentsChangeNothing) {
    CommandHarness shell;
    auto menu = shell.call("plugin:menu|new", {{"kind", "menu"}, {"items", {text_item("a")}}}).value()["rid"];
    auto outer = shell.call("plugin:menu|new", {{"kind", "submenu"}, {"text", "Outer"}}).value();
    auto inner = shell.call("plugin:menu|new", {{"kind", "submenu"}, {"text", "Inner"}}).value();
    ASSERT_TRUE(shell.call("plugin:menu|append", {{"rid", outer["rid"]}, {"items", {inner["rid"]}}}));
    auto text = shell.call("plugin:menu|get", {{"rid", menu}, {"id", "a"}}).value()["rid"];
    auto separator = shell.call("plugin:menu|new", {{"kind", "separator"}}).value()["rid"];
    auto image = shell.call("plugin:image|new", {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}}).value()["rid"];
    // Formats a kind and a rid the way the error messages name a resource, e.g. "separator 7" for
    // a rid of 7.
    auto name = [](const char* kind, const Json& rid) { return std::string(kind) + " " + rid.dump(); };

    // Wraps the leaf in k_max_menu_depth + 1 submenus, one level more than allowed; the error
    // expects that limit to be 16.
    Json too_deep = text_item("leaf");
    for (int i = 0; i < builtins::k_max_menu_depth + 1; ++i)
        too_deep = {{"kind", "submenu"}, {"text", "level"}, {"items", {too_deep}}};

    struct Case {
        std::string command;
        Json args;
        std::string error;
    };
    // Several cases pass a valid first item and a bad second one. The checks after the loop show
    // the valid item was not added either. Appending outer into inner fails because inner already
    // lies inside outer.
    Case const cases[] = {
            {"new", {{"kind", "button"}}, "kind: expected menu, submenu, text, check, separator or predefined"},
            {"new", {{"kind", "text"}, {"text", "x"}, {"checked", true}},
                    "option checked does not apply to a text item"},
            {"new", {{"kind", "text"}}, "text: expected a string"},
            {"new", {{"kind", "predefined"}, {"action", "format_disk"}},
                    "action: unknown predefined action format_disk"},
            {"new", {{"kind", "text"}, {"text", "x"}, {"icon", separator}},
                    "resource " + separator.dump() + " is not an image"},
            {"new", {{"kind", "menu"}, {"items", {too_deep}}}, "items: menus nest at most 16 levels deep"},
            {"append", {{"rid", menu}, {"items", {text_item("b"), 4242}}}, "unknown resource id 4242"},
            {"append", {{"rid", menu}, {"items", {text_item("b"), {{"kind", "menu"}}}}},
                    "kind: expected submenu, text, check, separator or predefined"},
            {"append", {{"rid", inner["rid"]}, {"items", {outer["rid"]}}},
                    "items: " + name("submenu", outer["rid"]) + " would contain itself"},
            {"append", {{"rid", outer["rid"]}, {"items", {outer["rid"]}}},
                    "items: " + name("submenu", outer["rid"]) + " would contain itself"},
            {"append", {{"rid", outer["rid"]}, {"items", {inner["rid"]}}},
                    "items: " + name("submenu", inner["rid"]) + " is already in this menu"},
            {"append", {{"rid", outer["rid"]}, {"items", {separator, separator}}},
                    "items: " + name("separator", separator) + " is listed twice"},
            {"append", {{"rid", outer["rid"]}, {"items", {menu}}},
                    "items: " + name("menu", menu) + " cannot be an item; use a submenu"},
            {"append", {{"rid", text}, {"items", Json::array()}},
                    "rid: " + name("text", text) + " is not a menu or submenu"},
            {"append", {{"rid", image}, {"items", Json::array()}},
                    "resource " + image.dump() + " is not a menu or menu item"},
            {"insert", {{"rid", menu}, {"items", {text_item("b")}}, {"position", 2}},
                    "position: 2 is past the end of the menu (it has 1 item)"},
            {"remove", {{"rid", menu}, {"item", separator}},
                    "item: " + name("separator", separator) + " is not in " + name("menu", menu)},
            {"remove_at", {{"rid", menu}, {"position", 1}}, "position: 1 is past the end of the menu (it has 1 item)"},
            {"is_checked", {{"rid", text}}, "rid: " + name("text", text) + " has no checked state"},
            {"set_text", {{"rid", separator}, {"text", "x"}}, "rid: " + name("separator", separator) + " has no text"},
            {"set_enabled", {{"rid", text}, {"enabled", "yes"}}, "enabled: expected true or false"},
            {"set_accelerator", {{"rid", text}, {"accelerator", "Ctrl+Banana"}},
                    "accelerator Ctrl+Banana: unknown key Banana"},
            {"set_as_help_menu_for_nsapp", {{"rid", menu}}, "rid: " + name("menu", menu) + " is not a submenu"},
    };
    // ASSERT_FALSE stops the test at the first case that unexpectedly succeeds, so later cases
    // never run against a changed tree.
    for (auto const& c : cases) {
        auto answer = shell.call("plugin:menu|" + c.command, c.args);
        ASSERT_FALSE(answer) << c.command << " " << c.args.dump();
        EXPECT_EQ(answer.error(), c.error) << c.command;
    }
    // The menu still holds only "a", outer still holds only inner, and the text item keeps its
    // text.
    EXPECT_EQ(ids(shell, menu), (std::vector<std::string>{"a"}));
    EXPECT_EQ(shell.call("plugin:menu|items", {{"rid", outer["rid"]}}).value().size(), 1u);
    EXPECT_EQ(shell.call("plugin:menu|text", {{"rid", text}}).value(), "Item a");
    // The macOS-only roles are accepted for a submenu and change nothing here.
    EXPECT_TRUE(shell.call("plugin:menu|set_as_windows_menu_for_nsapp", {{"rid", outer["rid"]}}));
}

}
