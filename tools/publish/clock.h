#pragma once

#include <chrono>
#include <string>

namespace quorvel::publish {

enum class Precision { Seconds, Milliseconds };

// UTC in RFC 3339 form: "YYYY-MM-DDTHH:MM:SSZ", or "YYYY-MM-DDTHH:MM:SS.mmmZ" (the timestamp
// form of the OTA pointer and manifest).
std::string utc_timestamp(std::chrono::system_clock::time_point time, Precision precision);

}
