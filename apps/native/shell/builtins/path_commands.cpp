/*
 * Provides the "path" command set: queries that take apart, join, normalize and resolve path
 * strings, and resolve_directory, which turns a directory name such as AppConfig or Download into
 * a location through named_directory and may append a relative path that must stay inside it. The
 * queries work on strings lexically with std::filesystem. The exceptions are resolve, which starts
 * from the process's current directory, and named_directory, which asks the app, the XDG helpers
 * and GLib for locations. Failures come back as unexpected Result values carrying a message.
 */
#include "builtins/internal/command_sets.h"

#include "builtins/internal/command_args.h"
#include "env/xdg.h"
#include "paths/paths.h"

#include <filesystem>
#include <glib.h>

namespace quorvel::shell::builtins::internal {

namespace {

namespace fs = std::filesystem;

// Maps a directory name to a path. Names match exactly and case-sensitively, and any name not
// listed gives an "unknown directory" error. AppData and AppLocalData share one directory, as do
// Data and LocalData.
Result<fs::path> named_directory(AppHandle& app, const std::string& name) {
    // Turns an empty result from env::xdg_dir into the "no home directory" error, so no empty path
    // comes back.
    auto env_dir = [](env::XdgDir dir) -> Result<fs::path> {
        auto path = env::xdg_dir(dir);
        if (!path)
            return std::unexpected(std::string("no home directory"));
        return path;
    };
    // g_get_user_special_dir returns null when the user has no such directory set up. That case
    // becomes an error naming `what`, e.g. "no download directory".
    auto special = [](GUserDirectory directory, const char* what) -> Result<fs::path> {
        const char* path = g_get_user_special_dir(directory);
        if (!path)
            return std::unexpected(std::string("no ") + what + " directory");
        return fs::path(path);
    };
    if (name == "AppData" || name == "AppLocalData")
        return app.app_data_dir();
    if (name == "AppLog")
        return app.log_dir();
    // The app's own config and cache directories are the XDG base directory with the app
    // identifier added as one more component.
    if (name == "AppConfig")
        return TRY(env_dir(env::XdgDir::Config)) / app.identifier();
    if (name == "AppCache")
        return TRY(env_dir(env::XdgDir::Cache)) / app.identifier();
    if (name == "Data" || name == "LocalData")
        return paths::data_dir();
    if (name == "Config")
        return env_dir(env::XdgDir::Config);
    if (name == "Cache")
        return env_dir(env::XdgDir::Cache);
    if (name == "Home")
        return fs::path(g_get_home_dir());
    if (name == "Temp")
        return fs::path(g_get_tmp_dir());
    if (name == "Download")
        return special(G_USER_DIRECTORY_DOWNLOAD, "download");
    if (name == "Document")
        return special(G_USER_DIRECTORY_DOCUMENTS, "document");
    if (name == "Picture")
        return special(G_USER_DIRECTORY_PICTURES, "picture");
    if (name == "Desktop")
        return special(G_USER_DIRECTORY_DESKTOP, "desktop");
    return std::unexpected("unknown directory " + name);
}

}

namespace fs = std::filesystem;

Plugin path_plugin() {
    Plugin plugin;
    plugin.name = "path";
    plugin.commands = {
            query("basename",
                    [](AppHandle&, const Invocation& call) -> Result<Json> {
                        // Only the last component is kept, and then an optional `ext` is cut from
                        // its end; a non-string `ext` is ignored. E.g. "/a/b.tar.gz" with ext
                        // ".gz" gives "b.tar". The suffix is cut only when the name is strictly
                        // longer, so "b.gz" with ext "b.gz" stays "b.gz" rather than becoming
                        // empty.
                        auto name = fs::path(TRY(string_arg(call.args, "path"))).filename().string();
                        if (auto ext = call.args.find("ext"); ext != call.args.end() && ext->is_string()) {
                            auto suffix = ext->get<std::string>();
                            if (name.size() > suffix.size() && name.ends_with(suffix))
                                name.resize(name.size() - suffix.size());
                        }
                        return Json(name);
                    }),
            query("dirname",
                    [](AppHandle&, const Invocation& call) -> Result<Json> {
                        auto path = fs::path(TRY(string_arg(call.args, "path")));
                        // A bare name like "file" has no parent, and a root such as "/" is its own
                        // parent. Both give an error instead of an empty string or the same path.
                        if (!path.has_parent_path() || path.parent_path() == path)
                            return std::unexpected("path " + path.string() + " has no parent");
                        return Json(path.parent_path().string());
                    }),
            query("extname",
                    [](AppHandle&, const Invocation& call) -> Result<Json> {
                        // extension() includes the dot, so "a/b.txt" gives ".txt" and substr(1)
                        // returns "txt". A name with no dot, or one like ".bashrc", has an empty
                        // extension and gets the error.
                        auto extension = fs::path(TRY(string_arg(call.args, "path"))).extension().string();
                        if (extension.empty())
                            return std::unexpected(std::string("path has no extension"));
                        return Json(extension.substr(1));
                    }),
            query("is_absolute",
                    [](AppHandle&, const Invocation& call) -> Result<Json> {
                        return Json(fs::path(TRY(string_arg(call.args, "path"))).is_absolute());
                    }),
            query("join",
                    [](AppHandle&, const Invocation& call) -> Result<Json> {
                        // Parts are appended in order, but a part starting with '/' discards
                        // everything before it. E.g. ["a", "b/../c", "/x", "y"] gives "/x/y". The
                        // normalization is lexical, so ".." is folded without looking at the disk.
                        fs::path joined;
                        for (auto const& part : TRY(strings_arg(call.args, "paths")))
                            joined = part.starts_with('/') ? fs::path(part) : joined / part;
                        return Json(joined.lexically_normal().string());
                    }),
            query("normalize",
                    [](AppHandle&, const Invocation& call) -> Result<Json> {
                        return Json(fs::path(TRY(string_arg(call.args, "path"))).lexically_normal().string());
                    }),
            query("resolve",
                    [](AppHandle&, const Invocation& call) -> Result<Json> {
                        // Works like join but starts from the current directory, so the result is
                        // absolute. E.g. with cwd "/home/u", ["a", "../b"] gives "/home/u/b".
                        fs::path resolved = fs::current_path();
                        for (auto const& part : TRY(strings_arg(call.args, "paths")))
                            resolved = part.starts_with('/') ? fs::path(part) : resolved / part;
                        return Json(resolved.lexically_normal().string());
                    }),
            query("resolve_directory",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        // The named base is resolved first, so an unknown name fails before `path`
                        // is looked at. A missing or null `path` returns the base itself.
                        auto directory = TRY(string_arg(call.args, "directory"));
                        auto base = TRY(named_directory(app, directory));
                        auto sub = call.args.find("path");
                        if (sub == call.args.end() || sub->is_null())
                            return Json(base.string());
                        if (!sub->is_string())
                            return std::unexpected(std::string("path: expected a string"));
                        // The sub-path is normalized before the check so that hidden escapes are
                        // caught: "a/../../b" becomes "../b" and is rejected, while "a/../b"
                        // becomes "b" and is accepted. Absolute paths are rejected because
                        // appending one would replace the base.
                        auto relative = fs::path(sub->get<std::string>()).lexically_normal();
                        if (relative.is_absolute() || (!relative.empty() && *relative.begin() == ".."))
                            return std::unexpected("path " + sub->get<std::string>() + " leaves the directory");
                        return Json((base / relative).lexically_normal().string());
                    }),
    };
    return plugin;
}

}
