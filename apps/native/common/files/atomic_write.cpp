#include "files/atomic_write.h"

#include "files/file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::files {

namespace fs = std::filesystem;

namespace {

Result<void> os_failure(int error) {
    return std::unexpected(os_error_text(error));
}

// Owns the temporary file until it has been published, and removes it on every other path.
class TemporaryFile {
public:
    TemporaryFile(FileDescriptor fd, fs::path path) : m_fd(std::move(fd)), m_path(std::move(path)) { }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!m_published)
            ::unlink(m_path.c_str());
    }

    FileDescriptor& fd() { return m_fd; }
    const fs::path& path() const { return m_path; }
    void mark_published() { m_published = true; }

private:
    FileDescriptor m_fd;
    fs::path m_path;
    bool m_published = false;
};

struct Created {
    FileDescriptor fd;
    fs::path path;
};

Result<Created> create_temporary(const fs::path& path, TempName temp_name) {
    if (temp_name == TempName::Fixed) {
        auto temp = fixed_temp_path(path);
        // A link planted at the temporary name must not lead the write anywhere else.
        FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid())
            return std::unexpected(os_error_text(errno));
        return Created{std::move(fd), std::move(temp)};
    }
    // A leading dot keeps the half-written file out of sight of file managers.
    auto pattern = (path.parent_path() / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.valid())
        return std::unexpected(os_error_text(errno));
    return Created{std::move(fd), fs::path(pattern)};
}

// Publishing without overwriting: link(2) fails when the target exists, atomically, where a
// test for existence followed by a rename would race with another writer.
Result<void> publish(TemporaryFile& file, const fs::path& path, Overwrite overwrite) {
    if (overwrite == Overwrite::Yes) {
        if (::rename(file.path().c_str(), path.c_str()) != 0)
            return os_failure(errno);
        file.mark_published();
        return {};
    }
    if (::link(file.path().c_str(), path.c_str()) != 0) {
        if (errno == EEXIST)
            return std::unexpected(std::string("already exists; not overwriting it"));
        return os_failure(errno);
    }
    return {};
}

}

fs::path fixed_temp_path(const fs::path& path) {
    auto temp = path;
    temp += ".tmp";
    return temp;
}

Result<void> replace_file(
        const fs::path& path, const ContentWriter& write, const ContentCheck& check, WriteOptions options) {
    if (options.overwrite == Overwrite::No && ::access(path.c_str(), F_OK) == 0)
        return std::unexpected(std::string("already exists; not overwriting it"));
    auto created = TRY(create_temporary(path, options.temp_name));
    TemporaryFile file(std::move(created.fd), std::move(created.path));
    TRY_VOID(write(file.fd().get()));
    if (::fsync(file.fd().get()) != 0)
        return os_failure(errno);
    if (check)
        TRY_VOID(check(file.fd().get()));
    if (::fchmod(file.fd().get(), options.mode) != 0)
        return os_failure(errno);
    if (int error = file.fd().close())
        return os_failure(error);
    TRY_VOID(publish(file, path, options.overwrite));

    // A failure to flush the directory no longer undoes the replacement; the file is in place.
    auto dir = path.parent_path();
    FileDescriptor dir_fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.valid())
        ::fsync(dir_fd.get());
    return {};
}

Result<void> write_file_atomically(const fs::path& path, std::string_view bytes, WriteOptions options) {
    return replace_file(
            path,
            [bytes](int fd) -> Result<void> {
                if (int error = write_all(fd, bytes.data(), bytes.size()))
                    return os_failure(error);
                return {};
            },
            {}, options);
}

}
