#pragma once

#include <string_view>

namespace quorvel {

// The severity of a log record, shared by the shell's logger and the components that log
// through it. Lower values are more severe.
enum class LogLevel {
    Error = 1,
    Warn = 2,
    Info = 3,
    Debug = 4,
    Trace = 5,
};

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
constexpr std::string_view level_name(LogLevel level) {
    switch (level) {
    case LogLevel::Error:
        return "ERROR";
    case LogLevel::Warn:
        return "WARN";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Debug:
        return "DEBUG";
    case LogLevel::Trace:
        return "TRACE";
    }
    return "INFO";
}

}
