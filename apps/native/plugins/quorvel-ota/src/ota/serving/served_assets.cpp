/*
 * Answers asset requests for the served bundle from disk. Each key loses its leading slashes and
 * is checked against the bundle's listed files before it is joined to the bundle's www directory
 * and read whole. Listing and page-hash lookups use the same list, so a file that is on disk but
 * not listed is never named or read.
 */
#include "ota/serving/served_assets.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::ota {

namespace {

// One open, one fstat and reads straight into the answer: serving costs no more than the read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    // The buffer starts at the size fstat reports, so one growth step is saved for a regular file
    // whose size does not change while it is read.
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    while (true) {
        // A full buffer may still have more behind it, so it grows once more to let a read return
        // 0. A 10-byte file fills 10 bytes, grows to 10 + 4096 + 5 = 4111, gets 0 back and is cut
        // to 10 again. A file reporting size 0 starts at 4096.
        if (filled == bytes.size())
            bytes.resize(bytes.size() + 4096 + bytes.size() / 2);
        auto n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        // A read cut short by a signal is retried; any other error drops the whole answer instead
        // of returning part of the file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // This drops the unused tail left by the last growth step.
    bytes.resize(filled);
    return bytes;
}

}

std::string_view strip_leading_slashes(std::string_view key) {
    // Example: "//index.html" becomes "index.html", and "///" becomes an empty key.
    while (key.starts_with('/'))
        key.remove_prefix(1);
    return key;
}

std::optional<std::string> served_file(const ServedBundle& served, std::string_view key) {
    std::string const path(strip_leading_slashes(key));
    // Checking the list before touching the disk keeps keys such as "assets/../secret.txt" out,
    // because that exact string is not listed.
    if (!served.bundle.files.contains(path))
        return std::nullopt;
    return read_whole_file(served.bundle.www_dir / path);
}

std::vector<std::string> served_paths(const ServedBundle& served) {
    std::vector<std::string> paths;
    paths.reserve(served.bundle.files.size());
    for (auto const& path : served.bundle.files) {
        // A listed file that was deleted or made unreadable after start is left out, so the list
        // only names files that served_file can read at this moment.
        if (::access((served.bundle.www_dir / path).c_str(), R_OK) == 0)
            paths.push_back(path);
    }
    return paths;
}

std::vector<std::string> served_page_hashes(const ServedBundle& served, std::string_view key) {
    // page_hashes_of gives null for a key that is not a listed page, which becomes the empty
    // answer. Otherwise the caller gets its own copy of the hashes.
    if (auto const* hashes = served.bundle.page_hashes_of(std::string(strip_leading_slashes(key))))
        return *hashes;
    return {};
}

}
