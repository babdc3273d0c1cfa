/*
 * Routes each log line to a replaceable, process-wide sink held in a function-local static and
 * guarded by a mutex; when no sink is installed, the line goes to standard error as
 * "[target][LEVEL] message".
 */
#include "ota/log/log.h"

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

}

void set_log_sink(LogSink new_sink) {
    std::lock_guard lock(sink_mutex());
    sink() = std::move(new_sink);
}

void log(LogLevel level, std::string_view target, std::string_view message) {
    // The sink is copied under the lock and called outside it, so a sink may log or call
    // set_log_sink without deadlock, and a concurrent replacement cannot destroy the function
    // while it runs.
    LogSink current;
    {
        std::lock_guard lock(sink_mutex());
        current = sink();
    }
    if (current) {
        current(level, target, message);
        return;
    }
    auto const name = level_name(level);
    std::fprintf(stderr, "[%.*s][%.*s] %.*s\n", static_cast<int>(target.size()), target.data(),
            static_cast<int>(name.size()), name.data(), static_cast<int>(message.size()), message.data());
}

}
