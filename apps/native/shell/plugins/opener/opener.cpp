/*
 * Opens external addresses and files through the desktop. A page start script catches clicks on
 * external links and sends them to the open_url command, which passes the address to GIO's default
 * handler. reveal_item_in_dir asks the file manager on the session bus to select an item, and if
 * that fails it opens the item's folder through open_url. Both commands run on the blocking pool
 * because launching a handler and the D-Bus call wait.
 */
#include "plugins/opener/opener.h"

#include <gio/gio.h>

namespace quorvel::shell::opener {

// composedPath lets the listener find links inside shadow roots too. Meta or Alt clicks, buttons
// other than the left one, and clicks another handler already cancelled are left to the web view;
// an href that does not parse as a URL is ignored.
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
    shellBridge.invoke("plugin:opener|open_url", { url: url.href }).catch((error) => console.error(error));
  });
})();
)JS";

namespace {

std::string file_uri(const std::filesystem::path& path) {
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    g_autofree char* uri = g_file_get_uri(file);
    return uri;
}

}

Result<void> open_url(const std::string& url) {
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error))
        return std::unexpected("open " + url + ": " + (error ? error->message : "unknown error"));
    return {};
}

Result<void> reveal_item_in_dir(const std::filesystem::path& path) {
    // The existence check takes an error_code, so a location that cannot be examined reads as
    // missing instead of throwing.
    std::error_code exists_error;
    if (!std::filesystem::exists(path, exists_error))
        return std::unexpected(path.string() + ": no such file or directory");
    // A file URI can only name an absolute path, so a relative path is made absolute and
    // normalised first.
    auto absolute = std::filesystem::absolute(path).lexically_normal();
    auto const uri = file_uri(absolute);
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus) {
        const char* uris[] = {uri.c_str(), nullptr};
        // ShowItems takes the URI list and an empty startup id. No error is collected, so any
        // failure, including no reply within the 5000 ms timeout, falls through to opening the
        // folder.
        g_autoptr(GVariant) reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1",
                "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
                g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply)
            return {};
    }
    // Without a file manager on the bus, open the folder that holds the item.
    auto folder = std::filesystem::is_directory(absolute) ? absolute : absolute.parent_path();
    return open_url(file_uri(folder));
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
                // Any non-null "with" value is refused, so a page cannot choose the program; a
                // missing or null one is accepted.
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
                    // Items are revealed in order and the first failure stops the loop, so earlier
                    // items have already been shown; an empty list does nothing.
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
