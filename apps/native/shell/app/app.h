#pragma once

#include "app/context.h"
#include "app/resource_table.h"
#include "plugin/plugin.h"
#include "runtime/runtime.h"
#include "try.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace quorvel::shell {

struct AppInner;

// One window of the application with its web view (window thread).
struct WindowState {
    WindowConfig config;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content_manager = nullptr;
    bool focused = false;
};

// A copyable handle to the running application. Copies share one application; a copy may be
// moved to any thread, but calls marked "window thread" must run there (use run_on_window_thread).
class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<AppInner> inner);

    const Context& context() const;
    const std::string& identifier() const;
    const PackageInfo& package() const;

    // The settings of a plugin from the build-time configuration (null when it has none).
    const Json& plugin_settings(std::string_view plugin) const;

    // Managed state, one value per type, shared by every copy of the handle. Thread-safe.
    template <typename T> void manage(std::shared_ptr<T> state) { manage_erased(typeid(T), std::move(state)); }
    template <typename T> std::shared_ptr<T> state() const {
        return std::static_pointer_cast<T>(state_erased(typeid(T)));
    }
    // The managed state of type T, made with T's default constructor on first use. The
    // application keeps it for as long as it runs.
    template <typename T> T& state_or_default() {
        return *std::static_pointer_cast<T>(
                state_or_make_erased(typeid(T), [] { return std::static_pointer_cast<void>(std::make_shared<T>()); }));
    }

    // Registers a further plugin while the application runs (window thread).
    [[nodiscard]] Result<void> register_plugin(Plugin plugin);

    Runtime& runtime() const;

    // The per-user application data directory and its "logs" directory.
    [[nodiscard]] Result<std::filesystem::path> app_data_dir() const;
    [[nodiscard]] Result<std::filesystem::path> log_dir() const;

    // The command-line arguments the program was started with, without the program itself.
    const std::vector<std::string>& arguments() const;

    // Emits an event to every page listener and every plugin (any thread).
    void emit(const std::string& event, const Json& payload);

    // Runs `function` on the window thread: at once when called there, else queued.
    void run_on_window_thread(std::function<void()> function) const;
    bool on_window_thread() const;

    // The main window and its web view; null before the window exists (window thread).
    GtkWindow* main_window() const;
    WebKitWebView* main_webview() const;

    // Starts the program again with the same arguments (the file named by APPIMAGE when that
    // variable is set, else the running executable) and ends this process. A new process
    // that cannot be started is logged ("failed to restart app: ..."); this one ends anyway.
    [[noreturn]] void restart() const;

    // The resources pages hold by id (`plugin:resources|close` drops one).
    ResourceTable& resources() const;

    // What the shell's own components (windows, bridge, events, built-in commands) need from
    // the application. All of these run on the window thread.

    // The window with `label`, or null; and every window in the order they were created.
    WindowState* window(std::string_view label) const;
    std::vector<WindowState*> windows() const;
    // Takes over a window that `window::create` built.
    WindowState& add_window(std::unique_ptr<WindowState> window);
    WebKitWebContext* web_context() const;

    // The command a bridge name ("plugin:<plugin>|<command>") stands for. A copy: a handler may
    // register plugins while it runs.
    std::optional<Command> command(std::string_view bridge_name) const;
    // The scripts every page of the program's own origin runs first: the bridge, then the
    // start scripts of every plugin in registration order.
    std::vector<std::string> page_start_scripts(const std::string& window_label) const;

    // Calls the matching hook of every plugin, in registration order, including plugins that
    // a hook registers meanwhile.
    void notify_plugins(const PageLoadEvent& event);
    void notify_plugins(const AppEvent& event);
    void notify_plugins(const std::string& event, const Json& payload);

private:
    friend class WeakAppHandle;

    void manage_erased(std::type_index type, std::shared_ptr<void> state);
    std::shared_ptr<void> state_erased(std::type_index type) const;
    std::shared_ptr<void> state_or_make_erased(std::type_index type, std::shared_ptr<void> (*make)());

    std::shared_ptr<AppInner> m_inner;
};

// A handle that does not keep the application alive, for data that GTK signals hold.
class WeakAppHandle {
public:
    explicit WeakAppHandle(const AppHandle& app) : m_inner(app.m_inner) { }
    std::optional<AppHandle> lock() const;

private:
    std::weak_ptr<AppInner> m_inner;
};

// An application without GTK, windows or a web context, on the calling thread, for tests that
// call command sets directly. Its plugins are registered in order.
[[nodiscard]] Result<AppHandle> headless_app(Context context, std::vector<Plugin> plugins);

using SetupHook = std::function<Result<void>(AppHandle&)>;

class App {
public:
    explicit App(std::shared_ptr<AppInner> inner);
    AppHandle handle() const;

    // Runs the event loop until the main window is closed. When the ready sequence fails
    // (window creation or the set-up hook), the loop ends and the error comes back as
    // "Failed to setup app: " and the cause.
    [[nodiscard]] Result<void> run();

private:
    std::shared_ptr<AppInner> m_inner;
};

class Builder {
public:
    explicit Builder(Context context);

    Builder& plugin(Plugin plugin);
    Builder& setup(SetupHook hook);
    Builder& arguments(std::vector<std::string> arguments);

    // Checks the configuration and the plugins (names unique, commands unique), initialises
    // GTK and registers the plugins in order.
    [[nodiscard]] Result<App> build();

private:
    Context m_context;
    std::vector<Plugin> m_plugins;
    SetupHook m_setup;
    std::vector<std::string> m_arguments;
};

}
