#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorvel::ota {

// The verified view of one bundle directory: only what the manifest lists and the
// verification confirmed is ever served from it.
struct LoadedBundle {
    std::string bundle_version;
    std::string created_at;
    std::uint32_t native_api_level = 0;
    std::optional<std::uint32_t> max_native_api_level;
    std::optional<std::string> min_native_version;
    std::filesystem::path www_dir;
    std::unordered_set<std::string> files;
    // Manifest path of every listed ".html" file -> hash sources of its inline scripts.
    std::unordered_map<std::string, std::vector<std::string>> page_hashes;

    // The hash sources of a page, or nullptr when the path is no listed page.
    const std::vector<std::string>* page_hashes_of(const std::string& path) const {
        auto it = page_hashes.find(path);
        return it == page_hashes.end() ? nullptr : &it->second;
    }
};

// The start decision's choice of an installed bundle, with the active slot's values of
// this start.
struct ServedBundle {
    std::string version;
    std::string created_at;
    std::uint32_t boots = 0;
    bool confirmed = false;
    LoadedBundle bundle;
};

// The result the start decision stores once per process: the embedded bundle (no served
// bundle) or an installed one. Shared, never changed after it is stored.
struct StartDecision {
    std::shared_ptr<const ServedBundle> served;

    static StartDecision embedded() { return {}; }
    bool is_embedded() const { return !served; }
};

}
