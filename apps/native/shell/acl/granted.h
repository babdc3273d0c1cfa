#pragma once

#include "try.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::shell {

// Who is calling: the bridge works this out from the web view itself, never from the page.
struct Caller {
    // The page is served by the program's own asset protocol.
    bool own_origin = false;
    std::string window_label;
};

// The commands that pages of the program's own origin in one window may call. Everything
// else is refused before it reaches a plugin.
class GrantedSet {
public:
    explicit GrantedSet(std::string window_label = "main");

    void allow(std::string_view plugin, std::initializer_list<std::string_view> commands);
    // Limits `plugin`/`command` to calls whose `argument` (a string) matches one of the
    // glob patterns ("https://*": "*" stands for any run of characters).
    void limit_argument(
            std::string_view plugin, std::string_view command, std::string argument, std::vector<std::string> patterns);

    // `bridge_name` is "plugin:NAME|COMMAND".
    [[nodiscard]] Result<void> check(
            const Caller& caller, std::string_view bridge_name, const nlohmann::ordered_json& args) const;
    bool allows(std::string_view bridge_name) const { return m_commands.contains(std::string(bridge_name)); }
    // Every granted bridge name, "plugin:NAME|COMMAND", in name order.
    const std::set<std::string, std::less<>>& commands() const { return m_commands; }
    const std::string& window_label() const { return m_window_label; }

private:
    struct Limit {
        std::string argument;
        std::vector<std::string> patterns;
    };
    std::string m_window_label;
    std::set<std::string, std::less<>> m_commands;
    std::map<std::string, Limit, std::less<>> m_limits;
};

// Glob match where "*" matches any run of characters (including none); case-sensitive.
bool glob_match(std::string_view pattern, std::string_view text);

// Splits "plugin:NAME|COMMAND" into its two names.
struct BridgeName {
    std::string plugin;
    std::string command;
};
[[nodiscard]] Result<BridgeName> parse_bridge_name(std::string_view name);

}
