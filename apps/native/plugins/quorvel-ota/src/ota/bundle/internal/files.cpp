/*
 * Thin POSIX file helpers for the bundle code: whole-file reading, full writes, quiet tree removal
 * and a descriptor owner that closes on scope exit. Low-level calls report failure as an errno
 * value, which os_error_text and path_error turn into the messages passed up through Result. Reads
 * and writes retry after EINTR, so a signal never shortens them. The same namespace also holds a
 * strict UTF-8 check.
 */
#include "ota/bundle/internal/files.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace quorvel::ota::internal {

std::string os_error_text(int error) {
    return std::generic_category().message(error);
}

std::string path_error(const std::filesystem::path& path, int error) {
    return path.string() + ": " + os_error_text(error);
}

// The error carries no path, so a caller that wants one must add it.
Result<std::string> read_file(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return std::unexpected(os_error_text(errno));
    std::string bytes;
    char buffer[65536];
    while (true) {
        // Reads in 64 KiB pieces until read returns 0 at end of file.
        auto n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(os_error_text(errno));
        }
        if (n == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// Closes the descriptor it already holds before taking the other's; the self-check keeps it from
// closing the one it would keep.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

// The member is set to -1 before close runs, so the destructor never closes it a second time, even
// when close fails; errno is read right after the call.
int FileDescriptor::close() {
    if (m_fd < 0)
        return 0;
    int result = ::close(std::exchange(m_fd, -1));
    return result == 0 ? 0 : errno;
}

// A partial write moves the offset forward and the loop writes the rest; the first real error
// stops it and is returned.
int write_all(int fd, const char* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        auto n = ::write(fd, data + written, size - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

}

namespace quorvel::ota::internal {

// Rejects overlong forms (leads C0, C1 and F5 upward, E0 followed by less than A0, F0 followed by
// less than 90), surrogates (ED followed by more than 9F) and code points past U+10FFFF (F4
// followed by more than 8F).
bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t needed;
        unsigned char lower = 0x80, upper = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            lower = lead == 0xE0 ? 0xA0 : 0x80;
            upper = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            lower = lead == 0xF0 ? 0x90 : 0x80;
            upper = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // A sequence cut off by the end fails: for "\xE2\x82", i 0 plus needed 2 is not below size
        // 2.
        if (i + needed >= bytes.size())
            return false;
        for (std::size_t k = 1; k <= needed; ++k) {
            auto next = static_cast<unsigned char>(bytes[i + k]);
            if (next < lower || next > upper)
                return false;
            // Only the first continuation byte has a narrowed range; the later ones take the usual
            // 80 to BF.
            lower = 0x80;
            upper = 0xBF;
        }
        i += needed + 1;
    }
    return true;
}

}
