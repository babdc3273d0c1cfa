#pragma once

#include "ota/formats/feed_records.h"

#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorvel::ota {

// The verified view of one bundle directory: only what the manifest lists and the
// verification confirmed is ever served from it.
struct LoadedBundle : BundleFacts {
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

}
