#pragma once

#include "try.h"

#include <string_view>
#include <utility>

namespace quorvel::ota {

// Puts a caller's fixed prefix before a lower layer's message ("manifest: " + reader text).
// libstdc++ 12 has no std::expected::transform_error yet, so this stands in for it.
template <typename T> Result<T> with_prefix(Result<T>&& result, std::string_view prefix) {
    if (!result)
        return std::unexpected(std::string(prefix) + result.error());
    return std::move(result);
}

}
