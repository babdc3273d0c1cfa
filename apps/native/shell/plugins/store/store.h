#pragma once

#include "app/app.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace quorvel::shell::store {

// One JSON key-value store file; keys keep their insertion order on disk. A file that is
// missing or corrupt reads as empty (the corrupt one is replaced on the next save).
class Store {
public:
    Store(std::filesystem::path path, Json defaults);

    // Reads the file again; a missing or corrupt file leaves the store with its defaults.
    void reload();
    // Writes the store atomically (temporary file, then rename).
    [[nodiscard]] Result<void> save();

    void set(const std::string& key, Json value);
    std::optional<Json> get(const std::string& key) const;
    bool has(const std::string& key) const;
    bool remove(const std::string& key);
    void clear();
    // Back to the defaults given when the store was loaded.
    void reset();
    Json keys() const;
    Json values() const;
    Json entries() const;
    std::size_t length() const;
    const std::filesystem::path& path() const { return m_path; }

private:
    mutable std::mutex m_mutex;
    std::filesystem::path m_path;
    Json m_defaults;
    Json m_values;
};

// A store path as a page gives it, relative to the application data directory; absolute
// paths and ".." are refused.
[[nodiscard]] Result<std::filesystem::path> resolve_store_path(
        const std::filesystem::path& data_dir, const std::string& path);

Plugin plugin();

}
