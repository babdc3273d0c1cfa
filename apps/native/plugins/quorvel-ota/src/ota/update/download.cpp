#include "ota/update/download.h"

#include "files/file_descriptor.h"
#include "ota/formats/digest.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorvel::ota {

using files::FileDescriptor;

Result<void> download_archive(http::Fetcher& agent, const std::string& url, const std::filesystem::path& file,
        std::uint64_t size, std::string_view sha256) {
    auto create = [&]() -> Result<FileDescriptor> {
        // A link planted at the download name must not lead the archive anywhere else.
        FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd.valid())
            return std::unexpected(files::path_error(file, errno));
        return fd;
    };

    // The file is created when the response starts to arrive, so a refused request leaves
    // nothing to clean up.
    FileDescriptor fd;
    Sha256 hasher;
    std::uint64_t total = 0;
    // A failure on our side (the disk) is reported as it is; one of the request is named by it.
    bool receiver_failed = false;
    http::BodySink sink = [&](std::string_view chunk) -> Result<void> {
        auto written = [&]() -> Result<void> {
            if (!fd.valid())
                fd = TRY(create());
            total += chunk.size();
            hasher.update(chunk);
            if (int error = files::write_all(fd.get(), chunk.data(), chunk.size()))
                return std::unexpected(files::path_error(file, error));
            return {};
        }();
        receiver_failed = !written;
        return written;
    };

    // The fetcher stops at the first byte past the announced size.
    http::Request request{.url = url,
            .headers = {},
            .body_limit = size,
            .status_policy = http::StatusPolicy::ErrorAtOrAbove400,
            .over_limit_error = "archive is larger than announced"};
    auto status = agent.get_streamed(request, sink);
    if (!status && (receiver_failed || status.error() == request.over_limit_error))
        return std::unexpected(status.error());
    if (!status)
        return std::unexpected("GET " + url + ": " + status.error());

    if (!fd.valid())
        fd = TRY(create());
    if (::fsync(fd.get()) != 0)
        return std::unexpected(files::path_error(file, errno));
    if (total != size || to_hex(hasher.finish()) != sha256)
        return std::unexpected(std::string("archive does not match latest.json"));
    if (int error = fd.close())
        return std::unexpected(files::path_error(file, error));
    return {};
}

}
