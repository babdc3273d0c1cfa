#pragma once

#include "app/app.h"
#include "builtins/builtins.h"

#include <memory>
#include <string>

// Test support: the built-in command sets on an application without windows, called the way the
// bridge calls them once a command has been granted. Window-free commands need no display.
namespace quorvel::shell::builtins::testing {

class CommandHarness {
public:
    CommandHarness() : m_app(headless_app(test_context(), plugins()).value()) { }

    // Drives the command sets of a running application (window thread).
    explicit CommandHarness(AppHandle app) : m_app(std::move(app)) { }

    // Adds a plugin, for example one whose on_event hook records the events native code emits.
    void add(Plugin plugin) { (void)m_app.register_plugin(std::move(plugin)); }

    Result<Json> call(const std::string& bridge_name, Json args = Json::object(), const std::string& window = "main") {
        auto command = m_app.command(bridge_name);
        if (!command)
            return std::unexpected("command " + bridge_name + " not found");
        return command->handler(m_app, Invocation{window, std::move(args)});
    }

    AppHandle app() const { return m_app; }

private:
    static Context test_context() {
        Context context;
        context.identifier = "dev.tallowin.quorvel.test";
        context.names = {"quorvel-app", "__QUORVEL_SHELL__", "quorvel"};
        context.package = {"Probe", "9.9.9"};
        return context;
    }

    AppHandle m_app;
};

}
