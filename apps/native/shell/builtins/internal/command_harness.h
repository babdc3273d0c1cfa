#pragma once

#include "app/internal/app_inner.h"
#include "builtins/builtins.h"

#include <memory>
#include <string>

// Test support: the built-in command sets on an application without windows, called the way the
// bridge calls them once a command has been granted. Window-free commands need no display.
namespace quorvel::shell::builtins::testing {

class CommandHarness {
public:
    CommandHarness() : m_inner(std::make_shared<AppInner>()) {
        m_inner->context.identifier = "dev.tallowin.quorvel.test";
        m_inner->context.names = {"quorvel-app", "__QUORVEL_SHELL__", "quorvel"};
        m_inner->context.package = {"Probe", "9.9.9"};
        m_inner->window_thread = std::this_thread::get_id();
        for (auto& plugin : plugins())
            (void)register_plugin(*m_inner, std::move(plugin));
    }

    // Drives the command sets of a running application (window thread).
    explicit CommandHarness(AppHandle app) : m_inner(app.inner().shared_from_this()) { }

    // Adds a plugin, for example one whose on_event hook records the events native code emits.
    void add(Plugin plugin) { (void)register_plugin(*m_inner, std::move(plugin)); }

    Result<Json> call(const std::string& bridge_name, Json args = Json::object(), const std::string& window = "main") {
        auto found = m_inner->commands.find(bridge_name);
        if (found == m_inner->commands.end())
            return std::unexpected("command " + bridge_name + " not found");
        auto [plugin, command] = found->second;
        AppHandle app(m_inner);
        return m_inner->plugins[plugin].commands[command].handler(app, Invocation{window, std::move(args)});
    }

    AppHandle app() const { return AppHandle(m_inner); }

private:
    std::shared_ptr<AppInner> m_inner;
};

}
