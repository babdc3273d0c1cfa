#pragma once

#include "app/app.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Argument readers shared by the `image`, `menu` and `tray` command sets. Every reader answers a wrong type with a
// message that names the argument, so that a page learns what it got wrong instead of a generic failure.
namespace quorvel::shell::builtins::internal {

// A non-negative whole number, however the JSON reader stored it (pages send unsigned numbers;
// native callers may build signed ones).
inline std::optional<std::uint64_t> whole_number(const Json& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

inline Result<std::uint32_t> rid_value(const Json& value, const std::string& key) {
    auto number = whole_number(value);
    if (!number || *number == 0 || *number > UINT32_MAX)
        return std::unexpected(key + ": expected a resource id");
    return static_cast<std::uint32_t>(*number);
}

inline Result<std::uint32_t> rid_arg(const Json& args, const std::string& key = "rid") {
    auto found = args.find(key);
    if (found == args.end())
        return std::unexpected(key + ": expected a resource id");
    return rid_value(*found, key);
}

// A rid, or nothing when the argument is missing or null (to clear an icon or a menu).
inline Result<std::optional<std::uint32_t>> optional_rid_arg(const Json& args, const std::string& key) {
    auto found = args.find(key);
    if (found == args.end() || found->is_null())
        return std::optional<std::uint32_t>();
    return std::optional<std::uint32_t>(TRY(rid_value(*found, key)));
}

inline Result<std::string> text_arg(const Json& args, const std::string& key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_string())
        return std::unexpected(key + ": expected a string");
    return found->get<std::string>();
}

inline Result<std::optional<std::string>> optional_text_arg(const Json& args, const std::string& key) {
    auto found = args.find(key);
    if (found == args.end() || found->is_null())
        return std::optional<std::string>();
    if (!found->is_string())
        return std::unexpected(key + ": expected a string or null");
    return std::optional<std::string>(found->get<std::string>());
}

inline Result<bool> bool_arg(const Json& args, const std::string& key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_boolean())
        return std::unexpected(key + ": expected true or false");
    return found->get<bool>();
}

inline Result<std::size_t> index_arg(const Json& args, const std::string& key) {
    auto found = args.find(key);
    auto number = found == args.end() ? std::nullopt : whole_number(*found);
    if (!number || *number > UINT32_MAX)
        return std::unexpected(key + ": expected a non-negative integer");
    return static_cast<std::size_t>(*number);
}

// A finite number that fits an int (window coordinates, sizes).
inline Result<int> int_value(const Json& value, const std::string& key) {
    if (!value.is_number())
        return std::unexpected(key + ": expected a number");
    double number = value.get<double>();
    if (!std::isfinite(number) || number < -1e6 || number > 1e6)
        return std::unexpected(key + ": expected a number between -1000000 and 1000000");
    return static_cast<int>(std::lround(number));
}

}
