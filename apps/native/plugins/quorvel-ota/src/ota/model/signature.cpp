/*
 * Handles Ed25519 keys and signatures carried as strict Base64 text, using OpenSSL's EVP interface
 * for the keys and libsodium for decoding. A secret key is a 32-byte seed. private_key_from_seed
 * turns it into an OpenSSL key, which both public_key_of and sign_message use. generate_key_pair
 * draws a fresh seed and derives its public half through public_key_of. verify_signature decodes
 * and length-checks the signature before it touches the key, and it reports every key or
 * verification failure with one message.
 */
#include "ota/model/signature.h"

#include "ota/model/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sodium.h>

#include <memory>

namespace quorvel::ota {

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Returns a null key rather than an error when the trimmed text is not Base64 or is not exactly 32
// bytes; each caller turns that into its own message.
PKey private_key_from_seed(std::string_view secret_seed_base64) {
    auto seed = base64_decode_strict(trim_white_space(secret_seed_base64));
    if (!seed || seed->size() != 32)
        return PKey(nullptr, EVP_PKEY_free);
    return PKey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed->data(), seed->size()), EVP_PKEY_free);
}

// Fails unless OpenSSL writes exactly k_public_key_length bytes.
Result<std::string> raw_public_key(EVP_PKEY* key) {
    std::vector<std::uint8_t> bytes(k_public_key_length);
    std::size_t length = bytes.size();
    if (EVP_PKEY_get_raw_public_key(key, bytes.data(), &length) != 1 || length != k_public_key_length)
        return std::unexpected(std::string("cannot read the public key"));
    return base64_encode(bytes);
}

}

// Strips the C white-space set from both ends: "  ab\n" gives "ab", and an empty or all-white text
// gives an empty view.
std::string_view trim_white_space(std::string_view text) {
    static constexpr std::string_view k_white_space = " \t\n\r\f\v";
    auto start = text.find_first_not_of(k_white_space);
    if (start == std::string_view::npos)
        return {};
    auto end = text.find_last_not_of(k_white_space);
    return text.substr(start, end - start + 1);
}

std::optional<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text) {
    // libsodium refuses missing padding, characters outside the alphabet and non-zero
    // trailing bits, which makes every accepted text the one canonical encoding.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    // The buffer above always holds the decoded bytes: a 44-character text gives 44 / 4 * 3 + 3 =
    // 36 bytes, and the resize below trims it to the 32 that were written.
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    // Decoding stops at the first character it cannot use and still succeeds, so this check is
    // what rejects a valid prefix followed by anything else.
    if (end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

Result<void> verify_signature(
        std::string_view message, std::string_view signature, std::string_view public_key_base64) {
    // Only the signature is trimmed, so a trailing newline such as the one build_bundle adds to
    // manifest.sig is accepted; the public key must be bare Base64.
    auto decoded = base64_decode_strict(trim_white_space(signature));
    if (!decoded)
        return std::unexpected(std::string("signature is not base64"));
    if (decoded->size() != k_signature_length)
        return std::unexpected(std::string("signature has the wrong length"));

    // From here on, every failure returns this same message, a malformed key included, so a caller
    // cannot tell a bad key from a wrong signature.
    auto const mismatch = std::unexpected(std::string("signature does not match a trusted key"));
    auto key_bytes = base64_decode_strict(public_key_base64);
    if (!key_bytes || key_bytes->size() != k_public_key_length)
        return mismatch;
    PKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key_bytes->data(), key_bytes->size()),
            EVP_PKEY_free);
    MdContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest arguments are null and the whole message
    // goes to the one-shot EVP_DigestVerify.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return mismatch;
    auto verdict = EVP_DigestVerify(context.get(), decoded->data(), decoded->size(),
            reinterpret_cast<const unsigned char*>(message.data()), message.size());
    // Any result other than 1, negative error codes included, counts as a mismatch.
    if (verdict != 1)
        return mismatch;
    return {};
}

Result<KeyPair> generate_key_pair() {
    // The seed is the whole secret: 32 bytes from OpenSSL's random generator, stored as Base64.
    std::vector<std::uint8_t> seed(32);
    if (RAND_bytes(seed.data(), static_cast<int>(seed.size())) != 1)
        return std::unexpected(std::string("cannot gather randomness for a key"));
    KeyPair pair;
    pair.secret_seed_base64 = base64_encode(seed);
    // The public half is derived from the encoded seed, so the new seed goes through the same
    // decoding path that signing uses.
    pair.public_key_base64 = TRY(public_key_of(pair.secret_seed_base64));
    return pair;
}

Result<std::string> public_key_of(std::string_view secret_seed_base64) {
    auto key = private_key_from_seed(secret_seed_base64);
    if (!key)
        return std::unexpected(std::string("the secret key is not 32 bytes of Base64"));
    return raw_public_key(key.get());
}

Result<std::string> sign_message(std::string_view message, std::string_view secret_seed_base64) {
    auto key = private_key_from_seed(secret_seed_base64);
    if (!key)
        return std::unexpected(std::string("the secret key is not 32 bytes of Base64"));
    MdContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The buffer is sized to k_signature_length up front; EVP_DigestSign fills it and reports the
    // length it used.
    std::vector<std::uint8_t> signature(k_signature_length);
    std::size_t length = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
            EVP_DigestSign(context.get(), signature.data(), &length,
                    reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        return std::unexpected(std::string("signing failed"));
    signature.resize(length);
    return base64_encode(signature);
}

}
