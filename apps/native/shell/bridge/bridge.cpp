/*
 * Connects pages to native commands through a WebKit script message handler with reply.
 * bridge_script fills the page-side script with the configured names, and install registers the
 * handler and injects the start scripts into each new window's content manager. Each message
 * reaches on_message, which dispatches it: the request is validated, the caller is built from the
 * receiving web view and its window label, permissions are checked, and the command runs either on
 * the window thread or on a blocking worker whose result is handed back to the window thread.
 * deliver goes the other way and calls a page callback through __deliver.
 */
#include "bridge/bridge.h"

#include "asset/protocol.h"
#include "log/logger.h"

#include <webkit2/webkit2.h>

namespace quorvel::shell::bridge {

namespace {

constexpr const char* k_target = "quorvel::shell::bridge";

// The bridge keeps its own reference to postMessage so that a page script that replaces
// `window.webkit` later cannot intercept commands, and freezes the object it publishes.
constexpr const char* k_script = R"JS((() => {
  const name = __BRIDGE_OBJECT__;
  if (window[name] || location.protocol !== __PROTOCOL__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[__HANDLER__];
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const callbacks = new Map();
  let nextCallback = 1;
  const reason = (error) => (error instanceof Error ? error.message : String(error));
  const label = __LABEL__;
  const shell = {
    invoke(command, args = {}) {
      let text;
      try {
        text = JSON.stringify(args === undefined || args === null ? {} : args);
      } catch (error) {
        return Promise.reject("invalid arguments: " + reason(error));
      }
      return post({ command: String(command), args: text }).then(
        (answer) => (answer === undefined || answer === null ? null : JSON.parse(answer)),
        (error) => Promise.reject(reason(error)));
    },
    transformCallback(callback, once = false) {
      const id = nextCallback++;
      callbacks.set(id, { callback, once: Boolean(once) });
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    __deliver(id, value) {
      const entry = callbacks.get(id);
      if (!entry) return;
      if (entry.once) callbacks.delete(id);
      try {
        entry.callback(value);
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    },
    metadata: Object.freeze({
      currentWindow: Object.freeze({ label }),
      currentWebview: Object.freeze({ label }),
    }),
  };
  Object.defineProperty(window, name, {
    value: Object.freeze(shell), enumerable: false, writable: false, configurable: false,
  });
})();
)JS";

// Holds what an answer needs until it is sent, possibly after a blocking worker finished.
struct PendingReply {
    // Both handles are referenced for the lifetime of this object, so an answer sent from a later
    // main-loop callback still has a live reply and a context to create its string in.
    WebKitScriptMessageReply* reply;
    JSCContext* context;

    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) { }
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
    // Copying would release the same references twice; dispatch shares one instance through a
    // shared_ptr instead.
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void send(const Result<Json>& result) {
        if (!result) {
            // An error becomes a rejection of the page's promise, with this message as its reason.
            webkit_script_message_reply_return_error_message(reply, result.error().c_str());
            return;
        }
        // The answer travels as JSON text that the page script parses; invalid UTF-8 is replaced
        // rather than making dump throw.
        auto text = result->dump(-1, ' ', false, Json::error_handler_t::replace);
        g_autoptr(JSCValue) value = jsc_value_new_string(context, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
    }
};

// Returns the property only when it is a JavaScript string; a number or a missing property yields
// nullopt instead of a conversion.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
    if (!jsc_value_is_object(object))
        return std::nullopt;
    g_autoptr(JSCValue) value = jsc_value_object_get_property(object, name);
    if (!jsc_value_is_string(value))
        return std::nullopt;
    g_autofree char* text = jsc_value_to_string(value);
    return std::string(text);
}

// Owned by the signal connection and freed by its destroy notify; the weak handle lets a message
// that arrives after the app is gone be dropped in on_message.
struct HandlerData {
    WeakAppHandle app;
    std::string window_label;
};

void dispatch(AppHandle& app, const std::string& window_label, JSCValue* message, WebKitScriptMessageReply* raw_reply) {
    // Created first, so that every early refusal below can still answer the page.
    auto reply = std::make_shared<PendingReply>(raw_reply, jsc_value_get_context(message));
    auto command_name = string_property(message, "command");
    auto args_text = string_property(message, "args");
    if (!command_name || !args_text) {
        reply->send(std::unexpected(std::string("invalid request: expected a command name and arguments")));
        return;
    }
    // Parsing without exceptions: malformed text is marked discarded, and valid JSON that is not
    // an object, such as "[]" or "5", is refused as well.
    auto args = Json::parse(*args_text, nullptr, false);
    if (args.is_discarded() || !args.is_object()) {
        reply->send(std::unexpected("invalid arguments for " + *command_name + ": expected an object"));
        return;
    }

    auto* window = app.window(window_label);
    const char* uri = window && window->view ? webkit_web_view_get_uri(window->view) : nullptr;
    // With no window, no view or no URI the caller counts as not of the own origin before the
    // permission check.
    Caller caller{uri && protocol::is_own_origin(app.context().names.scheme, uri), window_label};
    if (auto granted = app.context().granted.check(caller, *command_name, args); !granted) {
        log::warn(k_target, granted.error());
        reply->send(std::unexpected(granted.error()));
        return;
    }
    auto command = app.command(*command_name);
    if (!command) {
        reply->send(std::unexpected("command " + *command_name + " not found"));
        return;
    }
    Invocation invocation{window_label, std::move(args)};
    // Window-thread commands run right here, inside the signal handler, and answer before it
    // returns.
    if (command->runs == Runs::OnWindowThread) {
        reply->send(command->handler(app, invocation));
        return;
    }
    // The handler is moved into the worker closure, which also keeps the shared reply alive until
    // the window thread has sent the answer.
    auto handler = std::move(command->handler);
    app.runtime().spawn_blocking([app, handler, invocation = std::move(invocation), reply]() mutable {
        // Starts as an error and is overwritten by the handler's result; a std::exception thrown
        // by the handler becomes an error answer carrying its message.
        Result<Json> result = std::unexpected(std::string("command failed"));
        try {
            result = handler(app, invocation);
        } catch (const std::exception& error) {
            result = std::unexpected(std::string("command failed: ") + error.what());
        }
        // The reply belongs to the web view: only the window thread may hold or release it.
        app.run_on_window_thread([reply = std::move(reply), result = std::move(result)] { reply->send(result); });
    });
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer user_data) {
    auto* data = static_cast<HandlerData*>(user_data);
    if (auto app = data->app.lock())
        dispatch(*app, data->window_label, message, reply);
    return TRUE;
}

// Puts `value` as a JavaScript string literal in the place of `token`.
void substitute(std::string& script, std::string_view token, std::string_view value) {
    // Dumping a JSON string yields a quoted, escaped literal that JavaScript also accepts: the
    // label my "win" becomes "my \"win\"".
    auto const literal = Json(std::string(value)).dump();
    // The search resumes after the inserted literal, so text inside a substituted value is never
    // taken for a token.
    for (auto at = script.find(token); at != std::string::npos; at = script.find(token, at + literal.size()))
        script.replace(at, token.size(), literal);
}

}

