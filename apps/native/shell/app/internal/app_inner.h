#pragma once

#include "app/app.h"

#include <map>
#include <mutex>
#include <thread>
#include <typeindex>
#include <unordered_map>

namespace quorvel::shell {

struct AppInner : std::enable_shared_from_this<AppInner> {
    Context context;
    std::vector<std::string> arguments;
    SetupHook setup_hook;
    std::thread::id window_thread;

    // Window thread only.
    std::vector<Plugin> plugins;
    std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> commands; // bridge name -> plugin, command
    std::vector<std::unique_ptr<WindowState>> windows;
    WebKitWebContext* web_context = nullptr;
    std::optional<std::string> ready_failure;

    std::mutex state_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states;

    ResourceTable resources;

    WindowState* window(std::string_view label);
};

// Registers a plugin: runs its set-up, then makes its commands and hooks live (window thread).
[[nodiscard]] Result<void> register_plugin(AppInner& inner, Plugin plugin);

}
