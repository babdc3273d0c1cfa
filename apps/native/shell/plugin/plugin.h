#pragma once

#include "try.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace quorvel::shell {

// Objects keep their keys in insertion order, so answers reach pages in the order they were built.
using Json = nlohmann::ordered_json;

class AppHandle;

// One call of a command from a page, as the bridge hands it to the plugin.
struct Invocation {
    // The label of the window whose page made the call ("main").
    std::string window_label;
    // The named arguments: always a JSON object.
    Json args;
};

// Where a command's handler runs. Commands that block (network, disk-heavy work) run on the
// runtime's blocking pool so that the window never stalls; the answer still reaches the
// page on the window thread.
enum class Runs {
    OnWindowThread,
    OnBlockingPool,
};

// A handler answers with a JSON value, or with a message that rejects the page's Promise.
using CommandHandler = std::function<Result<Json>(AppHandle& app, const Invocation& invocation)>;

struct Command {
    std::string name;
    CommandHandler handler;
    Runs runs = Runs::OnWindowThread;
};

struct PageLoadEvent {
    enum class Kind {
        Started,
        Finished,
    };
    Kind kind;
    std::string window_label;
    std::string url;
};

struct AppEvent {
    enum class Kind {
        // The system woke up from suspend.
        Resumed,
        // A window gained or lost the keyboard focus (`focused` says which).
        WindowFocus,
    };
    Kind kind;
    std::string window_label;
    bool focused = false;
};

// A plugin: its name is the prefix of its commands on the bridge ("plugin:" name "|" command).
struct Plugin {
    std::string name;
    std::vector<Command> commands;
    // Scripts run in every page of the program's own origin, after the bridge object is
    // installed and before any page script. They reach the bridge object as `shellBridge`.
    std::vector<std::string> start_scripts;
    // Called once when the plugin is registered with a running or starting application, on
    // the window thread; the place to put managed state (AppHandle::manage). An error fails
    // the registration.
    std::function<Result<void>(AppHandle&)> setup;
    // Called on the window thread.
    std::function<void(AppHandle&, const PageLoadEvent&)> on_page_load;
    std::function<void(AppHandle&, const AppEvent&)> on_app_event;
    // Called on the window thread for every event emitted by a page or by native code.
    std::function<void(AppHandle&, const std::string& event, const Json& payload)> on_event;
};

}
