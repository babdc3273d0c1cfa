// Parses and validates untrusted manifest bytes.
#include "ota/formats/feed.h"

#include <cstdint>
#include <string_view>

// Only manifests that parse are validated; the outcome is discarded, so only crashes and sanitizer
// reports count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto manifest = quorvel::ota::parse_manifest(bytes);
    if (manifest)
        (void)quorvel::ota::validate_manifest(*manifest);
    return 0;
}
