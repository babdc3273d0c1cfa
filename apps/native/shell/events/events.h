#pragma once

#include "app/app.h"

#include <string_view>

namespace quorvel::shell::events {

// Event names are made of letters, digits and "-", "/", ":", "_".
[[nodiscard]] Result<void> validate_event_name(std::string_view name);

// Delivers an event to every page listener of it and to every plugin (window thread).
void emit(AppHandle& app, const std::string& event, const Json& payload);

void clear_page_listeners(AppHandle& app, const std::string& window_label);

// The built-in `event` plugin: listen, unlisten, emit, emit_to.
Plugin event_plugin();

// Page listeners that the built-in `app` plugin keeps (`register_listener`, `remove_listener`).
[[nodiscard]] Result<Json> add_page_listener(AppHandle& app, const std::string& window_label, const Json& args,
        const char* event_key, const char* handler_key);
[[nodiscard]] Result<Json> remove_page_listener(
        AppHandle& app, const Json& args, const char* event_key, const char* id_key);

}
