#pragma once

#include <expected>
#include <string>
#include <string_view>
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

// Puts a caller's context before a lower layer's message:
// `TRY(with_prefix("manifest: ", read_file(path, limit)))`. libstdc++ 12 has no
// std::expected::transform_error yet, so this one helper stands in for it everywhere.
template <typename T> Result<T> with_prefix(std::string_view prefix, Result<T>&& result) {
    if (!result)
        return std::unexpected(std::string(prefix) + result.error());
    return std::move(result);
}

}
