#include "appimage.h"

#include "files/file_descriptor.h"

#include <cerrno>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>

namespace quorvel::updater {

namespace fs = std::filesystem;

namespace {

// Shows the check the whole new file at once, mapped rather than read into memory.
Result<void> check_contents(int fd, ContentCheck const& check) {
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return std::unexpected(files::os_error_text(errno));
    auto size = static_cast<std::size_t>(info.st_size);
    if (size == 0)
        return check({});
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return std::unexpected(files::os_error_text(errno));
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

Result<void> replace_executable(fs::path const& target, ContentWriter const& write, ContentCheck const& check) {
    std::error_code error;
    auto real_target = fs::canonical(target, error);
    if (error)
        return std::unexpected(target.string() + ": " + error.message());
    struct stat info { };
    if (::stat(real_target.c_str(), &info) != 0)
        return std::unexpected(files::path_error(real_target, errno));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(real_target.string() + ": not a regular file");

    // Same directory as the target, so that the final rename never crosses file systems.
    return files::replace_file(
            real_target, write, [&](int fd) { return check_contents(fd, check); },
            files::WriteOptions{.mode = executable_mode(info.st_mode),
                    .overwrite = files::Overwrite::Yes,
                    .temp_name = files::TempName::Unique});
}

}
