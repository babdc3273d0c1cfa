/*
 * Sends log lines to a swappable process-wide sink kept in a mutex-guarded static. set_log_sink
 * replaces the sink, and log calls it. When no sink is set, log writes "[target][LEVEL] message"
 * to standard error, taking the level's name from the local level_name.
 */
#include "ota/mod/log.h"

#include <cstdio>
#include <mutex>

namespace quorvel::ota {

namespace {

std::mutex& sink_mutex() {
    static std::mutex mutex;
    return mutex;
}

LogSink& sink() {
    static LogSink current;
    return current;
}

const char* level_name(LogLevel level) {
    switch (level) {
    case LogLevel::Error:
        return "ERROR";
    case LogLevel::Warn:
        return "WARN";
    case LogLevel::Info:
        return "INFO";
    }
    // A value outside the three enumerators prints as INFO.
    return "INFO";
}

}

void set_log_sink(LogSink new_sink) {
    std::lock_guard lock(sink_mutex());
    sink() = std::move(new_sink);
}

void log(LogLevel level, std::string_view target, std::string_view message) {
    // The copy lets the sink run outside the lock, so it may log or replace the sink itself
    // without deadlock.
    LogSink current;
    {
        std::lock_guard lock(sink_mutex());
        current = sink();
    }
    if (current) {
        current(level, target, message);
        return;
    }
    std::fprintf(stderr, "[%.*s][%s] %.*s\n", static_cast<int>(target.size()), target.data(), level_name(level),
            static_cast<int>(message.size()), message.data());
}

}
