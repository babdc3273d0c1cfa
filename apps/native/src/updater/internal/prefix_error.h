#pragma once

#include "try.h"

#include <string>
#include <string_view>
#include <utility>

namespace quorvel::updater {

// Puts a fixed prefix before the error of a result. The standard library of g++ 12 does not
// have std::expected::transform_error yet; this is the one use of it this component needs.
template <typename T> Result<T> prefix_error(Result<T> result, std::string_view prefix) {
    if (!result)
        return std::unexpected(std::string(prefix) + result.error());
    return result;
}

}
