#pragma once

#include "app/app.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Argument readers and the typed view of the resource table shared by the `image`, `menu` and
// `tray` command sets. Every reader answers a wrong type with a message that names the argument,
// so that a page learns what it got wrong instead of a generic failure.
namespace quorvel::shell::builtins::internal {

enum class ResourceKind {
    Image,
    MenuNode,
    Tray,
};

inline const char* kind_name(ResourceKind kind) {
    switch (kind) {
    case ResourceKind::Image:
        return "an image";
    case ResourceKind::MenuNode:
        return "a menu or menu item";
    case ResourceKind::Tray:
        return "a tray icon";
    }
    return "a resource";
}

// The resource table holds untyped pointers that other plugins (the store, for one) share. A page
// may hand any rid to any command, so every rid these command sets create is recorded with its
// kind here; a rid of another kind or of another plugin is refused instead of being cast. Resource
// ids are never reused, so a recorded kind stays true for as long as the rid is open.
struct ResourceKinds {
    std::mutex mutex;
    std::map<std::uint32_t, ResourceKind> kinds;
};

inline ResourceKinds& resource_kinds(AppHandle& app) {
    // Managed state is created once per application; commands run on the window thread, so two
    // first calls cannot race here.
    if (auto existing = app.state<ResourceKinds>())
        return *existing;
    auto created = std::make_shared<ResourceKinds>();
    app.manage(created);
    return *created;
}

template <typename T> std::uint32_t add_typed_resource(AppHandle& app, std::shared_ptr<T> resource, ResourceKind kind) {
    auto rid = app.add_resource(std::move(resource));
    auto& table = resource_kinds(app);
    std::lock_guard lock(table.mutex);
    table.kinds[rid] = kind;
    return rid;
}

// A resource of the expected kind, or a message naming what is wrong with the rid.
template <typename T> Result<std::shared_ptr<T>> typed_resource(AppHandle& app, std::uint32_t rid, ResourceKind kind) {
    auto resource = app.resource(rid);
    auto& table = resource_kinds(app);
    std::lock_guard lock(table.mutex);
    auto recorded = table.kinds.find(rid);
    if (!resource) {
        if (recorded != table.kinds.end())
            table.kinds.erase(recorded);
        return std::unexpected("unknown resource id " + std::to_string(rid));
    }
    if (recorded == table.kinds.end() || recorded->second != kind)
        return std::unexpected("resource " + std::to_string(rid) + " is not " + kind_name(kind));
    return std::static_pointer_cast<T>(resource);
}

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
