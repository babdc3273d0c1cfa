/*
 * Runs the GTK and WebKit application. Builder::build checks the context, initialises GTK, creates
 * the web context with its storage and the asset scheme, and registers the built-in, event and
 * program plugins, in that order, into a shared AppInner. App::run queues on_ready and enters the
 * GTK loop; on_ready creates the configured windows, sets up the asset provider, runs the set-up
 * hook and starts watching for resume. AppHandle copies share that AppInner and give plugins
 * managed state, commands, windows, hooks and calls on the window thread, the thread that built
 * the application.
 */
#include "app/app.h"

#include "app/internal/app_inner.h"
#include "asset/protocol.h"
#include "bridge/bridge.h"
#include "builtins/builtins.h"
#include "env/xdg.h"
#include "events/events.h"
#include "log/logger.h"
#include "paths/paths.h"
#include "window/window.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <gtk/gtk.h>
#include <spawn.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

// The process environment, handed unchanged to the restarted program.
extern char** environ;

namespace quorvel::shell {

namespace {

constexpr const char* k_target = "quorvel::shell::app";

// Wraps a plugin's start script so that it runs only in pages of the program's own origin, and
// gives it the bridge object as `shellBridge`, whatever the program named it.
std::string own_origin_only(const ShellNames& names, const std::string& script) {
    // The scheme and the bridge object name are written as JSON string literals, so any quotes in
    // them cannot break the script.
    return "if (location.protocol === " + Json(names.scheme + ":").dump() + ") {\nconst shellBridge = window[" +
            Json(names.bridge_object).dump() + "];\n" + script + "\n}\n";
}

// logind announces the end of a suspend with PrepareForSleep(false); that is our "resumed".
void watch_resume(AppInner& inner) {
    // A heap weak pointer, so the signal subscription never keeps the application alive; it is
    // freed here when the bus cannot be reached, else by the subscription's destroy callback.
    auto weak = new std::weak_ptr<AppInner>(inner.weak_from_this());
    g_bus_get(
            G_BUS_TYPE_SYSTEM, nullptr,
            [](GObject*, GAsyncResult* result, gpointer data) {
                GDBusConnection* bus = g_bus_get_finish(result, nullptr);
                if (!bus) {
                    delete static_cast<std::weak_ptr<AppInner>*>(data);
                    return;
                }
                g_dbus_connection_signal_subscribe(
                        bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                                gpointer link) {
                            gboolean sleeping = TRUE;
                            g_variant_get(parameters, "(b)", &sleeping);
                            // PrepareForSleep(true) announces the suspend itself, and only false
                            // is reported.
                            if (sleeping)
                                return;
                            // The application may already be gone when the signal arrives; then
                            // nothing is notified.
                            if (auto app = static_cast<std::weak_ptr<AppInner>*>(link)->lock())
                                AppHandle(app).notify_plugins(AppEvent{AppEvent::Kind::Resumed, {}, false});
                        },
                        data, [](gpointer owned) { delete static_cast<std::weak_ptr<AppInner>*>(owned); });
            },
            weak);
}

// Runs once from the event loop. Windows come first, so the asset provider and the set-up hook
// already find them; any failure stores its message and quits the loop, and App::run returns that
// message.
gboolean on_ready(gpointer data) {
    auto& inner = *static_cast<AppInner*>(data);
    // shared_from_this requires AppInner to be owned by a shared_ptr, as Builder::build and
    // headless_app make it.
    AppHandle app(inner.shared_from_this());
    auto fail = [&](const std::string& error) {
        inner.ready_failure = "Failed to setup app: " + error;
        gtk_main_quit();
    };
    for (auto const& config : inner.context.windows) {
        if (!config.create)
            continue;
        if (auto created = window::create(app, config); !created)
            return fail(created.error()), G_SOURCE_REMOVE;
    }
    inner.context.assets->setup(app);
    if (inner.setup_hook) {
        if (auto result = inner.setup_hook(app); !result)
            return fail(result.error()), G_SOURCE_REMOVE;
    }
    // Started only after everything else succeeded, so a failed start never subscribes.
    watch_resume(inner);
    return G_SOURCE_REMOVE;
}

std::string own_executable() {
    // An empty APPIMAGE counts as unset.
    if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage)
        return appimage;
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    // An unreadable link gives an empty path, which restart() reports as ENOENT.
    return error ? std::string() : path.string();
}

}

