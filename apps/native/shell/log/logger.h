#pragma once

#include "log/log_level.h"
#include "try.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The process-wide logger. Until the `log` plugin installs it, every record is dropped:
// records made early in start-up reach no output (the OTA component keeps its own early
// lines and logs them again later).
namespace quorvel::log {

// The one log-level type of the program; `level_name` gives its text.
using Level = quorvel::LogLevel;

// The log file never grows past this many bytes (see FileSink).
inline constexpr std::size_t k_max_log_file_bytes = 40000;

struct Settings {
    // Records less severe than this are dropped.
    Level max_level = Level::Info;
    bool to_stdout = true;
    // The directory is created with its parents; empty means no file output.
    std::optional<std::filesystem::path> file;
};

// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message\n" with the time in UTC.
std::string format_line(
        std::chrono::system_clock::time_point time, std::string_view target, Level level, std::string_view message);

// A size-limited log file that keeps no older file: before a write that would take a
// non-empty file past the limit, the file is deleted and a new, empty one is started.
class FileSink {
public:
    explicit FileSink(std::filesystem::path path, std::size_t limit = k_max_log_file_bytes);
    ~FileSink();
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    [[nodiscard]] Result<void> open();
    [[nodiscard]] Result<void> write(std::string_view line);
    const std::filesystem::path& path() const { return m_path; }

private:
    [[nodiscard]] Result<void> reopen_if_replaced();

    std::filesystem::path m_path;
    std::size_t m_limit;
    int m_fd = -1;
};

// Installs the process-wide logger. Fails when the log file cannot be opened; the logger
// then stays as it was.
[[nodiscard]] Result<void> install(const Settings& settings);
bool installed();

// Writes one record to every output when the logger is installed and `level` passes.
// Safe from any thread.
void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) {
    write(Level::Error, target, message);
}
inline void warn(std::string_view target, std::string_view message) {
    write(Level::Warn, target, message);
}
inline void info(std::string_view target, std::string_view message) {
    write(Level::Info, target, message);
}
inline void debug(std::string_view target, std::string_view message) {
    write(Level::Debug, target, message);
}

}
