#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::shell {

class AppHandle;

// Immutable bytes that may point into static data (the embedded bundle is never copied) or
// own a buffer read from disk.
class Bytes {
public:
    Bytes() = default;
    static Bytes from_static(std::span<const std::byte> data);
    static Bytes from_string(std::string data);
    static Bytes from_vector(std::vector<std::byte> data);
    // Keeps `owner` alive as long as any copy of the bytes.
    static Bytes with_owner(std::shared_ptr<const void> owner, std::span<const std::byte> data);

    std::span<const std::byte> span() const { return m_data; }
    std::string_view view() const { return {reinterpret_cast<const char*>(m_data.data()), m_data.size()}; }
    std::size_t size() const { return m_data.size(); }
    const std::shared_ptr<const void>& owner() const { return m_owner; }

private:
    std::shared_ptr<const void> m_owner;
    std::span<const std::byte> m_data;
};

// The files of the web client as the asset protocol sees them. Paths are relative, use "/"
// and have no leading slash ("index.html", "assets/main.js").
class AssetProvider {
public:
    virtual ~AssetProvider() = default;

    // Called once on the window thread when the event loop is ready, after the main window
    // exists and before the set-up hook.
    virtual void setup(AppHandle& app) = 0;
    virtual std::optional<Bytes> get(std::string_view path) = 0;
    virtual std::vector<std::string> paths() = 0;
    // The sources to add to `script-src` of the page at `html_path`.
    virtual std::vector<std::string> page_hash_sources(std::string_view html_path) = 0;
};

}
