#pragma once

#include "ota/formats/feed_records.h"
#include "try.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quorvel::ota {

inline constexpr std::string_view k_channel = "production";
inline constexpr std::uint32_t k_schema = 1;
// The native API level this program offers to web bundles.
inline constexpr std::uint32_t k_app_native_api_level = 2;

// Parsers: the message is the JSON reader's description; callers add their own prefix.
[[nodiscard]] Result<Envelope> parse_envelope(std::string_view text);
[[nodiscard]] Result<Pointer> parse_pointer(std::string_view text);
[[nodiscard]] Result<Manifest> parse_manifest(std::string_view bytes);
// A PointerBundle on its own (the publishing tool's bundle facts).
[[nodiscard]] Result<PointerBundle> parse_pointer_bundle(std::string_view text);

[[nodiscard]] Result<void> validate_pointer(const Pointer& pointer);
// Yields the set of the manifest's file paths.
[[nodiscard]] Result<std::unordered_set<std::string>> validate_manifest(const Manifest& manifest);

[[nodiscard]] Result<void> manifest_matches_pointer(const BundleFacts& manifest, const BundleFacts& pointer);

[[nodiscard]] Result<void> check_native_compatibility(
        const BundleFacts& bundle, std::uint32_t app_native_api_level, std::string_view app_version);

}
