/*
 * Reads minisign public keys and signatures and verifies data with libsodium's Ed25519. A key file
 * is an untrusted comment followed by a Base64 line of algorithm, key id and key; a signature file
 * adds a trusted comment and a Base64 global signature after its signature line. The decode_
 * functions accept those files wrapped once more in Base64. verify checks the key id, then the
 * data signature, then the global signature.
 */
#include "minisign.h"

#include "text/base64.h"
#include "text/trim.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quorvel::updater::minisign {

namespace {

constexpr std::string_view k_untrusted_prefix = "untrusted comment: ";
constexpr std::string_view k_trusted_prefix = "trusted comment: ";
constexpr std::size_t k_algorithm_bytes = 2;
// Each decoded key or signature line is the two algorithm bytes, then the key id, then the key or
// the signature; lengths are compared against these sums before any byte is read.
constexpr std::size_t k_public_key_line_bytes = k_algorithm_bytes + k_key_id_bytes + k_public_key_bytes;
constexpr std::size_t k_signature_line_bytes = k_algorithm_bytes + k_key_id_bytes + k_signature_bytes;

// The static local runs sodium_init once, on the first verify.
void ensure_sodium() {
    // sodium_init is thread-safe and idempotent; a failure means no usable RNG, which
    // verification does not need, so its result is not fatal here.
    static int const initialised = sodium_init();
    (void)initialised;
}

// Splits into lines, dropping a carriage return before each newline so that files that
// went through a Windows editor still read.
std::vector<std::string_view> lines_of(std::string_view text) {
    // A text ending in a newline gives no empty last line, since the loop stops once the rest is
    // empty; an empty line inside the text is kept.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

Result<PublicKey> parse_key_line(std::string_view line) {
    auto bytes = TRY(with_prefix("public key: ", base64_decode(line)));
    if (bytes.size() != k_public_key_line_bytes)
        return std::unexpected(std::string("public key: wrong length"));
    // The length was checked first, so both bytes exist; only the Ed algorithm is taken for keys.
    if (bytes[0] != 'E' || bytes[1] != 'd')
        return std::unexpected(std::string("public key: unsupported algorithm"));
    PublicKey key;
    std::copy_n(bytes.begin() + k_algorithm_bytes, k_key_id_bytes, key.key_id.begin());
    std::copy_n(bytes.begin() + k_algorithm_bytes + k_key_id_bytes, k_public_key_bytes, key.key.begin());
    return key;
}

bool ed25519_verify(std::span<std::uint8_t const, k_signature_bytes> signature, std::span<std::uint8_t const> message,
        PublicKey const& key) {
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.key.data()) == 0;
}

}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    // White space around the text is trimmed first; any decoding error becomes one fixed message
    // without detail.
    auto bytes = text::base64_decode_strict(text::trim_white_space(text));
    if (!bytes)
        return std::unexpected(std::string("invalid Base64"));
    return std::move(*bytes);
}

std::string key_id_hex(KeyId const& key_id) {
    std::string text;
    // The id is printed from its last byte to its first, two upper-case hex digits each: bytes 01
    // AB give AB01.
    for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", *byte);
        text += digits;
    }
    return text;
}

Result<PublicKey> parse_public_key_file(std::string_view text) {
    auto lines = lines_of(text);
    // Only the first two lines are read; anything after them is ignored.
    if (lines.size() < 2 || !lines[0].starts_with(k_untrusted_prefix))
        return std::unexpected(std::string("public key: not a minisign public-key file"));
    return parse_key_line(lines[1]);
}

Result<PublicKey> decode_public_key(std::string_view base64_text) {
    auto bytes = TRY(with_prefix("public key: ", base64_decode(base64_text)));
    // A decoded length equal to a key line means the input was the bare key line, which is decoded
    // again from the trimmed text; any other length is taken as a whole key file in Base64.
    if (bytes.size() == k_public_key_line_bytes)
        return parse_key_line(text::trim_white_space(base64_text));
    return parse_public_key_file(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
}

Result<Signature> parse_signature_file(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() < 4 || !lines[0].starts_with(k_untrusted_prefix))
        return std::unexpected(std::string("signature: not a minisign signature file"));
    if (!lines[2].starts_with(k_trusted_prefix))
        return std::unexpected(std::string("signature: missing trusted comment"));

    auto bytes = TRY(with_prefix("signature: ", base64_decode(lines[1])));
    if (bytes.size() != k_signature_line_bytes)
        return std::unexpected(std::string("signature: wrong length"));
    Signature signature;
    // Ed signs the data itself and ED signs a BLAKE2b hash of it; verify branches on this.
    if (bytes[0] == 'E' && bytes[1] == 'd')
        signature.algorithm = Algorithm::Legacy;
    else if (bytes[0] == 'E' && bytes[1] == 'D')
        signature.algorithm = Algorithm::Prehashed;
    else
        return std::unexpected(std::string("signature: unsupported algorithm"));
    std::copy_n(bytes.begin() + k_algorithm_bytes, k_key_id_bytes, signature.key_id.begin());
    std::copy_n(bytes.begin() + k_algorithm_bytes + k_key_id_bytes, k_signature_bytes, signature.signature.begin());

    // The comment is kept exactly as it follows the prefix. Because lines_of already dropped any
    // carriage return, a file with Windows line endings verifies the same.
    signature.trusted_comment = std::string(lines[2].substr(k_trusted_prefix.size()));
    if (signature.trusted_comment.size() > k_max_trusted_comment_bytes)
        return std::unexpected(std::string("signature: trusted comment is too long"));

    auto global = TRY(with_prefix("signature: global signature: ", base64_decode(lines[3])));
    if (global.size() != k_signature_bytes)
        return std::unexpected(std::string("signature: global signature: wrong length"));
    std::ranges::copy(global, signature.global_signature.begin());
    return signature;
}

Result<Signature> decode_signature(std::string_view base64_text) {
    auto bytes = TRY(with_prefix("signature: ", base64_decode(base64_text)));
    return parse_signature_file(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
}

Result<void> verify(std::span<std::uint8_t const> data, PublicKey const& key, Signature const& signature) {
    ensure_sodium();
    // A key id mismatch is reported with both ids before any cryptography runs.
    if (signature.key_id != key.key_id)
        return std::unexpected("signature was made with key " + key_id_hex(signature.key_id) + ", expected key " +
                key_id_hex(key.key_id));

    bool data_ok = false;
    if (signature.algorithm == Algorithm::Prehashed) {
        // The prehashed form signs the largest BLAKE2b digest libsodium produces, computed without
        // a key.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        data_ok = ed25519_verify(signature.signature, digest, key);
    } else {
        data_ok = ed25519_verify(signature.signature, data, key);
    }
    // The data signature is checked before the comment's, so a tampered package reports this error
    // first.
    if (!data_ok)
        return std::unexpected(std::string("signature verification failed"));

    // The global signature covers the data signature followed by the trusted comment, so
    // a comment edited after signing (its version, say) is caught.
    std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (!ed25519_verify(signature.global_signature, global_message, key))
        return std::unexpected(std::string("trusted comment signature verification failed"));
    return {};
}

}
