/*
 * Builds gzip-compressed archives in memory with libarchive. open_writer sets up a writer whose
 * output callback appends every compressed block to a string the caller owns. write_tar_gz feeds
 * that writer tar entries with fixed times, owners and permissions, while gzip feeds it one raw
 * stream. The string is complete only after archive_write_close has flushed the gzip trailer, so
 * each function closes the writer before returning the string.
 */
#include "ota/publish/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <sys/stat.h>

namespace quorvel::ota {

namespace {

using ArchiveWriter = std::unique_ptr<struct archive, decltype(&archive_write_free)>;
using Entry = std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)>;

// Never a short write: every byte is appended, and the full length is reported back.
la_ssize_t append_output(struct archive*, void* user, const void* buffer, std::size_t length) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

// libarchive may have no message to give, in which case a fixed text is used.
std::string writer_error(struct archive* writer) {
    const char* text = archive_error_string(writer);
    return std::string("archive: ") + (text ? text : "unknown error");
}

// output must outlive the writer. Callers declare output before the writer, so it is destroyed
// after the writer.
Result<ArchiveWriter> open_writer(std::string& output, bool raw) {
    ArchiveWriter writer(archive_write_new(), archive_write_free);
    if (!writer)
        return std::unexpected(std::string("archive: cannot create a writer"));
    // The raw format writes one entry's data with no tar headers, which is what a plain gzip
    // needs. pax_restricted writes ustar and adds PAX headers only for entries that need them,
    // such as long names.
    if (raw)
        archive_write_set_format_raw(writer.get());
    else
        archive_write_set_format_pax_restricted(writer.get());
    archive_write_add_filter_gzip(writer.get());
    // No time in the gzip header: the same tree always gives the same archive bytes.
    archive_write_set_filter_option(writer.get(), "gzip", "timestamp", nullptr);
    // A last block of 1 byte means the final write is not padded to a full block, so the output
    // ends with the gzip trailer.
    archive_write_set_bytes_in_last_block(writer.get(), 1);
    // With null open and close callbacks, all output goes through append_output.
    if (archive_write_open2(writer.get(), &output, nullptr, append_output, nullptr, nullptr) != ARCHIVE_OK)
        return std::unexpected(writer_error(writer.get()));
    return writer;
}

}

Result<std::string> write_tar_gz(const std::vector<ArchiveEntry>& entries) {
    std::string output;
    auto writer = TRY(open_writer(output, false));
    for (auto const& item : entries) {
        Entry entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.name.c_str());
        // Zero times and owners in every entry keep the archive the same bytes for the same
        // entries.
        archive_entry_set_mtime(entry.get(), 0, 0);
        archive_entry_set_uid(entry.get(), 0);
        archive_entry_set_gid(entry.get(), 0);
        // Only files carry data; every other kind, a hard link included, is written with size 0.
        std::size_t size = 0;
        switch (item.kind) {
        case ArchiveEntry::Kind::File:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            size = item.data.size();
            break;
        case ArchiveEntry::Kind::Directory:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
            break;
        case ArchiveEntry::Kind::Symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_symlink(entry.get(), item.link_target.c_str());
            break;
        case ArchiveEntry::Kind::Hardlink:
            // A hard link is a regular-file header that names another entry in link_target and has
            // no data of its own.
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_hardlink(entry.get(), item.link_target.c_str());
            break;
        case ArchiveEntry::Kind::Fifo:
            archive_entry_set_filetype(entry.get(), AE_IFIFO);
            archive_entry_set_perm(entry.get(), 0644);
            break;
        case ArchiveEntry::Kind::CharDevice:
            archive_entry_set_filetype(entry.get(), AE_IFCHR);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_rdevmajor(entry.get(), 1);
            archive_entry_set_rdevminor(entry.get(), 3);
            break;
        }
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
        // Warnings are tolerated; only results below ARCHIVE_WARN, a failed or fatal write, stop
        // the build.
        if (archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN)
            return std::unexpected(writer_error(writer.get()));
        // A short data write counts as a failure; entries of size zero skip the call.
        if (size && archive_write_data(writer.get(), item.data.data(), size) != static_cast<la_ssize_t>(size))
            return std::unexpected(writer_error(writer.get()));
    }
    // Closing flushes the last compressed bytes into output; returning before it would give a
    // truncated archive.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return std::unexpected(writer_error(writer.get()));
    return output;
}

Result<std::string> gzip(std::string_view bytes) {
    std::string output;
    auto writer = TRY(open_writer(output, true));
    Entry entry(archive_entry_new(), archive_entry_free);
    // The raw format still needs one regular-file header with a type and size before it takes
    // data.
    archive_entry_set_pathname(entry.get(), "data");
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
    if (archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN)
        return std::unexpected(writer_error(writer.get()));
    // Empty input skips the data call and gives a gzip stream of nothing.
    if (!bytes.empty() &&
            archive_write_data(writer.get(), bytes.data(), bytes.size()) != static_cast<la_ssize_t>(bytes.size()))
        return std::unexpected(writer_error(writer.get()));
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return std::unexpected(writer_error(writer.get()));
    return output;
}

}
