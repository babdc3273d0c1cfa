/*
 * Turns a shortcut string into a GDK key value and modifier mask in three passes: split on "+"
 * while keeping a literal plus key, map each part case-insensitively to a modifier or, for the
 * last part, a key, then refuse results that are not usable shortcuts. Every error message starts
 * with the original text.
 */
#include "builtins/accelerator.h"

#include <algorithm>
#include <cctype>
#include <gtk/gtk.h>
#include <map>
#include <vector>

namespace quorvel::shell::builtins {

Result<Accelerator> parse_accelerator(std::string_view text) {
    auto fail = [&](const std::string& why) {
        return std::unexpected("accelerator " + std::string(text) + ": " + why);
    };
    if (text.empty())
        return fail("empty");
    // "Ctrl++" names the plus key: an empty part between two "+" is that key.
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '+') {
            part += text[i];
            continue;
        }
        // Trace of "Ctrl++": the first "+" closes "Ctrl"; at the second the part is empty and the
        // text ends, so "+" is pushed and the extra ++i steps past any following "+", giving
        // ["Ctrl", "+"].
        if (part.empty() && (i + 1 == text.size() || text[i + 1] == '+')) {
            parts.push_back("+");
            ++i;
            continue;
        }
        parts.push_back(part);
        part.clear();
    }
    // A trailing "+" leaves part empty, so "Ctrl+" yields only ["Ctrl"] and is refused below as
    // modifiers without a key.
    if (!part.empty())
        parts.push_back(part);
    auto lower = [](std::string word) {
        std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
        return word;
    };
    // Both tables are searched with the lower-cased part, while messages keep the part as written;
    // the "CmdOrCtrl" family means Control, and "Cmd" or "Command" alone mean Super.
    static const std::map<std::string, unsigned, std::less<>> modifiers{
            {"ctrl", GDK_CONTROL_MASK},
            {"control", GDK_CONTROL_MASK},
            {"cmdorctrl", GDK_CONTROL_MASK},
            {"cmdorcontrol", GDK_CONTROL_MASK},
            {"commandorcontrol", GDK_CONTROL_MASK},
            {"commandorctrl", GDK_CONTROL_MASK},
            {"shift", GDK_SHIFT_MASK},
            {"alt", GDK_MOD1_MASK},
            {"option", GDK_MOD1_MASK},
            {"super", GDK_SUPER_MASK},
            {"meta", GDK_SUPER_MASK},
            {"cmd", GDK_SUPER_MASK},
            {"command", GDK_SUPER_MASK},
    };
    static const std::map<std::string, unsigned, std::less<>> names{
            {"enter", GDK_KEY_Return},
            {"return", GDK_KEY_Return},
            {"escape", GDK_KEY_Escape},
            {"esc", GDK_KEY_Escape},
            {"space", GDK_KEY_space},
            {"tab", GDK_KEY_Tab},
            {"backspace", GDK_KEY_BackSpace},
            {"delete", GDK_KEY_Delete},
            {"insert", GDK_KEY_Insert},
            {"home", GDK_KEY_Home},
            {"end", GDK_KEY_End},
            {"pageup", GDK_KEY_Page_Up},
            {"pagedown", GDK_KEY_Page_Down},
            {"up", GDK_KEY_Up},
            {"down", GDK_KEY_Down},
            {"left", GDK_KEY_Left},
            {"right", GDK_KEY_Right},
            {"arrowup", GDK_KEY_Up},
            {"arrowdown", GDK_KEY_Down},
            {"arrowleft", GDK_KEY_Left},
            {"arrowright", GDK_KEY_Right},
            {"plus", GDK_KEY_plus},
            {"minus", GDK_KEY_minus},
    };
    Accelerator accelerator{std::string(text), 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto name = lower(parts[i]);
        bool last = i + 1 == parts.size();
        if (auto modifier = modifiers.find(name); modifier != modifiers.end()) {
            if (last)
                return fail("a key must follow the modifiers");
            accelerator.modifiers |= modifier->second;
            continue;
        }
        if (!last)
            return fail("the key " + parts[i] + " must come last");
        // A single printable character is taken lower-cased, so "N" gives the n key and Shift has
        // to be written out; this branch comes first, so a lone "f" never reaches the F-key rule,
        // which accepts one or two digits from 1 to 24, checks the length before std::stoi runs,
        // and turns "F11" into GDK_KEY_F1 + 10 by relying on consecutive F keyvals.
        if (parts[i].size() == 1 && std::isprint(static_cast<unsigned char>(parts[i][0])))
            accelerator.key =
                    gdk_unicode_to_keyval(static_cast<guint32>(std::tolower(static_cast<unsigned char>(parts[i][0]))));
        else if (auto named = names.find(name); named != names.end())
            accelerator.key = named->second;
        else if (name.size() >= 2 && name[0] == 'f' && std::all_of(name.begin() + 1, name.end(), ::isdigit) &&
                name.size() <= 3 && std::stoi(name.substr(1)) >= 1 && std::stoi(name.substr(1)) <= 24)
            accelerator.key = GDK_KEY_F1 + static_cast<unsigned>(std::stoi(name.substr(1)) - 1);
        else
            return fail("unknown key " + parts[i]);
    }
    if (accelerator.key == 0 || accelerator.key == GDK_KEY_VoidSymbol)
        return fail("no key");
    gunichar character = gdk_keyval_to_unicode(accelerator.key);
    bool printable = character != 0 && g_unichar_isprint(character);
    // Shift does not count here: "Shift+7" is refused, while "Ctrl+7" or a non-printable key such
    // as "F11" alone passes this check.
    if (printable && !(accelerator.modifiers & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)))
        return fail("a printable key needs Ctrl, Alt or Super, or it would take typing away from the page");
    // GTK has the last word on keys it will not bind as accelerators.
    if (!gtk_accelerator_valid(accelerator.key, GdkModifierType(accelerator.modifiers)))
        return fail("not usable as a keyboard shortcut");
    return accelerator;
}

}
