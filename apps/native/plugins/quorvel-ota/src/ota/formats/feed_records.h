#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::ota {

// The whole of latest.json: the pointer text exactly as signed, and its signature.
struct Envelope {
    std::string signed_text;
    std::string signature;
};

struct PointerBundle {
    std::string bundle_version;
    std::string url;
    std::string sha256;
    std::uint64_t size = 0;
    std::string created_at;
    std::uint32_t native_api_level = 0;
    std::optional<std::uint32_t> max_native_api_level;
    std::optional<std::string> min_native_version;
};

struct Pointer {
    std::uint32_t schema = 0;
    std::string channel;
    std::string issued_at;
    bool disabled = false;
    std::optional<std::string> rollback_to;
    std::optional<PointerBundle> bundle;
};

struct FileEntry {
    std::string path;
    std::string sha256;
    std::uint64_t size = 0;
};

struct Manifest {
    std::uint32_t schema = 0;
    std::string bundle_version;
    std::string created_at;
    std::string app_version;
    std::optional<std::string> commit;
    std::uint32_t native_api_level = 0;
    std::optional<std::uint32_t> max_native_api_level;
    std::optional<std::string> min_native_version;
    std::vector<FileEntry> files;
};

}
