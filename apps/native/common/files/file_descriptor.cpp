/*
 * Turns errno values into text and owns POSIX descriptors: FileDescriptor is move-only and closes
 * on destruction or on demand, reporting close errors as errno values, while write_all loops
 * write(2) until every byte is out.
 */
#include "files/file_descriptor.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace quorvel::files {

std::string os_error_text(int error) {
    return std::generic_category().message(error);
}

std::string path_error(const std::filesystem::path& path, int error) {
    return path.string() + ": " + os_error_text(error);
}

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int FileDescriptor::close() {
    if (m_fd < 0)
        return 0;
    // The descriptor is marked closed before close runs, so it is never closed a second time even
    // when close fails.
    int result = ::close(std::exchange(m_fd, -1));
    return result == 0 ? 0 : errno;
}

int write_all(int fd, const char* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        auto n = ::write(fd, data + written, size - written);
        if (n < 0) {
            // An interrupted write is retried from the same offset; a short write just advances
            // it.
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

}
