// Parses untrusted latest.json texts and verifies whatever signature they carry.
#include "ota/formats/feed.h"
#include "ota/formats/signature.h"

#include <cstdint>
#include <string_view>

// Only texts that parse reach verification, against a fixed key; its result is discarded, so only
// crashes and sanitizer reports count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto envelope = quorvel::ota::parse_envelope(text);
    if (envelope)
        (void)quorvel::ota::verify_signature(
                envelope->signed_text, envelope->signature, "W7bmmwzv3wDq/9o6ZbFIDJwJ7CWSwbRoK2fkOB2/+Hg=");
    return 0;
}
