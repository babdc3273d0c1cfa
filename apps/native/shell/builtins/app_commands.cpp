/*
 * Builds the "app" command set: queries about the package, the identifier, the shell and how the
 * program was bundled, plus two commands that add and remove page event listeners through the
 * event system.
 */
#include "builtins/internal/command_sets.h"

#include "builtins/builtins.h"
#include "builtins/internal/command_args.h"
#include "events/events.h"

#include <cstdlib>

namespace quorvel::shell::builtins::internal {

Plugin app_plugin() {
    Plugin plugin;
    plugin.name = "app";
    plugin.commands = {
            query("version",
                    [](AppHandle& app, const Invocation&) -> Result<Json> { return Json(app.package().version); }),
            query("name", [](AppHandle& app, const Invocation&) -> Result<Json> { return Json(app.package().name); }),
            query("identifier",
                    [](AppHandle& app, const Invocation&) -> Result<Json> { return Json(app.identifier()); }),
            query("shell_version",
                    [](AppHandle&, const Invocation&) -> Result<Json> { return Json(std::string(k_shell_version)); }),
            query("bundle_type",
                    [](AppHandle&, const Invocation&) -> Result<Json> {
                        const char* appimage = std::getenv("APPIMAGE");
                        // A set, non-empty APPIMAGE variable means "appimage"; anything else,
                        // unset or empty, is reported as "deb".
                        return Json(appimage && *appimage ? "appimage" : "deb");
                    }),
            query("supports_multiple_windows",
                    [](AppHandle&, const Invocation&) -> Result<Json> { return Json(false); }),
            query("register_listener",
                    [](AppHandle& app, const Invocation& call) {
                        // The listener is tied to the calling window; "event" and "handler" name
                        // the argument fields that hold the event name and the page's handler.
                        return events::add_page_listener(app, call.window_label, call.args, "event", "handler");
                    }),
            query("remove_listener",
                    [](AppHandle& app, const Invocation& call) {
                        // Removal needs no window label, only the event name and the channelId
                        // field.
                        return events::remove_page_listener(app, call.args, "event", "channelId");
                    }),
    };
    return plugin;
}

}
