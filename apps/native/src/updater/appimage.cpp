#include "appimage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::updater {

namespace fs = std::filesystem;

namespace {

std::string os_error(fs::path const& path, int error) {
    return path.string() + ": " + std::strerror(error);
}

// Owns the temporary file until it has been renamed into place.
class TemporaryFile {
public:
    TemporaryFile(int fd, fs::path path) : m_fd(fd), m_path(std::move(path)) { }
    TemporaryFile(TemporaryFile const&) = delete;
    TemporaryFile& operator=(TemporaryFile const&) = delete;
    ~TemporaryFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_published)
            ::unlink(m_path.c_str());
    }

    int fd() const { return m_fd; }
    fs::path const& path() const { return m_path; }

    Result<void> close() {
        int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            return std::unexpected(os_error(m_path, errno));
        return {};
    }
    void mark_published() { m_published = true; }

private:
    int m_fd{-1};
    fs::path m_path;
    bool m_published{false};
};

Result<void> check_contents(TemporaryFile const& file, ContentCheck const& check) {
    struct stat info { };
    if (::fstat(file.fd(), &info) != 0)
        return std::unexpected(os_error(file.path(), errno));
    auto size = static_cast<std::size_t>(info.st_size);
    if (size == 0)
        return check({});
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd(), 0);
    if (mapped == MAP_FAILED)
        return std::unexpected(os_error(file.path(), errno));
    auto verdict = check({static_cast<std::uint8_t const*>(mapped), size});
    ::munmap(mapped, size);
    return verdict;
}

// Keeps the old file's permissions and adds the execute bit wherever read is allowed, so
// that the new AppImage can be started by the same people as the old one.
mode_t executable_mode(mode_t old_mode) {
    mode_t mode = (old_mode & 07777) | S_IXUSR | S_IRUSR;
    if (mode & S_IRGRP)
        mode |= S_IXGRP;
    if (mode & S_IROTH)
        mode |= S_IXOTH;
    return mode;
}

}

Result<void> write_all(int fd, std::span<char const> bytes) {
    while (!bytes.empty()) {
        auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> replace_executable(fs::path const& target, ContentWriter const& write, ContentCheck const& check) {
    std::error_code error;
    auto real_target = fs::canonical(target, error);
    if (error)
        return std::unexpected(target.string() + ": " + error.message());
    struct stat info { };
    if (::stat(real_target.c_str(), &info) != 0)
        return std::unexpected(os_error(real_target, errno));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(real_target.string() + ": not a regular file");

    // Same directory as the target, so that the final rename never crosses file systems;
    // a leading dot keeps the half-written file out of sight of file managers.
    auto pattern = (real_target.parent_path() / ("." + real_target.filename().string() + ".update-XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(os_error(pattern, errno));
    TemporaryFile file(fd, pattern);

    TRY_VOID(write(file.fd()));
    if (::fsync(file.fd()) != 0)
        return std::unexpected(os_error(file.path(), errno));
    TRY_VOID(check_contents(file, check));
    if (::fchmod(file.fd(), executable_mode(info.st_mode)) != 0)
        return std::unexpected(os_error(file.path(), errno));
    TRY_VOID(file.close());

    if (::rename(file.path().c_str(), real_target.c_str()) != 0)
        return std::unexpected(os_error(real_target, errno));
    file.mark_published();

    // Make the rename itself durable; a failure here no longer undoes the update.
    if (int dir = ::open(real_target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}
