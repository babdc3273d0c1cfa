/*
 * Keeps the page listeners that pages register through the bridge, and routes emitted events both
 * to them and to plugins. Listeners live in a `PageListeners` object held in the AppHandle's
 * state, and each one gets its id from a counter. `emit` walks a copy of the list and delivers to
 * listeners whose window still exists, then notifies plugins; `clear_page_listeners` drops all
 * listeners of a window. `event_plugin` exposes listen, unlisten, emit and emit_to as bridge
 * commands, which check their arguments before touching the list.
 */
#include "events/events.h"

#include "bridge/bridge.h"

#include <algorithm>
#include <cctype>

namespace quorvel::shell::events {

namespace {

// Reads `args[key]` as an event name. A missing key, a non-string value or a name rejected by
// `validate_event_name` becomes an error that names the key.
Result<std::string> event_argument(const Json& args, const char* key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_string())
        return std::unexpected(std::string(key) + ": expected an event name");
    auto name = found->get<std::string>();
    TRY_VOID(validate_event_name(name));
    return name;
}

// Accepts only JSON unsigned integers, so a negative number or a float such as 1.0 fails with an
// error naming the key.
Result<std::uint64_t> id_argument(const Json& args, const char* key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_number_unsigned())
        return std::unexpected(std::string(key) + ": expected a non-negative integer");
    return found->get<std::uint64_t>();
}

// A target names a window or web view by label, or any of them. The shell has one web view per
// window, so every kind of target is matched by label.
Result<bool> target_matches(const Json& target, const std::string& label) {
    // A bare string is compared with the label directly.
    if (target.is_string())
        return target.get<std::string>() == label;
    if (!target.is_object())
        return std::unexpected(std::string("target: expected an object or a label"));
    // A missing kind reads as empty. Any kind other than "Any" is decided by the string `label`
    // field, so {"kind":"Window","label":"main"} matches window "main"; without such a field the
    // error names the kind.
    auto kind = target.value("kind", std::string());
    if (kind == "Any")
        return true;
    auto found = target.find("label");
    if (found != target.end() && found->is_string())
        return found->get<std::string>() == label;
    return std::unexpected("target: unknown kind " + kind);
}

// A page callback registered for an event with `plugin:event|listen` (or an app plugin
// listener); it belongs to the document that registered it.
struct PageListener {
    // Handed back to the page by listen, and matched by unlisten to find this entry.
    std::uint64_t id;
    std::string event;
    // The page's callback id, passed to `bridge::deliver` when the event fires.
    std::uint64_t callback;
    // `emit` skips the listener while no window carries this label.
    std::string window_label;
};

// Window thread only.
struct PageListeners {
    std::vector<PageListener> listeners;
    // Starts at 1 and only grows, so each added listener gets a new id.
    std::uint64_t next_id = 1;
};

PageListeners& page_listeners(AppHandle& app) {
    return app.state_or_default<PageListeners>();
}

}

Result<void> validate_event_name(std::string_view name) {
    if (name.empty())
        return std::unexpected(std::string("event name must not be empty"));
    // The cast to unsigned char keeps `isalnum` defined for bytes above 127. In the C locale such
    // bytes are not alphanumeric, so a name with "ï" fails.
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '/' && c != ':' && c != '_')
            return std::unexpected("invalid event name " + std::string(name) +
                    ": only letters, digits, \"-\", \"/\", \":\" and \"_\" are allowed");
    }
    return {};
}

void emit(AppHandle& app, const std::string& event, const Json& payload) {
    // Copy first: a callback may register or remove listeners while we deliver.
    auto listeners = page_listeners(app).listeners;
    // Listeners are visited in registration order. Each delivery wraps the event name, that
    // listener's own id and the payload.
    for (auto const& listener : listeners) {
        if (listener.event != event)
            continue;
        if (auto* window = app.window(listener.window_label))
            bridge::deliver(app.context().names, *window, listener.callback,
                    Json{{"event", event}, {"id", listener.id}, {"payload", payload}});
    }
    // Plugins hear the event after every page listener, whether or not any page listened.
    app.notify_plugins(event, payload);
}

void clear_page_listeners(AppHandle& app, const std::string& window_label) {
    // Removes every listener registered from that window, whatever its event.
    std::erase_if(page_listeners(app).listeners,
            [&](const PageListener& listener) { return listener.window_label == window_label; });
}

Result<Json> add_page_listener(AppHandle& app, const std::string& window_label, const Json& args, const char* event_key,
        const char* handler_key) {
    auto event = TRY(event_argument(args, event_key));
    auto callback = TRY(id_argument(args, handler_key));
    auto& listeners = page_listeners(app);
    // Post-increment: the first listener gets 1 and the counter moves on to 2.
    auto id = listeners.next_id++;
    listeners.listeners.push_back({id, std::move(event), callback, window_label});
    return Json(id);
}

Result<Json> remove_page_listener(AppHandle& app, const Json& args, const char* event_key, const char* id_key) {
    auto event = TRY(event_argument(args, event_key));
    auto id = TRY(id_argument(args, id_key));
    // Both id and event must match. An id given with the wrong event removes nothing, and the call
    // still answers null.
    std::erase_if(page_listeners(app).listeners,
            [&](const PageListener& listener) { return listener.id == id && listener.event == event; });
    return Json(nullptr);
}

Plugin event_plugin() {
    Plugin plugin;
    plugin.name = "event";
    plugin.commands.push_back({"listen", [](AppHandle& app, const Invocation& call) -> Result<Json> {
                                   // A missing or null target means the calling window. Any other
                                   // target must match the caller's label, since the listener is
                                   // always stored under `call.window_label`.
                                   if (auto target = call.args.find("target");
                                           target != call.args.end() && !target->is_null()) {
                                       if (!TRY(target_matches(*target, call.window_label)))
                                           return std::unexpected(std::string("target: no such window or web view"));
                                   }
                                   return add_page_listener(app, call.window_label, call.args, "event", "handler");
                               }});
    plugin.commands.push_back({"unlisten", [](AppHandle& app, const Invocation& call) {
                                   return remove_page_listener(app, call.args, "event", "eventId");
                               }});
    plugin.commands.push_back({"emit", [](AppHandle& app, const Invocation& call) -> Result<Json> {
                                   auto event = TRY(event_argument(call.args, "event"));
                                   // A missing payload is sent as null.
                                   emit(app, event, call.args.value("payload", Json(nullptr)));
                                   return Json(nullptr);
                               }});
    plugin.commands.push_back({"emit_to", [](AppHandle& app, const Invocation& call) -> Result<Json> {
                                   auto event = TRY(event_argument(call.args, "event"));
                                   auto target = call.args.find("target");
                                   if (target == call.args.end())
                                       return std::unexpected(std::string("target: missing"));
                                   bool any = false;
                                   // `||` short-circuits, so once one window matches, the target
                                   // is not checked against the later windows.
                                   for (auto const* window : app.windows())
                                       any = any || TRY(target_matches(*target, window->config.label));
                                   // On a match the event goes through `emit` like any other and
                                   // reaches every listener of that event. With no match nothing
                                   // is sent, and the call still answers null.
                                   if (any)
                                       emit(app, event, call.args.value("payload", Json(nullptr)));
                                   return Json(nullptr);
                               }});
    return plugin;
}

}
