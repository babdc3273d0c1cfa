#pragma once

#include "files/atomic_write.h"
#include "try.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace quorvel::updater {

using files::ContentWriter;
// Judges the complete new contents before they are published.
using ContentCheck = std::function<Result<void>(std::span<std::uint8_t const>)>;

// Replaces the file `target` (symbolic links are followed to the real file) so that no
// reader ever sees a partial file: the new contents go to a temporary file in the same
// directory, are checked, flushed and made executable, and only then renamed over the
// target. On any error the temporary file is removed and the target is left as it was.
[[nodiscard]] Result<void> replace_executable(
        std::filesystem::path const& target, ContentWriter const& write, ContentCheck const& check);

}