WindowState* AppInner::window(std::string_view label) {
    for (auto& window : windows) {
        if (window->config.label == label)
            return window.get();
    }
    return nullptr;
}

Result<void> register_plugin(AppInner& inner, Plugin plugin) {
    // Duplicate names are refused before the name itself is validated.
    for (auto const& existing : inner.plugins) {
        if (existing.name == plugin.name)
            return std::unexpected("plugin " + plugin.name + " is already registered");
    }
    if (plugin.name.empty() || plugin.name.find('|') != std::string::npos)
        return std::unexpected("invalid plugin name \"" + plugin.name + "\"");
    std::vector<std::string> names;
    for (auto const& command : plugin.commands) {
        auto name = "plugin:" + plugin.name + "|" + command.name;
        // Names are collected locally first, so a plugin with a repeated or handlerless command
        // leaves the command table untouched.
        if (!command.handler || std::find(names.begin(), names.end(), name) != names.end())
            return std::unexpected("plugin " + plugin.name + ": invalid or repeated command " + command.name);
        names.push_back(std::move(name));
    }
    // The plugin's setup runs before any of its commands are entered, so a failed setup leaves no
    // commands and no scripts behind.
    if (plugin.setup) {
        AppHandle app(inner.shared_from_this());
        if (auto set_up = plugin.setup(app); !set_up)
            return std::unexpected("plugin " + plugin.name + ": " + set_up.error());
    }
    // The size before push_back is the index the plugin gets at its end, which the command table
    // refers to.
    auto plugin_index = inner.plugins.size();
    for (std::size_t i = 0; i < names.size(); ++i)
        inner.commands[names[i]] = {plugin_index, i};
    // Pages that load from now on run the new start scripts too.
    for (auto& window : inner.windows) {
        for (auto const& source : plugin.start_scripts) {
            auto wrapped = own_origin_only(inner.context.names, source);
            g_autoptr(WebKitUserScript) script =
                    webkit_user_script_new(wrapped.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(window->content_manager, script);
        }
    }
    inner.plugins.push_back(std::move(plugin));
    return {};
}

AppHandle::AppHandle(std::shared_ptr<AppInner> inner) : m_inner(std::move(inner)) { }

const Context& AppHandle::context() const {
    return m_inner->context;
}
const std::string& AppHandle::identifier() const {
    return m_inner->context.identifier;
}
const PackageInfo& AppHandle::package() const {
    return m_inner->context.package;
}

const Json& AppHandle::plugin_settings(std::string_view plugin) const {
    // Returned by reference, so the null value must outlive the call; a function-local static
    // does.
    static const Json k_none;
    auto const& settings = m_inner->context.plugin_settings;
    auto found = settings.find(plugin);
    return found == settings.end() ? k_none : *found;
}

void AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> state) {
    // Replaces any state already managed for the type.
    std::lock_guard lock(m_inner->state_mutex);
    m_inner->states[type] = std::move(state);
}

std::shared_ptr<void> AppHandle::state_erased(std::type_index type) const {
    std::lock_guard lock(m_inner->state_mutex);
    auto found = m_inner->states.find(type);
    return found == m_inner->states.end() ? nullptr : found->second;
}

std::shared_ptr<void> AppHandle::state_or_make_erased(std::type_index type, std::shared_ptr<void> (*make)()) {
    std::lock_guard lock(m_inner->state_mutex);
    // operator[] inserts an empty slot, and make() runs under the lock, so each type is made at
    // most once even with concurrent callers.
    auto& state = m_inner->states[type];
    if (!state)
        state = make();
    return state;
}

Result<void> AppHandle::register_plugin(Plugin plugin) {
    // Registration touches windows and their content managers, which belong to the window thread.
    if (!on_window_thread())
        return std::unexpected("plugin " + plugin.name + ": plugins are registered on the window thread");
    return shell::register_plugin(*m_inner, std::move(plugin));
}

Runtime& AppHandle::runtime() const {
    return Runtime::global();
}

