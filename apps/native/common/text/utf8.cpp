/*
 * Checks and repairs UTF-8 with one routine, utf8_sequence_length, which tests the sequence at the
 * start of its input against the well-formed byte ranges. is_valid_utf8 walks the text with it and
 * stops at the first failure. to_valid_utf8 copies each well-formed sequence and writes one U+FFFD
 * for each maximal ill-formed subpart.
 */
#include "text/utf8.h"

#include <cstdint>

namespace quorvel::text {

namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

}

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t& maximal_subpart) {
    // The input must not be empty, because byte 0 is read without a check.
    auto byte_at = [&](std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); };
    auto lead = byte_at(0);
    if (lead < 0x80)
        return 1;
    std::size_t needed = 0;
    // Only the second byte gets narrowed bounds: E0 needs A0 or more (no overlong forms), ED stops
    // at 9F (no surrogates), F0 needs 90 or more, and F4 stops at 8F (nothing past U+10FFFF).
    std::uint8_t lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0)
            lower = 0xA0;
        if (lead == 0xED)
            upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0)
            lower = 0x90;
        if (lead == 0xF4)
            upper = 0x8F;
    } else {
        // Lone continuation bytes, C0, C1 and F5 to FF can start no sequence, so each forms a
        // one-byte subpart.
        maximal_subpart = 1;
        return 0;
    }
    std::size_t seen = 0;
    while (seen < needed && 1 + seen < bytes.size()) {
        auto next = byte_at(1 + seen);
        if (next < lower || next > upper)
            break;
        lower = 0x80;
        upper = 0xBF;
        ++seen;
    }
    if (seen == needed)
        return needed + 1;
    // Example: E2 82 'x' stops at 'x' with seen 1, so the two-byte subpart becomes one U+FFFD and
    // 'x' is read next.
    maximal_subpart = seen + 1;
    return 0;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t ignored = 0;
        auto length = utf8_sequence_length(bytes.substr(i), ignored);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t subpart = 0;
        auto length = utf8_sequence_length(bytes.substr(i), subpart);
        if (length > 0) {
            text.append(bytes.substr(i, length));
            i += length;
        } else {
            text += k_replacement;
            i += subpart;
        }
    }
    return text;
}

}
