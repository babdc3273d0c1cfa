/*
 * Unpacks a gzip-compressed tar archive into a staging directory and writes only regular files
 * whose names are on a short allowed list. `unpack_archive` opens the archive and the staging
 * directory as descriptors, then reads entries one at a time through libarchive. For each entry,
 * `is_allowed_name` judges the name, `open_parent` creates and opens the parent directories
 * relative to the staging descriptor, and the data is copied in fixed-size chunks. Two running
 * totals are capped by `k_max_unpacked_bytes`: the sizes the headers declare, and the bytes
 * actually written. The first error returns at once, and any files already written stay in
 * staging.
 */
#include "ota/update/unpack.h"

#include "files/file_descriptor.h"
#include "ota/formats/value_syntax.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::ota {

namespace {

namespace fs = std::filesystem;
using files::FileDescriptor;

// Size of the single heap buffer that each `archive_read_data` call fills. The written total is
// checked once per chunk, before that chunk is written.
constexpr std::size_t k_copy_chunk = 8192;
// Block size libarchive uses when it reads from the archive descriptor.
constexpr std::size_t k_read_block = 65536;

using ArchiveReader = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

// libarchive may have no message for the reader's last error, so a fixed text takes its place.
std::string reader_error(struct archive* reader) {
    const char* text = archive_error_string(reader);
    return std::string("archive: ") + (text ? text : "unknown error");
}

// The two manifest names must match exactly; any other name must be "www/" plus a path that
// `check_file_path` accepts. `substr(4)` drops the prefix, so "www/index.html" is judged as
// "index.html". The caller has already removed any trailing slashes.
bool is_allowed_name(std::string_view name) {
    if (name == "manifest.json" || name == "manifest.sig")
        return true;
    return name.starts_with("www/") && check_file_path(name.substr(4)).has_value();
}

// Opens (creating as needed) every directory of `relative_dir` below the staging
// directory, one component at a time and never through a symbolic link, so that no name
// can reach outside the staging directory.
Result<FileDescriptor> open_parent(int staging_fd, const fs::path& staging, std::string_view relative_dir) {
    // `dup` gives this function its own descriptor, so replacing and closing `current` in the loop
    // never closes the caller's staging descriptor.
    FileDescriptor current(::dup(staging_fd));
    if (!current.valid())
        return std::unexpected(files::path_error(staging, errno));
    // Used only to name the failing path in error messages.
    fs::path walked = staging;
    std::size_t start = 0;
    // An empty `relative_dir`, as for a top-level manifest, skips the loop and returns the
    // duplicate of the staging descriptor. "www/css" walks "www" and then "css".
    while (start < relative_dir.size()) {
        auto slash = relative_dir.find('/', start);
        auto component = std::string(
                relative_dir.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        walked /= component;
        // `EEXIST` is accepted because an earlier entry may have created the same directory. If an
        // existing entry is not a directory, or is a symbolic link, the `openat` with `O_DIRECTORY
        // | O_NOFOLLOW` below fails.
        if (::mkdirat(current.get(), component.c_str(), 0777) != 0 && errno != EEXIST)
            return std::unexpected(files::path_error(walked, errno));
        FileDescriptor next(
                ::openat(current.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return std::unexpected(files::path_error(walked, errno));
        current = std::move(next);
        // The last component has no slash after it, so the walk ends here.
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return current;
}

}

Result<void> unpack_archive(const fs::path& archive_path, const fs::path& staging) {
    FileDescriptor archive_fd(::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!archive_fd.valid())
        return std::unexpected(files::path_error(archive_path, errno));

    // A missing staging directory is created and an existing one is reused. `O_NOFOLLOW` makes the
    // open fail if a symbolic link stands in its place.
    if (::mkdir(staging.c_str(), 0777) != 0 && errno != EEXIST)
        return std::unexpected(files::path_error(staging, errno));
    // Every directory and file created later is opened relative to this descriptor, not by a full
    // path.
    FileDescriptor staging_fd(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!staging_fd.valid())
        return std::unexpected(files::path_error(staging, errno));

    ArchiveReader reader(archive_read_new(), archive_read_free);
    if (!reader)
        return std::unexpected(std::string("archive: cannot create a reader"));
    // Only the gzip filter and the tar format are enabled, so libarchive rejects any other format.
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_fd(reader.get(), archive_fd.get(), k_read_block) != ARCHIVE_OK)
        return std::unexpected(reader_error(reader.get()));

    // Declared sizes are judged before any data is read; the bytes actually written are
    // counted as well, so no header, sparse map or extension can make us write more.
    std::uint64_t declared_total = 0;
    // Counts the bytes actually written. This bounds entries whose declared size is missing or
    // wrong.
    std::uint64_t written_total = 0;
    auto buffer = std::make_unique<char[]>(k_copy_chunk);
    // The filter code is known only after libarchive has read a header, so the gzip check waits
    // for the first entry.
    bool checked_filter = false;
    while (true) {
        struct archive_entry* entry = nullptr;
        auto status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // `ARCHIVE_WARN` is tolerated and the entry is still processed; only worse statuses fail.
        if (status < ARCHIVE_WARN)
            return std::unexpected(reader_error(reader.get()));
        // libarchive reads an uncompressed tar as well; only a gzip stream is an archive.
        if (!checked_filter) {
            if (archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP)
                return std::unexpected(std::string("archive: not a gzip stream"));
            checked_filter = true;
        }

        const char* raw_name = archive_entry_pathname(entry);
        std::string name = raw_name ? raw_name : "";
        // A directory entry such as "www/" becomes "www" before it is judged.
        while (name.ends_with('/'))
            name.pop_back();

        auto type = archive_entry_filetype(entry);
        // Directories are not created from their own entries; `open_parent` creates them when a
        // file needs them. A directory entry that is a hard link falls through to the check below
        // and fails.
        if (type == AE_IFDIR && !archive_entry_hardlink(entry))
            continue;
        // A hard link reports the type of its target, so the link itself is asked for.
        if (type != AE_IFREG || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            return std::unexpected("archive entry " + name + " is not a file");
        if (!is_allowed_name(name))
            return std::unexpected("unexpected archive entry " + name);

        // An entry with no size set counts as 0 here; the written total still bounds it.
        auto declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        if (declared < 0)
            return std::unexpected(std::string("archive is too large"));
        // The total is at most the limit before this addition, and one size is below 2^63, so the
        // unsigned sum cannot wrap before it is compared.
        declared_total += static_cast<std::uint64_t>(declared);
        if (declared_total > k_max_unpacked_bytes)
            return std::unexpected(std::string("archive is too large"));

        // "www/css/site.css" splits into the parent "www/css" and the file "site.css".
        // "manifest.json" has an empty parent, so it is written into the staging directory itself.
        auto slash = name.rfind('/');
        auto parent_dir = slash == std::string::npos ? std::string() : name.substr(0, slash);
        auto file_name = slash == std::string::npos ? name : name.substr(slash + 1);
        auto parent = TRY(open_parent(staging_fd.get(), staging, parent_dir));
        auto const full_path = staging / name;
        // `O_TRUNC` lets a later entry with the same name replace the earlier copy. `O_NOFOLLOW`
        // fails if the final name is a symbolic link.
        FileDescriptor out(
                ::openat(parent.get(), file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!out.valid())
            return std::unexpected(files::path_error(full_path, errno));

        while (true) {
            // Returns 0 at the end of this entry's data and a negative value on error.
            auto n = archive_read_data(reader.get(), buffer.get(), k_copy_chunk);
            if (n == 0)
                break;
            if (n < 0) {
                const char* text = archive_error_string(reader.get());
                return std::unexpected(name + ": " + (text ? text : "read error"));
            }
            // The total is counted before the write, so a chunk that would cross the limit is
            // never written.
            written_total += static_cast<std::uint64_t>(n);
            if (written_total > k_max_unpacked_bytes)
                return std::unexpected(std::string("archive is too large"));
            if (int error = files::write_all(out.get(), buffer.get(), static_cast<std::size_t>(n)))
                return std::unexpected(name + ": " + files::os_error_text(error));
        }
        // The close result is checked so that an error reported only at close still fails the
        // unpack.
        if (int error = out.close())
            return std::unexpected(name + ": " + files::os_error_text(error));
    }
    // This is reached with the flag unset only when the archive held no entries; an empty gzip tar
    // then succeeds with nothing written.
    if (!checked_filter && archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP)
        return std::unexpected(std::string("archive: not a gzip stream"));
    return {};
}

}
