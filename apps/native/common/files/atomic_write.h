#pragma once

#include "try.h"

#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/types.h>

namespace quorvel::files {

// Whether a file that already exists at the target may be replaced.
enum class Overwrite { Yes, No };

// How the temporary file is named. A unique name lets two writers run side by side; a fixed
// name ("{name}.tmp") suits a file with a single writer whose directory is tidied by name.
enum class TempName { Unique, Fixed };

struct WriteOptions {
    // The permissions of the published file, exactly (the umask does not apply).
    mode_t mode = 0644;
    Overwrite overwrite = Overwrite::Yes;
    TempName temp_name = TempName::Unique;
};

// Fills the open temporary file.
using ContentWriter = std::function<Result<void>(int fd)>;
// Judges the complete, flushed temporary file before it is published.
using ContentCheck = std::function<Result<void>(int fd)>;

// Replaces `path` so that no reader, and no crash, ever leaves a partial file there: the
// contents go to a temporary file in the same directory, are written in full, checked,
// given their permissions and flushed with fsync, and only then renamed over `path`; the
// directory is flushed last so that the rename itself survives a power cut. On every error
// the temporary file is removed and `path` is left as it was. The message is the operating
// system's text alone (or the writer's or the check's own); callers add the path.
[[nodiscard]] Result<void> replace_file(const std::filesystem::path& path, const ContentWriter& write,
        const ContentCheck& check = {}, WriteOptions options = {});

// replace_file with the whole contents at hand.
[[nodiscard]] Result<void> write_file_atomically(
        const std::filesystem::path& path, std::string_view bytes, WriteOptions options = {});

// The fixed temporary name of `path` ("state.json" -> "state.json.tmp").
std::filesystem::path fixed_temp_path(const std::filesystem::path& path);

}
