#pragma once

#include "app/app.h"

#include <string>

// The command bridge between pages and native code.
//
// Every page of the program's own origin gets the bridge object (the window property the
// configuration names in `ShellNames::bridge_object`) before its own scripts run:
//   invoke(command, args = {})          -> Promise of the answer; rejects with a message string
//   transformCallback(callback, once)   -> callback id for `plugin:event|listen` (`handler`)
//   unregisterCallback(id)
//   metadata.currentWindow.label, metadata.currentWebview.label
// Events reach a callback as {event, id, payload}.
//
// Requests travel through a WebKit script message handler with a reply. The caller's origin and
// window are taken from the web view that received the message, never from the message.
namespace quorvel::shell::bridge {

std::string bridge_script(const ShellNames& names, const std::string& window_label);

// Installs the handler and the start scripts on a new window's content manager.
void install(AppHandle& app, WindowState& window);

// Calls `callback` of the page in `window` with `value` (window thread).
void deliver(const ShellNames& names, WindowState& window, std::uint64_t callback, const Json& value);

}
