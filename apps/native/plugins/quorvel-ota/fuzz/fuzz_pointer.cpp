// Parses and validates untrusted pointer texts, as a device does after the signature passed.
#include "ota/formats/feed.h"
#include "ota/update/url.h"
#include "version.h"

#include <cstdint>
#include <string_view>

// Texts that fail to parse or validate, or that name no bundle, stop here. The rest are checked
// against native API level 2 and the program version, and their url is resolved against a fixed
// feed URL before its transport check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto pointer = quorvel::ota::parse_pointer(text);
    if (!pointer || !quorvel::ota::validate_pointer(*pointer) || !pointer->bundle)
        return 0;
    auto const& bundle = *pointer->bundle;
    (void)quorvel::ota::check_native_compatibility(bundle, 2, quorvel::k_product_version);
    auto url = quorvel::ota::resolve_archive_url(
            bundle.url, "https://cdn.quorvel.app/quorvel-production-catalog/ota/production/latest.json?x");
    (void)quorvel::ota::check_transport(url);
    return 0;
}
