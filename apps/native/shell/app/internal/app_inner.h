#pragma once

#include "app/app.h"

#include <map>
#include <mutex>
#include <thread>
#include <typeindex>
#include <unordered_map>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace quorvel::shell {

struct WindowState {
    WindowConfig config;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content_manager = nullptr;
    bool focused = false;
};

// A page callback registered for an event with `plugin:event|listen` (or an app plugin
// listener); it belongs to the document that registered it.
struct PageListener {
    std::uint64_t id;
    std::string event;
    std::uint64_t callback;
    std::string window_label;
};

struct AppInner : std::enable_shared_from_this<AppInner> {
    Context context;
    std::vector<std::string> arguments;
    SetupHook setup_hook;
    std::thread::id window_thread;

    // Window thread only.
    std::vector<Plugin> plugins;
    std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> commands; // bridge name -> plugin, command
    std::vector<std::unique_ptr<WindowState>> windows;
    std::vector<PageListener> page_listeners;
    std::uint64_t next_listener_id = 1;
    WebKitWebContext* web_context = nullptr;
    std::optional<std::string> ready_failure;

    std::mutex state_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states;

    std::mutex resource_mutex;
    std::map<std::uint32_t, std::shared_ptr<void>> resources;
    std::uint32_t next_resource_id = 1;

    WindowState* window(std::string_view label);
};

// Registers a plugin: runs its set-up, then makes its commands and hooks live (window thread).
[[nodiscard]] Result<void> register_plugin(AppInner& inner, Plugin plugin);

// The scripts every page of the program's own origin runs first: the bridge, then the start
// scripts of every plugin in registration order.
std::vector<std::string> page_start_scripts(const AppInner& inner, const std::string& window_label);

}
