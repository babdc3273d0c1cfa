/*
 * Formats a system clock time as a UTC RFC 3339 timestamp, to whole seconds or with three digits
 * of milliseconds.
 */
#include "clock.h"

#include <cstdio>
#include <ctime>

namespace quorvel::publish {

std::string utc_timestamp(std::chrono::system_clock::time_point time, Precision precision) {
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    auto seconds = static_cast<std::time_t>(millis / 1000);
    // Integer division truncates toward zero, so times before the epoch need one second less. For
    // -1500 ms the seconds become -2, and the fraction below is (-500 + 1000) % 1000 = 500, giving
    // 23:59:58.500Z on the day before the epoch.
    if (millis % 1000 < 0)
        --seconds;
    std::tm tm{};
    ::gmtime_r(&seconds, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
            tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string text = buffer;
    if (precision == Precision::Milliseconds) {
        std::snprintf(buffer, sizeof buffer, ".%03d", static_cast<int>(((millis % 1000) + 1000) % 1000));
        text += buffer;
    }
    return text + "Z";
}

}
