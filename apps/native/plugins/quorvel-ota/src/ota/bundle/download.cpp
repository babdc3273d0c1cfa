#include "ota/bundle/download.h"

#include "ota/bundle/internal/files.h"
#include "ota/model/digest.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <unistd.h>

namespace quorvel::ota {

using internal::FileDescriptor;

Result<void> download_archive(http::Client& agent, const std::string& url, const std::filesystem::path& file,
        std::uint64_t size, std::string_view sha256) {
    auto create = [&]() -> Result<FileDescriptor> {
        // A link planted at the download name must not lead the archive anywhere else.
        FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd.valid())
            return std::unexpected(internal::path_error(file, errno));
        return fd;
    };

    // The file is created when the response starts to arrive, so a refused request leaves
    // nothing to clean up.
    FileDescriptor fd;
    Sha256 hasher;
    std::uint64_t total = 0;
    std::optional<std::string> sink_error;
    http::BodySink sink = [&](std::string_view chunk) -> Result<void> {
        auto fail = [&](std::string message) -> Result<void> {
            sink_error = std::move(message);
            return std::unexpected(*sink_error);
        };
        if (!fd.valid()) {
            auto created = create();
            if (!created)
                return fail(created.error());
            fd = std::move(*created);
        }
        total += chunk.size();
        if (total > size)
            return fail("archive is larger than announced");
        hasher.update(chunk);
        if (int error = internal::write_all(fd.get(), chunk.data(), chunk.size()))
            return fail(internal::path_error(file, error));
        return {};
    };

    // One byte over the announced size is read, so that a longer archive is told apart
    // from a truncated one.
    auto const limit = size == std::numeric_limits<std::uint64_t>::max() ? size : size + 1;
    http::Request request{
            .url = url, .headers = {}, .body_limit = limit, .status_policy = http::StatusPolicy::ErrorAtOrAbove400};
    auto status = agent.get_streamed(request, sink);
    if (sink_error)
        return std::unexpected(*sink_error);
    if (!status)
        return std::unexpected("GET " + url + ": " + status.error());

    if (!fd.valid())
        fd = TRY(create());
    if (::fsync(fd.get()) != 0)
        return std::unexpected(internal::path_error(file, errno));
    if (total != size || to_hex(hasher.finish()) != sha256)
        return std::unexpected(std::string("archive does not match latest.json"));
    if (int error = fd.close())
        return std::unexpected(internal::path_error(file, error));
    return {};
}

}
