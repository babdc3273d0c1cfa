#include "plugins/opener/opener.h"

#include <gio/gio.h>

namespace quorvel::shell::opener {

const char* const k_click_listener_script = R"JS((() => {
  const external = new Set(["http:", "https:", "mailto:", "tel:"]);
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof Element && node.matches("a[href], area[href]"));
    if (!link) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href, location.href);
    } catch {
      return;
    }
    if (!external.has(url.protocol)) return;
    event.preventDefault();
    window.__QUORVEL_SHELL__.invoke("plugin:opener|open_url", { url: url.href }).catch((error) => console.error(error));
  });
})();
)JS";

namespace {

std::string take_error(GError* error) {
    std::string message = error ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    return message;
}

}

Result<void> open_url(const std::string& url) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error))
        return std::unexpected("open " + url + ": " + take_error(error));
    return {};
}

Result<void> reveal_item_in_dir(const std::filesystem::path& path) {
    std::error_code exists_error;
    if (!std::filesystem::exists(path, exists_error))
        return std::unexpected(path.string() + ": no such file or directory");
    auto absolute = std::filesystem::absolute(path).lexically_normal();
    GFile* file = g_file_new_for_path(absolute.c_str());
    char* uri = g_file_get_uri(file);
    g_object_unref(file);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bool shown = false;
    if (bus) {
        const char* uris[] = {uri, nullptr};
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1",
                "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
                g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (reply) {
            g_variant_unref(reply);
            shown = true;
        } else if (error) {
            g_clear_error(&error);
        }
        g_object_unref(bus);
    }
    g_free(uri);
    if (shown)
        return {};
    // Without a file manager on the bus, open the folder that holds the item.
    auto folder = std::filesystem::is_directory(absolute) ? absolute : absolute.parent_path();
    GFile* directory = g_file_new_for_path(folder.c_str());
    char* folder_uri = g_file_get_uri(directory);
    g_object_unref(directory);
    std::string target = folder_uri;
    g_free(folder_uri);
    return open_url(target);
}

namespace {

Result<std::string> string_arg(const Json& args, const char* key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_string())
        return std::unexpected(std::string(key) + ": expected a string");
    return found->get<std::string>();
}

}

Plugin plugin() {
    Plugin plugin;
    plugin.name = "opener";
    plugin.start_scripts.push_back(k_click_listener_script);
    plugin.commands.push_back({"open_url",
            [](AppHandle&, const Invocation& call) -> Result<Json> {
                if (auto with = call.args.find("with"); with != call.args.end() && !with->is_null())
                    return std::unexpected(std::string("open_url: only the desktop's default handler may be used"));
                auto url = TRY(string_arg(call.args, "url"));
                TRY_VOID(open_url(url));
                return Json(nullptr);
            },
            Runs::OnBlockingPool});
    plugin.commands.push_back({"reveal_item_in_dir",
            [](AppHandle&, const Invocation& call) -> Result<Json> {
                auto path = call.args.find("path");
                if (path != call.args.end() && path->is_array()) {
                    for (auto const& item : *path) {
                        if (!item.is_string())
                            return std::unexpected(std::string("path: expected a string or a list of strings"));
                        TRY_VOID(reveal_item_in_dir(item.get<std::string>()));
                    }
                    return Json(nullptr);
                }
                auto single = TRY(string_arg(call.args, "path"));
                TRY_VOID(reveal_item_in_dir(single));
                return Json(nullptr);
            },
            Runs::OnBlockingPool});
    return plugin;
}

}
