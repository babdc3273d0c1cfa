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

// The facts of one web bundle: what its manifest says and the pointer that announces it
// repeats, what the verified bundle directory reports and what its publisher chooses. The
// feed, the manifest and the publishing tool each add their own fields around these.
struct BundleFacts {
    std::string bundle_version;
    std::string created_at;
    std::uint32_t native_api_level = 0;
    std::optional<std::uint32_t> max_native_api_level;
    std::optional<std::string> min_native_version;

    bool operator==(const BundleFacts&) const = default;
};

// The bundle a pointer announces: its facts and where and how large its archive is.
struct PointerBundle : BundleFacts {
    std::string url;
    std::string sha256;
    std::uint64_t size = 0;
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

// The facts a publisher records in a manifest besides the files.
struct ManifestFacts : BundleFacts {
    std::string app_version;
    std::optional<std::string> commit;
};

struct Manifest : ManifestFacts {
    std::uint32_t schema = 0;
    std::vector<FileEntry> files;
};

}
