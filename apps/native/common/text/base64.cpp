/*
 * Wraps libsodium's Base64 routines in the original, padded variant, making sure the library is
 * initialised before each call.
 */
#include "text/base64.h"

#include <sodium.h>

namespace quorvel::text {

namespace {

void ensure_sodium() {
    // Idempotent and thread-safe; the Base64 functions need no random numbers, so a failure
    // (no usable entropy source) does not concern them.
    static int const initialised = sodium_init();
    (void)initialised;
}

}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    ensure_sodium();
    // The length libsodium reports counts a terminating NUL, which the resize below removes; for
    // one byte it is 5, leaving "Zg==".
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

std::string base64_encode(std::string_view bytes) {
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text) {
    ensure_sodium();
    // Four characters decode to at most three bytes. Example: "Zg==" gets room for 6 bytes, and
    // length then becomes 1.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // A null ignore set makes any white space an error.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    // Decoding can stop before the end of the text and still succeed, so leftover text, such as a
    // second block after padding, is refused here.
    if (end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

}
