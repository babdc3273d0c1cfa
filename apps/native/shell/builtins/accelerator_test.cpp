/*
 * Checks parse_accelerator against two tables: accepted shortcuts, compared by key value and
 * modifier mask, and refused texts, compared by their full error message.
 */
#include "builtins/accelerator.h"

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

namespace {

using namespace quorvel::shell;

TEST(Accelerator, ParsesShortcutsAndRefusesWhatCannotBeOne) {
    struct Case {
        const char* text;
        unsigned key;
        unsigned modifiers;
    };
    // Letters come back lower-case even with Shift, "Ctrl++" names the plus key, and "CmdOrCtrl"
    // and "Option" map to Control and Alt.
    Case const good[] = {
            {"CmdOrCtrl+Q", GDK_KEY_q, GDK_CONTROL_MASK},
            {"ctrl+shift+N", GDK_KEY_n, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
            {"Alt+F4", GDK_KEY_F4, GDK_MOD1_MASK},
            {"F11", GDK_KEY_F11, 0},
            {"Super+Space", GDK_KEY_space, GDK_SUPER_MASK},
            {"Ctrl++", GDK_KEY_plus, GDK_CONTROL_MASK},
            {"Ctrl+PageDown", GDK_KEY_Page_Down, GDK_CONTROL_MASK},
            {"Delete", GDK_KEY_Delete, 0},
            {"Shift+F1", GDK_KEY_F1, GDK_SHIFT_MASK},
            {"Ctrl+Esc", GDK_KEY_Escape, GDK_CONTROL_MASK},
            {"Option+ArrowLeft", GDK_KEY_Left, GDK_MOD1_MASK},
    };
    for (auto const& c : good) {
        auto parsed = builtins::parse_accelerator(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->key, c.key) << c.text;
        EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
    }
    // Each refusal is compared word for word, so a message changed in parse_accelerator must
    // change here too; F0, F25 and F99 fall outside 1 to 24 and are reported as unknown keys.
    std::pair<const char*, const char*> const bad[] = {
            {"", "accelerator : empty"},
            {"Ctrl+Shift", "accelerator Ctrl+Shift: a key must follow the modifiers"},
            {"Q+Ctrl", "accelerator Q+Ctrl: the key Q must come last"},
            {"Ctrl+F99", "accelerator Ctrl+F99: unknown key F99"},
            {"Ctrl+F25", "accelerator Ctrl+F25: unknown key F25"},
            {"Ctrl+F0", "accelerator Ctrl+F0: unknown key F0"},
            {"Ctrl+Nope", "accelerator Ctrl+Nope: unknown key Nope"},
            {"A",
                    "accelerator A: a printable key needs Ctrl, Alt or Super, or it would take typing away from the "
                    "page"},
            {"Shift+7",
                    "accelerator Shift+7: a printable key needs Ctrl, Alt or Super, or it would take typing away from "
                    "the page"},
    };
    for (auto const& [text, error] : bad) {
        auto parsed = builtins::parse_accelerator(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error(), error);
    }
}

}
