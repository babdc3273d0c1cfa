/*
 * Checks the text forms of versions, timestamps, digests and file paths by plain byte tests, with
 * no further parsing. A broken form yields an error that quotes the value through quote_value.
 */
#include "ota/formats/value_syntax.h"

#include "json/strict_json.h"

namespace quorvel::ota {

namespace {

constexpr std::size_t k_max_version_length = 64;
constexpr std::size_t k_timestamp_length = 24;
constexpr std::size_t k_digest_length = 64;
constexpr std::size_t k_max_file_path_length = 255;

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Only ASCII letters, digits and + - . _ are allowed, so every byte of a multi-byte UTF-8
// character fails.
bool is_version_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '+' || c == '-' || c == '.' ||
            c == '_';
}

}

Result<void> check_version(std::string_view text) {
    // The version must hold 1 to 64 bytes and may not start with a dot, so "." and ".hidden" fail
    // although their bytes are allowed.
    bool ok = !text.empty() && text.size() <= k_max_version_length && text.front() != '.';
    for (char c : text)
        ok = ok && is_version_byte(c);
    if (!ok)
        return std::unexpected("invalid bundle version " + quote_value(text));
    return {};
}

Result<void> check_timestamp(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS.mmmZ; digit ranges are deliberately not judged, because the
    // text is only ever compared byte-wise.
    static constexpr std::string_view k_shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    // A wrong length stops the loop at once, so k_shape is never indexed past its 24 characters.
    bool ok = text.size() == k_timestamp_length;
    for (std::size_t i = 0; ok && i < text.size(); ++i)
        ok = k_shape[i] == 'd' ? is_ascii_digit(text[i]) : text[i] == k_shape[i];
    if (!ok)
        return std::unexpected("invalid timestamp " + quote_value(text));
    return {};
}

Result<void> check_digest(std::string_view text) {
    bool ok = text.size() == k_digest_length;
    for (char c : text)
        ok = ok && (is_ascii_digit(c) || (c >= 'a' && c <= 'f'));
    if (!ok)
        return std::unexpected("invalid sha256 " + quote_value(text));
    return {};
}

Result<void> check_file_path(std::string_view text) {
    bool ok = !text.empty() && text.size() <= k_max_file_path_length && text.front() != '/' &&
            text.find('\\') == std::string_view::npos && text.find('\0') == std::string_view::npos;
    std::size_t start = 0;
    // Splits on / and rejects any empty, "." or ".." segment. "assets/" ends in an empty segment
    // and "a//b" has one in the middle, while ".b" and "c..d" pass. If an earlier test already
    // failed, the loop does not run.
    while (ok) {
        auto end = text.find('/', start);
        auto segment = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        ok = !segment.empty() && segment != "." && segment != "..";
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (!ok)
        return std::unexpected("invalid file path " + quote_value(text));
    return {};
}

std::string directory_name(std::string_view version) {
    std::string name(version);
    for (auto& c : name) {
        if (c == '+')
            c = '_';
    }
    return name;
}

}
