#pragma once

#include "try.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>

namespace quorvel::shell {

// Native objects that pages hold by resource id (images, menus, tray icons, stores, ...).
//
// A page may hand any rid to any command, so every entry keeps the type it was added with and
// `get<T>` refuses a rid of another kind instead of casting it. A type that is looked up names
// its kind for that message: `static constexpr const char* k_resource_kind = "an image";`.
// Resource ids are never reused. Thread-safe.
class ResourceTable {
public:
    template <typename T> std::uint32_t add(std::shared_ptr<T> resource) {
        std::lock_guard lock(m_mutex);
        auto rid = m_next_id++;
        m_entries.emplace(rid, Entry{std::move(resource), typeid(T)});
        return rid;
    }

    // The resource behind `rid`, or "unknown resource id 7" / "resource 7 is not an image".
    template <typename T> [[nodiscard]] Result<std::shared_ptr<T>> get(std::uint32_t rid) const {
        std::lock_guard lock(m_mutex);
        auto found = m_entries.find(rid);
        if (found == m_entries.end())
            return std::unexpected("unknown resource id " + std::to_string(rid));
        if (found->second.type != std::type_index(typeid(T)))
            return std::unexpected("resource " + std::to_string(rid) + " is not " + T::k_resource_kind);
        return std::static_pointer_cast<T>(found->second.value);
    }

    // Whether `rid` is still open and stands for `resource` itself.
    template <typename T> bool holds(std::uint32_t rid, const std::shared_ptr<T>& resource) const {
        std::lock_guard lock(m_mutex);
        auto found = m_entries.find(rid);
        return found != m_entries.end() && found->second.value.get() == static_cast<const void*>(resource.get());
    }

    bool contains(std::uint32_t rid) const {
        std::lock_guard lock(m_mutex);
        return m_entries.contains(rid);
    }

    // Drops the table's hold on `rid`; false when it was not open.
    bool close(std::uint32_t rid) {
        std::lock_guard lock(m_mutex);
        return m_entries.erase(rid) > 0;
    }

private:
    struct Entry {
        std::shared_ptr<void> value;
        std::type_index type;
    };

    mutable std::mutex m_mutex;
    std::map<std::uint32_t, Entry> m_entries;
    std::uint32_t m_next_id = 1;
};

}
