#pragma once

#include <expected>
#include <string>
#include <utility>

// Propagates the error of a std::expected so that a sequence of fallible steps reads as a
// straight line. Evaluates to the contained value on success.
#define TRY(expr)                                                                                                      \
    __extension__({                                                                                                    \
        auto&& try_result_ = (expr);                                                                                   \
        if (!try_result_)                                                                                              \
            return std::unexpected(std::move(try_result_).error());                                                    \
        std::move(try_result_).value();                                                                                \
    })

// Like TRY for std::expected<void, E>.
#define TRY_VOID(expr)                                                                                                 \
    do {                                                                                                               \
        auto&& try_result_ = (expr);                                                                                   \
        if (!try_result_)                                                                                              \
            return std::unexpected(std::move(try_result_).error());                                                    \
    } while (false)

namespace quorvel {

template <typename T> using Result = std::expected<T, std::string>;

// Builds the error transformer for `.transform_error(prefixed("manifest: "))`.
inline auto prefixed(std::string prefix) {
    return [prefix = std::move(prefix)](const std::string& message) { return prefix + message; };
}

}
