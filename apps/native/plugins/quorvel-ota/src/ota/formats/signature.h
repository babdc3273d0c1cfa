#pragma once

#include "try.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::ota {

inline constexpr std::size_t k_signature_length = 64;
inline constexpr std::size_t k_public_key_length = 32;

// Verifies an Ed25519 signature over `message` against the trusted key (44 characters of
// standard Base64). The signature text may carry white space at both ends; otherwise it
// must be canonical, padded Base64 of exactly 64 bytes. Every failure is one of
// "signature is not base64", "signature has the wrong length" or
// "signature does not match a trusted key".
[[nodiscard]] Result<void> verify_signature(
        std::string_view message, std::string_view signature, std::string_view public_key_base64);

// The signing side, for the publishing tool and the tests.
struct KeyPair {
    std::string public_key_base64;
    std::string secret_seed_base64;
};

[[nodiscard]] Result<KeyPair> generate_key_pair();
// Signs with the 32-byte seed given as Base64; the result is the Base64 signature text.
[[nodiscard]] Result<std::string> sign_message(std::string_view message, std::string_view secret_seed_base64);
[[nodiscard]] Result<std::string> public_key_of(std::string_view secret_seed_base64);

}