Result<std::filesystem::path> AppHandle::app_data_dir() const {
    return paths::app_data_dir(m_inner->context.identifier);
}
Result<std::filesystem::path> AppHandle::log_dir() const {
    // TRY returns early when the data directory cannot be determined.
    return TRY(app_data_dir()) / "logs";
}

const std::vector<std::string>& AppHandle::arguments() const {
    return m_inner->arguments;
}

void AppHandle::emit(const std::string& event, const Json& payload) {
    // The handle, event name and payload are copied into the closure, so they live until the
    // queued call runs.
    run_on_window_thread([app = *this, event, payload]() mutable { events::emit(app, event, payload); });
}

bool AppHandle::on_window_thread() const {
    return std::this_thread::get_id() == m_inner->window_thread;
}

void AppHandle::run_on_window_thread(std::function<void()> function) const {
    if (on_window_thread()) {
        function();
        return;
    }
    // Owned by the idle source: the destroy callback deletes it after the single run that
    // G_SOURCE_REMOVE requests.
    auto* owned = new std::function<void()>(std::move(function));
    g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

GtkWindow* AppHandle::main_window() const {
    // Both lookups go by the label "main", so they return null until a window with that label
    // exists.
    auto* window = m_inner->window("main");
    return window ? window->window : nullptr;
}

WebKitWebView* AppHandle::main_webview() const {
    auto* window = m_inner->window("main");
    return window ? window->view : nullptr;
}

void AppHandle::restart() const {
    auto program = own_executable();
    // The program itself becomes argv[0], followed by the arguments this process was started with.
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), m_inner->arguments.begin(), m_inner->arguments.end());
    std::vector<char*> argv;
    // argv points into `arguments`, which has to stay alive until posix_spawn returns.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int status =
            program.empty() ? ENOENT : posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (status != 0)
        log::error(k_target, "failed to restart app: " + program + ": " + std::strerror(status));
    // _exit flushes no stdio buffers and runs no destructors or atexit handlers, so standard
    // output is flushed by hand first.
    std::fflush(stdout);
    // The window, the web processes and the background threads end with this process; nothing
    // of ours is left unwritten (state files are replaced atomically when they are written).
    _exit(0);
}

ResourceTable& AppHandle::resources() const {
    return m_inner->resources;
}

WindowState* AppHandle::window(std::string_view label) const {
    return m_inner->window(label);
}

std::vector<WindowState*> AppHandle::windows() const {
    std::vector<WindowState*> windows;
    for (auto const& window : m_inner->windows)
        windows.push_back(window.get());
    return windows;
}

WindowState& AppHandle::add_window(std::unique_ptr<WindowState> window) {
    m_inner->windows.push_back(std::move(window));
    return *m_inner->windows.back();
}

WebKitWebContext* AppHandle::web_context() const {
    return m_inner->web_context;
}

std::optional<Command> AppHandle::command(std::string_view bridge_name) const {
    auto found = m_inner->commands.find(bridge_name);
    if (found == m_inner->commands.end())
        return std::nullopt;
    // Returns a copy, because a handler may register plugins and so move the plugins vector.
    auto [plugin, command] = found->second;
    return m_inner->plugins[plugin].commands[command];
}

std::vector<std::string> AppHandle::page_start_scripts(const std::string& window_label) const {
    auto const& names = m_inner->context.names;
    // The bridge script comes first, so the plugin scripts, which read the bridge object, find it.
    std::vector<std::string> scripts{bridge::bridge_script(names, window_label)};
    for (auto const& plugin : m_inner->plugins) {
        for (auto const& script : plugin.start_scripts)
            scripts.push_back(own_origin_only(names, script));
    }
    return scripts;
}

// Hooks may register plugins; walk by index so that the vector may grow meanwhile.
void AppHandle::notify_plugins(const PageLoadEvent& event) {
    for (std::size_t i = 0; i < m_inner->plugins.size(); ++i) {
        // The hook is copied, so it stays valid even if a hook registers a plugin and the vector
        // reallocates.
        if (auto hook = m_inner->plugins[i].on_page_load)
            hook(*this, event);
    }
}

void AppHandle::notify_plugins(const AppEvent& event) {
    for (std::size_t i = 0; i < m_inner->plugins.size(); ++i) {
        if (auto hook = m_inner->plugins[i].on_app_event)
            hook(*this, event);
    }
}

