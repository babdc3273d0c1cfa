#include "files/read_file.h"

#include "files/file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorvel::files {

Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return std::unexpected(os_error_text(errno));
    std::string bytes;
    char buffer[65536];
    while (true) {
        auto n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(os_error_text(errno));
        }
        if (n == 0)
            return bytes;
        // Checked while reading, so that a huge or endless file (a device, a pipe) is never
        // held in memory.
        if (bytes.size() + static_cast<std::size_t>(n) > max_bytes)
            return std::unexpected("larger than " + std::to_string(max_bytes) + " bytes");
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

}
