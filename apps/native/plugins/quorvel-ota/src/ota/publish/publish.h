#pragma once

#include "ota/formats/feed_records.h"
#include "try.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::ota {

struct BuiltBundle {
    std::string archive; // the .tar.gz bytes
    std::string manifest_json; // as stored in the archive and signed
    std::string manifest_sig;
    PointerBundle pointer_bundle; // url left for the caller to fill in
};

// Served files by manifest path, in the order they go into the manifest and the archive.
using BundleFiles = std::vector<std::pair<std::string, std::string>>;

// Reads a www tree: regular files only, sorted by path, every path in file path form.
[[nodiscard]] Result<BundleFiles> read_www_tree(const std::filesystem::path& www_dir);

std::string manifest_text(const ManifestFacts& facts, const std::vector<FileEntry>& files);

// A reproducible signed bundle archive: manifest.json, manifest.sig and www/….
[[nodiscard]] Result<BuiltBundle> build_bundle(
        const BundleFiles& files, const ManifestFacts& facts, std::string_view secret_seed_base64);

// The JSON texts of the update feed.
std::string pointer_bundle_json(const PointerBundle& bundle, int indent = 2);
std::string pointer_text(const Pointer& pointer);
[[nodiscard]] Result<std::string> signed_envelope(const Pointer& pointer, std::string_view secret_seed_base64);

}