void AppHandle::notify_plugins(const std::string& event, const Json& payload) {
    for (std::size_t i = 0; i < m_inner->plugins.size(); ++i) {
        if (auto hook = m_inner->plugins[i].on_event)
            hook(*this, event, payload);
    }
}

std::optional<AppHandle> WeakAppHandle::lock() const {
    if (auto inner = m_inner.lock())
        return AppHandle(std::move(inner));
    return std::nullopt;
}

Result<AppHandle> headless_app(Context context, std::vector<Plugin> plugins) {
    // The calling thread becomes the window thread, so on_window_thread() holds there and plugins
    // can be registered.
    auto inner = std::make_shared<AppInner>();
    inner->context = std::move(context);
    inner->window_thread = std::this_thread::get_id();
    for (auto& plugin : plugins)
        TRY_VOID(register_plugin(*inner, std::move(plugin)));
    return AppHandle(std::move(inner));
}

App::App(std::shared_ptr<AppInner> inner) : m_inner(std::move(inner)) { }

AppHandle App::handle() const {
    return AppHandle(m_inner);
}

Result<void> App::run() {
    // High priority puts on_ready ahead of default-priority idle work such as run_on_window_thread
    // calls; the raw pointer stays valid because this App holds the shared AppInner while gtk_main
    // runs.
    g_idle_add_full(G_PRIORITY_HIGH, on_ready, m_inner.get(), nullptr);
    gtk_main();
    // A failure stored by on_ready wins over a normal end of the loop.
    if (m_inner->ready_failure)
        return std::unexpected(*m_inner->ready_failure);
    return {};
}

Builder::Builder(Context context) : m_context(std::move(context)) { }

Builder& Builder::plugin(Plugin plugin) {
    m_plugins.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
}

Builder& Builder::arguments(std::vector<std::string> arguments) {
    m_arguments = std::move(arguments);
    return *this;
}

Result<App> Builder::build() {
    if (!m_context.assets)
        return std::unexpected(std::string("the context has no asset provider"));
    if (m_context.identifier.empty())
        return std::unexpected(std::string("the context has no identifier"));
    auto const& names = m_context.names;
    if (names.scheme.empty() || names.bridge_object.empty() || names.message_handler.empty())
        return std::unexpected(std::string("the context does not name the scheme, the bridge object and its handler"));
    // The program name is set before GTK starts up.
    g_set_prgname(m_context.identifier.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected(std::string("cannot open the display"));

    auto inner = std::make_shared<AppInner>();
    inner->context = std::move(m_context);
    inner->arguments = std::move(m_arguments);
    inner->setup_hook = std::move(m_setup);
    inner->window_thread = std::this_thread::get_id();
    // The web view keeps its storage (local storage, IndexedDB, cookies) under the program's
    // identifier rather than under the executable's name, which changes with every AppImage.
    auto data_dir = TRY(paths::data_dir()) / inner->context.identifier / "webview";
    // A missing XDG cache directory makes build() fail with "no cache directory: " before anything
    // is created.
    auto cache_dir =
            TRY(with_prefix("no cache directory: ", env::xdg_dir(env::XdgDir::Cache))) / inner->context.identifier;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    g_autoptr(WebKitWebsiteDataManager) data_manager = webkit_website_data_manager_new(
            "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    inner->web_context = webkit_web_context_new_with_website_data_manager(data_manager);
    // The document-viewer cache model keeps the least in memory of WebKit's models.
    webkit_web_context_set_cache_model(inner->web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    protocol::register_scheme(
            inner->web_context, inner->context.names.scheme, inner->context.assets, &inner->context.security_policy);

    // Built-in plugins come first, then the event plugin, then the program's plugins, so a program
    // plugin that reuses an earlier name is refused.
    for (auto& plugin : builtins::plugins())
        TRY_VOID(register_plugin(*inner, std::move(plugin)));
    TRY_VOID(register_plugin(*inner, events::event_plugin()));
    for (auto& plugin : m_plugins)
        TRY_VOID(register_plugin(*inner, std::move(plugin)));
    // Its entries were moved out, so the moved-from plugins are dropped.
    m_plugins.clear();
    return App(std::move(inner));
}

}