std::string bridge_script(const ShellNames& names, const std::string& window_label) {
    std::string script = k_script;
    substitute(script, "__BRIDGE_OBJECT__", names.bridge_object);
    // location.protocol includes the colon, so the scheme "quorvel-app" is compared as
    // "quorvel-app:".
    substitute(script, "__PROTOCOL__", names.scheme + ":");
    substitute(script, "__HANDLER__", names.message_handler);
    substitute(script, "__LABEL__", window_label);
    return script;
}

void install(AppHandle& app, WindowState& window) {
    auto const& handler_name = app.context().names.message_handler;
    // The window label is copied in now; the handler serves this one window for as long as the
    // connection lasts.
    auto* data = new HandlerData{WeakAppHandle(app), window.config.label};
    // The signal detail limits the callback to messages for this handler name, and the destroy
    // notify deletes data when the connection goes away.
    g_signal_connect_data(
            window.content_manager, ("script-message-with-reply-received::" + handler_name).c_str(),
            G_CALLBACK(on_message), data, [](gpointer owned, GClosure*) { delete static_cast<HandlerData*>(owned); },
            GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler_with_reply(
            window.content_manager, handler_name.c_str(), nullptr);
    // Start scripts go into the top frame only and run at document start, before the page's own
    // scripts.
    for (auto const& source : app.page_start_scripts(window.config.label)) {
        g_autoptr(WebKitUserScript) script = webkit_user_script_new(source.c_str(),
                WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(window.content_manager, script);
    }
}

void deliver(const ShellNames& names, WindowState& window, std::uint64_t callback, const Json& value) {
    if (!window.view)
        return;
    // The object name is inserted as a JSON string, and the call is guarded so a page without the
    // bridge object ignores the delivery instead of throwing.
    auto const bridge = "window[" + Json(names.bridge_object).dump() + "]";
    auto script = bridge + " && " + bridge + ".__deliver(" + std::to_string(callback) + ", " +
            value.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
    // No cancellable and no completion callback are passed, so the outcome of the call is not
    // observed.
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
            nullptr, nullptr, nullptr, nullptr);
}

}
