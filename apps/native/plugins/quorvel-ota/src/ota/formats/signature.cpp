/*
 * Signs and verifies messages with Ed25519 through libsodium, handling every key as Base64 text.
 * The secret side is a 32-byte seed, and key_from_seed derives the full key pair from it into a
 * SigningKey. Both public_key_of and sign_message go through that path. Decoded seeds are wiped
 * explicitly, and the expanded secret key is wiped by SigningKey's destructor on every return
 * path, early failures included.
 */
#include "ota/formats/signature.h"

#include "text/base64.h"
#include "text/trim.h"

#include <sodium.h>

#include <array>

namespace quorvel::ota {

namespace {

using text::base64_decode_strict;
using text::base64_encode;
using text::trim_white_space;

constexpr std::size_t k_seed_length = crypto_sign_SEEDBYTES;

void ensure_sodium() {
    // Idempotent and thread-safe. Verification needs no random numbers; key generation checks
    // the result itself.
    static int const initialised = sodium_init();
    (void)initialised;
}

struct SigningKey {
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};

    ~SigningKey() { sodium_memzero(secret_key.data(), secret_key.size()); }
};

// White space around the seed is trimmed, but the decoded length must be exactly
// crypto_sign_SEEDBYTES; bad Base64 and a wrong length give the same message.
Result<void> key_from_seed(std::string_view secret_seed_base64, SigningKey& key) {
    ensure_sodium();
    auto seed = base64_decode_strict(trim_white_space(secret_seed_base64));
    if (!seed || seed->size() != k_seed_length)
        return std::unexpected(std::string("the secret key is not 32 bytes of Base64"));
    crypto_sign_seed_keypair(key.public_key.data(), key.secret_key.data(), seed->data());
    sodium_memzero(seed->data(), seed->size());
    return {};
}

}

Result<void> verify_signature(
        std::string_view message, std::string_view signature, std::string_view public_key_base64) {
    ensure_sodium();
    // Only the signature is trimmed; the public key is decoded exactly as given.
    auto decoded = base64_decode_strict(trim_white_space(signature));
    if (!decoded)
        return std::unexpected(std::string("signature is not base64"));
    if (decoded->size() != k_signature_length)
        return std::unexpected(std::string("signature has the wrong length"));

    // A key that fails to decode or has the wrong length returns the same message as a failed
    // check, so callers see one outcome for any unusable key.
    auto const mismatch = std::unexpected(std::string("signature does not match a trusted key"));
    auto key_bytes = base64_decode_strict(public_key_base64);
    if (!key_bytes || key_bytes->size() != k_public_key_length)
        return mismatch;
    // Verification covers the exact message bytes, so any change in spacing or key order fails.
    if (crypto_sign_verify_detached(decoded->data(), reinterpret_cast<const unsigned char*>(message.data()),
                message.size(), key_bytes->data()) != 0)
        return mismatch;
    return {};
}

// Draws the seed from sodium's random source only after sodium_init reports success. The public
// key is then derived from the encoded seed, the same path later signing takes.
Result<KeyPair> generate_key_pair() {
    if (sodium_init() < 0)
        return std::unexpected(std::string("cannot gather randomness for a key"));
    std::array<std::uint8_t, k_seed_length> seed{};
    randombytes_buf(seed.data(), seed.size());
    KeyPair pair;
    pair.secret_seed_base64 = base64_encode(seed);
    sodium_memzero(seed.data(), seed.size());
    pair.public_key_base64 = TRY(public_key_of(pair.secret_seed_base64));
    return pair;
}

Result<std::string> public_key_of(std::string_view secret_seed_base64) {
    SigningKey key;
    TRY_VOID(key_from_seed(secret_seed_base64, key));
    return base64_encode(key.public_key);
}

Result<std::string> sign_message(std::string_view message, std::string_view secret_seed_base64) {
    SigningKey key;
    TRY_VOID(key_from_seed(secret_seed_base64, key));
    std::array<std::uint8_t, k_signature_length> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
            message.size(), key.secret_key.data());
    return base64_encode(signature);
}

}
