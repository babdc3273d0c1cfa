#pragma once

#include "log/log_level.h"

#include <functional>
#include <string_view>

namespace quorvel::ota {

// The OTA component logs through this seam so that it stays free of the program's logger:
// start-up installs a sink that forwards to the process-wide logger with the given target;
// without one, lines go to standard error (tests, the publishing tool).
using LogSink = std::function<void(LogLevel, std::string_view target, std::string_view message)>;

void set_log_sink(LogSink sink);
void log(LogLevel level, std::string_view target, std::string_view message);

}
