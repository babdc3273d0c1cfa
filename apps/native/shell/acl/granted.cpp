/*
 * Decides which bridge calls a page may make, and splits bridge names. allow() and
 * limit_argument() build keys of the form "plugin:NAME|COMMAND". check() tests the caller first,
 * then whether that key was granted, then, if a limit exists for it, matches the named string
 * argument against its patterns with glob_match. parse_bridge_name splits such a key back into its
 * two names.
 */
#include "acl/granted.h"

namespace quorvel::shell {

GrantedSet::GrantedSet(std::string window_label) : m_window_label(std::move(window_label)) { }

void GrantedSet::allow(std::string_view plugin, std::initializer_list<std::string_view> commands) {
    // Each command becomes its own key; a repeated command adds nothing to the set.
    for (auto command : commands)
        m_commands.insert("plugin:" + std::string(plugin) + "|" + std::string(command));
}

void GrantedSet::limit_argument(
        std::string_view plugin, std::string_view command, std::string argument, std::vector<std::string> patterns) {
    // A second call for the same command replaces the earlier limit.
    m_limits["plugin:" + std::string(plugin) + "|" + std::string(command)] = {std::move(argument), std::move(patterns)};
}

Result<void> GrantedSet::check(
        const Caller& caller, std::string_view bridge_name, const nlohmann::ordered_json& args) const {
    std::string name(bridge_name);
    // Origin and window are checked before the command, so a foreign page gets this refusal even
    // for a granted command.
    if (!caller.own_origin || caller.window_label != m_window_label)
        return std::unexpected("command " + name + " not allowed: this page may not call native commands");
    if (!m_commands.contains(bridge_name))
        return std::unexpected("command " + name + " not allowed");
    // Commands without a limit are allowed with any arguments.
    auto limit = m_limits.find(bridge_name);
    if (limit == m_limits.end())
        return {};
    auto value = args.find(limit->second.argument);
    // A missing or non-string argument is refused rather than let through unchecked.
    if (value == args.end() || !value->is_string())
        return std::unexpected("command " + name + " not allowed: " + limit->second.argument + " must be a string");
    auto const& text = value->get_ref<const std::string&>();
    // An empty pattern list refuses every value.
    for (auto const& pattern : limit->second.patterns) {
        if (glob_match(pattern, text))
            return {};
    }
    return std::unexpected("command " + name + " not allowed for " + limit->second.argument + " " + text);
}

// Example with "a*b*c" on "aXXbYYc": after 'a', the star records resume=1; 'b' fails on both X, so
// t steps to 2, then 3, while p returns to 'b'. 'b' matches at 3, the second star records
// resume=4, and 'c' fails on both Y before it matches at 6, so p ends at the pattern's end.
bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matching with one backtrack point: linear in practice and never recursive.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // Go back to just after the last star and let it swallow one more text character.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Leftover stars match the empty rest, so "*" matches "", while "" matches only "".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

Result<BridgeName> parse_bridge_name(std::string_view name) {
    constexpr std::string_view prefix = "plugin:";
    auto bar = name.find('|');
    // Refuses a missing prefix, a missing bar, an empty plugin name (bar right after the prefix),
    // an empty command and a second bar.
    if (!name.starts_with(prefix) || bar == std::string_view::npos || bar == prefix.size() || bar + 1 == name.size() ||
            name.find('|', bar + 1) != std::string_view::npos)
        return std::unexpected("invalid command name " + std::string(name) + ": expected plugin:NAME|COMMAND");
    return BridgeName{std::string(name.substr(prefix.size(), bar - prefix.size())), std::string(name.substr(bar + 1))};
}

}
