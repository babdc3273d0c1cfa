/*
 * Handles page logging. The "log" command checks the level and message a page sends, picks a
 * target from its location, and writes one record through the process-wide logger, which the
 * plugin's set-up hook installs with the given settings.
 */
#include "plugins/log/log_plugin.h"

namespace quorvel::shell::log_plugin {

std::string page_target(const Json& args) {
    auto location = args.find("location");
    if (location != args.end() && location->is_string() && !location->get_ref<const std::string&>().empty())
        return location->get<std::string>();
    return "webview";
}

Result<log::Level> page_level(const Json& level) {
    if (level.is_number_integer()) {
        auto value = level.get<long long>();
        if (value >= 1 && value <= 5)
            return static_cast<log::Level>(6 - value);
    } else if (level.is_string()) {
        auto name = level.get<std::string>();
        if (name == "error")
            return log::Level::Error;
        if (name == "warn")
            return log::Level::Warn;
        if (name == "info")
            return log::Level::Info;
        if (name == "debug")
            return log::Level::Debug;
        if (name == "trace")
            return log::Level::Trace;
    }
    // Floats such as 2.5, booleans, null, unknown names and out-of-range integers all end here.
    return std::unexpected(std::string("level: expected 1 (trace) to 5 (error)"));
}

Plugin plugin(log::Settings settings) {
    Plugin plugin;
    plugin.name = "log";
    plugin.setup = [settings](AppHandle&) { return log::install(settings); };
    plugin.commands.push_back({"log", [](AppHandle&, const Invocation& call) -> Result<Json> {
                                   auto level = call.args.find("level");
                                   // A missing level is passed as null and refused, so the level
                                   // is required just like the message.
                                   auto parsed = TRY(page_level(level == call.args.end() ? Json() : *level));
                                   auto message = call.args.find("message");
                                   if (message == call.args.end() || !message->is_string())
                                       return std::unexpected(std::string("message: expected a string"));
                                   log::write(parsed, page_target(call.args), message->get_ref<const std::string&>());
                                   return Json(nullptr);
                               }});
    return plugin;
}

}
