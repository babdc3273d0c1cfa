#pragma once

#include "try.h"

#include <filesystem>
#include <string>

namespace quorvel::ota::internal {

// The operating system's text for an errno value ("No such file or directory").
std::string os_error_text(int error);

// "{path}: {operating-system text}", the form of every file-system failure message.
std::string path_error(const std::filesystem::path& path, int error);

// Reads a whole file; the message is the operating system's text alone.
[[nodiscard]] Result<std::string> read_file(const std::filesystem::path& path);

// Removes a file or a directory tree, ignoring every error.
void remove_quietly(const std::filesystem::path& path);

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
    // Closes now and reports the error of close(2).
    [[nodiscard]] int close();

private:
    int m_fd = -1;
};

// Writes all of `size` bytes, retrying after interruptions; returns 0 or the errno value.
int write_all(int fd, const char* data, std::size_t size);

}

namespace quorvel::ota::internal {

bool is_valid_utf8(std::string_view bytes);

}
