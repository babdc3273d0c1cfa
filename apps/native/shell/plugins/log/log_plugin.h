#pragma once

#include "app/app.h"
#include "log/logger.h"

namespace quorvel::shell::log_plugin {

// Target of records sent by a page with the `log` command: its `location` argument when it
// is a non-empty string, else "webview".
std::string page_target(const Json& args);
// Level of a page record: 1 trace, 2 debug, 3 info, 4 warn, 5 error (numbers or names).
[[nodiscard]] Result<log::Level> page_level(const Json& level);

// Installs the process-wide logger with `settings` when registered; the registration fails
// when the log file cannot be opened.
Plugin plugin(log::Settings settings);

}
