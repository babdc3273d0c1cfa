#pragma once

#include "try.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::ota {

// One entry of a tar archive we write: the publishing tool writes files only; the tests
// also write the kinds an installation must refuse.
struct ArchiveEntry {
    enum class Kind { File, Directory, Symlink, Hardlink, Fifo, CharDevice };
    std::string name;
    Kind kind = Kind::File;
    std::string data;
    std::string link_target;
};

// A gzip-compressed tar archive (POSIX ustar, with PAX headers for long names) that is the
// same bytes for the same entries: times, owners and the gzip header time are zero.
[[nodiscard]] Result<std::string> write_tar_gz(const std::vector<ArchiveEntry>& entries);

// Gzip-compresses bytes as they are (for hand-made tar streams in tests).
[[nodiscard]] Result<std::string> gzip(std::string_view bytes);

}
