/*
 * Handles custom URL schemes on a Linux desktop. It reads the schemes from the plugin's desktop
 * settings and writes one hidden desktop entry per scheme that launches the executable with the
 * URL. It then starts the desktop tools that make that entry the default handler. On setup the
 * plugin keeps the command-line arguments whose scheme is in the list, and get_current hands them
 * to the page, or null when there are none.
 */
#include "plugins/deep_link/deep_link.h"

#include "files/atomic_write.h"
#include "paths/paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

namespace quorvel::shell::deep_link {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view text) {
    std::string result(text);
    // The lambda takes unsigned char so every byte is a valid argument to `tolower`.
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
}

// Quotes an argument of the desktop entry's Exec key as the Desktop Entry Specification asks.
std::string quote_exec_argument(const std::string& argument) {
    std::string quoted = "\"";
    // Each of `"`, backtick, `$` and `\` gets a backslash, and each `%` is doubled, so `/a b/x%y`
    // becomes `"/a b/x%%y"`.
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

Result<void> write_file(const fs::path& path, const std::string& text) {
    return with_prefix(path.string() + ": ", files::write_file_atomically(path, text));
}

// Starts a desktop tool without waiting for it: only a tool that cannot be started is an
// error; how it ends is not looked at (its exit is reaped in the background). The tool runs
// beside the first page load, so it runs at the lowest priority through `nice`.
Result<void> start_tool(const std::vector<std::string>& command) {
    // `g_autofree` frees both found paths when the function returns. `command` must hold at least
    // the tool name.
    g_autofree char* tool = g_find_program_in_path(command[0].c_str());
    g_autofree char* nice_program = g_find_program_in_path("nice");
    if (!tool)
        return std::unexpected(command[0] + ": command not found");
    std::vector<std::string> argv;
    // Without `nice` in PATH the tool still runs, at normal priority.
    if (nice_program)
        argv = {nice_program, "-n", "19"};
    // The full path is needed because the spawn flags do not include G_SPAWN_SEARCH_PATH.
    argv.push_back(tool);
    argv.insert(argv.end(), command.begin() + 1, command.end());

    // `raw` points into the strings of `argv`, so `argv` must stay unchanged until the spawn
    // returns. The array ends with the null pointer that `g_spawn_async` requires.
    std::vector<char*> raw;
    for (auto& argument : argv)
        raw.push_back(argument.data());
    raw.push_back(nullptr);
    g_autoptr(GError) error = nullptr;
    GPid pid = 0;
    // DO_NOT_REAP_CHILD leaves the child's exit to the watch below, and both output streams go to
    // /dev/null.
    auto flags = GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_async(nullptr, raw.data(), nullptr, flags, nullptr, nullptr, &pid, &error))
        return std::unexpected(command[0] + ": " + (error ? error->message : "cannot be started"));
    // The watch runs on the GLib main loop when the child exits and closes its pid; the exit
    // status is ignored.
    g_child_watch_add(
            pid, [](GPid child, int, gpointer) { g_spawn_close_pid(child); }, nullptr);
    return {};
}

}

std::vector<std::string> urls_from_arguments(
        const std::vector<std::string>& arguments, const std::vector<std::string>& schemes) {
    std::vector<std::string> urls;
    for (auto const& argument : arguments) {
        auto colon = argument.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        // Only the argument's scheme is lowered here; the configured schemes come already lowered
        // from `desktop_schemes`.
        auto scheme = lower(std::string_view(argument).substr(0, colon));
        if (std::find(schemes.begin(), schemes.end(), scheme) != schemes.end())
            urls.push_back(argument);
    }
    return urls;
}

// Reads `settings.desktop.schemes`. A missing or wrongly typed level yields an empty list, and
// entries that are not strings are skipped.
std::vector<std::string> desktop_schemes(const Json& settings) {
    std::vector<std::string> schemes;
    if (!settings.is_object())
        return schemes;
    auto desktop = settings.find("desktop");
    if (desktop == settings.end() || !desktop->is_object())
        return schemes;
    auto list = desktop->find("schemes");
    if (list == desktop->end() || !list->is_array())
        return schemes;
    for (auto const& scheme : *list) {
        if (scheme.is_string())
            schemes.push_back(lower(scheme.get<std::string>()));
    }
    return schemes;
}

Result<void> register_scheme(const Registration& registration) {
    std::error_code error;
    fs::create_directories(registration.applications_dir, error);
    if (error)
        return std::unexpected(registration.applications_dir.string() + ": " + error.message());
    auto file_name = registration.identifier + "-handler.desktop";
    // The `%u` field code makes the launcher pass one URL as an argument, and NoDisplay keeps the
    // entry out of menus.
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=" +
            registration.product_name +
            "\n"
            "Exec=" +
            quote_exec_argument(registration.executable.string()) +
            " %u\n"
            "Terminal=false\n"
            "NoDisplay=true\n"
            "MimeType=x-scheme-handler/" +
            registration.scheme + ";\n";
    // The entry is written first because both tools read it.
    TRY_VOID(write_file(registration.applications_dir / file_name, entry));
    // `update-desktop-database` refreshes the directory's MIME cache, then `xdg-mime` sets the
    // entry as the default for the scheme. Neither is awaited, so success here only means both
    // started.
    TRY_VOID(start_tool({"update-desktop-database", registration.applications_dir.string()}));
    TRY_VOID(start_tool({"xdg-mime", "default", file_name, "x-scheme-handler/" + registration.scheme}));
    return {};
}

Result<void> register_desktop_schemes(const AppHandle& app) {
    auto applications = TRY(paths::data_dir()) / "applications";
    fs::path executable;
    // A non-empty APPIMAGE variable takes precedence over the running binary's path.
    if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) {
        executable = appimage;
    } else {
        std::error_code error;
        // On Linux, /proc/self/exe is a link to the running binary.
        executable = fs::read_symlink("/proc/self/exe", error);
        if (error)
            return std::unexpected("/proc/self/exe: " + error.message());
    }
    // Registration stops at the first scheme that fails; schemes before it stay registered.
    for (auto const& scheme : desktop_schemes(app.plugin_settings("deep-link")))
        TRY_VOID(register_scheme({applications, executable, app.identifier(), app.package().name, scheme}));
    return {};
}

namespace {

// Holds the deep-link URLs found among the start arguments, kept as managed state so get_current
// can read them.
struct StartUrls {
    std::vector<std::string> urls;
};

}

Plugin plugin() {
    Plugin plugin;
    plugin.name = "deep-link";
    plugin.setup = [](AppHandle& app) -> Result<void> {
        // Read once at setup, so only URLs passed at start are seen.
        auto urls = urls_from_arguments(app.arguments(), desktop_schemes(app.plugin_settings("deep-link")));
        app.manage(std::make_shared<StartUrls>(StartUrls{std::move(urls)}));
        return {};
    };
    plugin.commands.push_back({"get_current", [](AppHandle& app, const Invocation&) -> Result<Json> {
                                   // A missing state and an empty list both answer null; otherwise
                                   // the answer is a JSON array of the URLs.
                                   auto start = app.state<StartUrls>();
                                   if (!start || start->urls.empty())
                                       return Json(nullptr);
                                   return Json(start->urls);
                               }});
    return plugin;
}

}
