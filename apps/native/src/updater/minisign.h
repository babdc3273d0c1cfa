#pragma once

#include "try.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reading and checking minisign public keys and signatures. Judging bytes only: callers
// read the package and hand it over as a span, so the checks test without a disk.
namespace quorvel::updater::minisign {

inline constexpr std::size_t k_key_id_bytes = 8;
inline constexpr std::size_t k_public_key_bytes = 32;
inline constexpr std::size_t k_signature_bytes = 64;
// minisign itself signs trusted comments of up to 8,192 bytes (its 1,024-byte limit is for the
// untrusted comment), so a longer one is not a minisign file.
inline constexpr std::size_t k_max_trusted_comment_bytes = 8192;

using KeyId = std::array<std::uint8_t, k_key_id_bytes>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, k_public_key_bytes> key{};
};

enum class Algorithm {
    // "Ed": Ed25519 over the file's bytes.
    Legacy,
    // "ED": Ed25519 over the BLAKE2b-512 digest of the file's bytes.
    Prehashed,
};

struct Signature {
    Algorithm algorithm{Algorithm::Prehashed};
    KeyId key_id{};
    std::array<std::uint8_t, k_signature_bytes> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, k_signature_bytes> global_signature{};
};

// Strict standard Base64 with padding; surrounding ASCII white space is ignored because
// keys and signatures are often pasted with a final newline.
[[nodiscard]] Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// The key id as minisign prints it: 16 upper-case hexadecimal digits of the little-endian number.
std::string key_id_hex(KeyId const& key_id);

// The text of a public-key file: an untrusted-comment line and the key line.
[[nodiscard]] Result<PublicKey> parse_public_key_file(std::string_view text);
// The configured form: Base64 of a whole public-key file. The bare key line ("RW...")
// is accepted too, since that is how minisign users usually pass a key around.
[[nodiscard]] Result<PublicKey> decode_public_key(std::string_view base64_text);

// The text of a signature file: untrusted comment, signature line, trusted comment and
// global signature line.
[[nodiscard]] Result<Signature> parse_signature_file(std::string_view text);
// The form used in the update feed: Base64 of a whole signature file.
[[nodiscard]] Result<Signature> decode_signature(std::string_view base64_text);

// Checks the key id, the signature over the data (prehashed or legacy) and the global
// signature that binds the trusted comment to it.
[[nodiscard]] Result<void> verify(std::span<std::uint8_t const> data, PublicKey const& key, Signature const& signature);

}
