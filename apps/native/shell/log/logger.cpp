/*
 * Implements the process-wide logger: a mutex-guarded object, never freed, that holds the
 * installed settings and an optional FileSink. `install` opens the sink before taking the lock and
 * swaps it in only when the open succeeds. `write` filters by level, formats one UTC line and
 * sends it to stdout and to the file. FileSink appends through a raw descriptor and reopens when
 * its path now names another file. Before a write that would take a non-empty file past the size
 * limit, it starts a new, empty file.
 */
#include "log/logger.h"

#include "files/file_descriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::log {

namespace {

std::string errno_text() {
    // Reads errno, so it must run right after the failing call, before anything else can change
    // errno.
    return std::strerror(errno);
}

struct Logger {
    std::mutex mutex;
    // Stays false until `install` succeeds; `write` drops every record until then.
    bool installed = false;
    Settings settings;
    std::unique_ptr<FileSink> file;
};

Logger& logger() {
    // Never destroyed: background threads may still log while the process ends.
    static auto* instance = new Logger;
    return *instance;
}

bool write_all(int fd, std::string_view data) {
    // True only when `files::write_all` returns 0.
    return files::write_all(fd, data.data(), data.size()) == 0;
}

}

std::string format_line(
        std::chrono::system_clock::time_point time, std::string_view target, Level level, std::string_view message) {
    auto seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    // `gmtime_r` fills the caller's own `tm`, so concurrent callers of `format_line` do not share
    // a static buffer.
    gmtime_r(&seconds, &utc);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", utc.tm_year + 1900, utc.tm_mon + 1,
            utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string line = stamp;
    line.reserve(line.size() + target.size() + message.size() + 12);
    line += '[';
    line += target;
    line += "][";
    line += level_name(level);
    line += "] ";
    line += message;
    line += '\n';
    return line;
}

FileSink::FileSink(std::filesystem::path path, std::size_t limit) : m_path(std::move(path)), m_limit(limit) { }

FileSink::~FileSink() {
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<void> FileSink::open() {
    std::error_code error;
    // `create_directories` reports no error when the directory already exists, so reopening does
    // not fail on it.
    std::filesystem::create_directories(m_path.parent_path(), error);
    if (error)
        return std::unexpected(m_path.parent_path().string() + ": " + error.message());
    // O_APPEND puts each write at the end even when another process also appends. O_CLOEXEC keeps
    // the descriptor out of spawned children.
    int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected(m_path.string() + ": " + errno_text());
    // The old descriptor is closed only after the new one has opened, so a failed reopen leaves
    // the sink on its old file.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    return {};
}

Result<void> FileSink::reopen_if_replaced() {
    // Another instance of the program may have rotated the file under us; follow it to the
    // file that now carries the name rather than writing into a deleted one.
    struct stat by_name { };
    struct stat by_fd { };
    // Matching inode and device mean the name still leads to our file. A missing name (stat fails)
    // or a sink never opened falls through to `open`, which creates the file again.
    if (m_fd >= 0 && ::stat(m_path.c_str(), &by_name) == 0 && ::fstat(m_fd, &by_fd) == 0 &&
            by_name.st_ino == by_fd.st_ino && by_name.st_dev == by_fd.st_dev)
        return {};
    return open();
}

Result<void> FileSink::write(std::string_view line) {
    TRY_VOID(reopen_if_replaced());
    struct stat info { };
    if (::fstat(m_fd, &info) != 0)
        return std::unexpected(m_path.string() + ": " + errno_text());
    // The size is taken from the descriptor after any reopen, so it is the size of the file about
    // to be written.
    auto size = static_cast<std::size_t>(info.st_size);
    // With a limit of 40000, a 39990-byte file plus a 20-byte line gives 40010, so the file
    // restarts; a total of exactly 40000 is kept. An empty file takes any line, however long.
    if (size > 0 && size + line.size() > m_limit) {
        // ENOENT means the file is already gone; `open` then creates it.
        if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
            return std::unexpected(m_path.string() + ": " + errno_text());
        TRY_VOID(open());
    }
    if (!write_all(m_fd, line))
        return std::unexpected(m_path.string() + ": " + errno_text());
    return {};
}

Result<void> install(const Settings& settings) {
    // The file is opened before the lock is taken, so a failed open returns with the installed
    // settings and sink untouched.
    std::unique_ptr<FileSink> file;
    if (settings.file) {
        file = std::make_unique<FileSink>(*settings.file);
        TRY_VOID(file->open());
    }
    auto& state = logger();
    std::lock_guard lock(state.mutex);
    state.settings = settings;
    // Replacing the unique_ptr destroys the previous sink, which closes its descriptor.
    state.file = std::move(file);
    state.installed = true;
    return {};
}

bool installed() {
    auto& state = logger();
    std::lock_guard lock(state.mutex);
    return state.installed;
}

void write(Level level, std::string_view target, std::string_view message) {
    auto& state = logger();
    std::lock_guard lock(state.mutex);
    // Levels compare by integer value, with larger meaning less severe, so anything above
    // `max_level` is dropped.
    if (!state.installed || static_cast<int>(level) > static_cast<int>(state.settings.max_level))
        return;
    auto line = format_line(std::chrono::system_clock::now(), target, level, message);
    if (state.settings.to_stdout) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        // Flushing after every line keeps stdout output from waiting in the buffer.
        std::fflush(stdout);
    }
    if (state.file) {
        // A log line that cannot be written has nowhere else to go; say so once on stderr.
        if (auto written = state.file->write(line); !written) {
            // This static is only touched under the logger mutex, so only the first file failure
            // in the process is reported.
            static bool reported = false;
            if (!reported) {
                std::fprintf(stderr, "log file: %s\n", written.error().c_str());
                reported = true;
            }
        }
    }
}

}
