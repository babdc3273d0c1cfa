#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::text {

// Standard Base64 (alphabet with "+" and "/") with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

// Canonical, padded standard Base64 only: no white space anywhere, no missing padding, no
// character outside the alphabet and no non-zero trailing bits, so that every accepted text
// is the one encoding of its bytes.
std::optional<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text);

}
