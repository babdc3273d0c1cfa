/*
 * Sha256 keeps an OpenSSL EVP digest context behind a void pointer, so the header needs no OpenSSL
 * include. The constructor aborts if the context cannot be made or set up. update feeds pieces in
 * order, and finish writes the 32-byte result. sha256 is the one-shot form, and to_hex gives the
 * lower-case text of any byte span.
 */
#include "ota/formats/digest.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace quorvel::ota {

Sha256::Sha256() : m_context(EVP_MD_CTX_new()) {
    // Allocation failure of a digest context leaves nothing sensible to do.
    if (!m_context || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_context), EVP_sha256(), nullptr) != 1)
        std::abort();
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_context));
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
    // Empty input is skipped, so no call reaches OpenSSL with an empty span's pointer.
    if (!bytes.empty())
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_context), bytes.data(), bytes.size());
}

void Sha256::update(std::string_view bytes) {
    update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    // SHA-256 always yields 32 bytes, so the reported length goes unchecked.
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_context), digest.data(), &length);
    return digest;
}

Sha256Digest sha256(std::string_view bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char k_digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (auto byte : bytes) {
        // High nibble first, so the byte 0xAB becomes "ab".
        text.push_back(k_digits[byte >> 4]);
        text.push_back(k_digits[byte & 0x0f]);
    }
    return text;
}

}
