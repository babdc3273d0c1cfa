#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>

namespace quorvel::files {

// The operating system's text for an errno value ("No such file or directory").
std::string os_error_text(int error);

// "{path}: {operating-system text}", the form of every file-system failure message.
std::string path_error(const std::filesystem::path& path, int error);

// Closes a file descriptor when it leaves scope.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and reports the error of close(2) as an errno value (0 on success).
    [[nodiscard]] int close();

private:
    int m_fd = -1;
};

// Writes all of `size` bytes, retrying short writes and interruptions; returns 0 or the
// errno value.
[[nodiscard]] int write_all(int fd, const char* data, std::size_t size);

}
