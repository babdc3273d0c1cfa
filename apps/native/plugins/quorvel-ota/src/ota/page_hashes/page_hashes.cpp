/*
 * Finds the inline scripts of an HTML page and turns each into a content-security-policy hash
 * source. page_hashes first repairs the text to valid UTF-8 and scans a lower-cased copy of it for
 * script tags. It cuts each script's text from the repaired original at the same offsets, then
 * normalises that text and hashes it with hash_source.
 */
#include "ota/page_hashes/page_hashes.h"

#include "ota/formats/digest.h"
#include "text/base64.h"
#include "text/utf8.h"

#include <cstdint>

namespace quorvel::ota {

namespace {

// Appended in place of each NUL byte.
constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

// "<script" opens a script tag only when one of these follows it, so "<scripts" and "<script-x"
// are skipped.
bool is_tag_name_end(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

bool is_blank(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r')
            return false;
    }
    return true;
}

// The browser hashes the script text after its input stream preprocessing: NUL becomes
// U+FFFD and every line break becomes a single line feed.
std::string normalise_script(std::string_view script) {
    std::string normalised;
    normalised.reserve(script.size());
    for (std::size_t i = 0; i < script.size(); ++i) {
        char c = script[i];
        if (c == '\0') {
            normalised += k_replacement;
        } else if (c == '\r') {
            normalised.push_back('\n');
            // A CR followed by an LF collapses into one LF: "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < script.size() && script[i + 1] == '\n')
                ++i;
        } else {
            normalised.push_back(c);
        }
    }
    return normalised;
}

}

std::string hash_source(std::string_view bytes) {
    auto digest = sha256(bytes);
    // A 32-byte digest is 44 Base64 characters; "'sha256-" and the closing apostrophe bring the
    // total to 53.
    return "'sha256-" + text::base64_encode(digest) + "'";
}

bool is_page_path(std::string_view path) {
    return path.ends_with(".html");
}

std::vector<std::string> page_hashes(std::string_view page) {
    static constexpr std::string_view k_open = "<script";
    static constexpr std::string_view k_close = "</script";

    // Lower-casing only ASCII letters keeps the length unchanged, so every offset found in search
    // is also valid in text, and the script text keeps its original case.
    auto const text = text::to_valid_utf8(page);
    auto search = text;
    for (auto& c : search) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }

    std::vector<std::string> sources;
    std::size_t position = 0;
    while (true) {
        auto open = search.find(k_open, position);
        if (open == std::string::npos)
            break;
        auto tag = open + k_open.size();
        // When "<script" is the last thing in the page, there is no character left to check, so
        // the scan ends.
        if (tag >= search.size())
            break;
        if (!is_tag_name_end(search[tag])) {
            // Resume after the rejected name so the same match is not found again.
            position = tag;
            continue;
        }

        std::size_t cursor = tag;
        char quote = 0;
        bool tag_closed = false;
        // Walk the attributes to the first '>' outside single or double quotes, so that
        // data-x="a>b" does not end the tag.
        for (; cursor < search.size(); ++cursor) {
            char c = search[cursor];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                tag_closed = true;
                break;
            }
        }
        if (!tag_closed)
            break;
        auto const script_start = cursor + 1;
        // The first "</script" after the start tag ends the script, wherever it appears in the
        // script's text.
        auto close = search.find(k_close, script_start);
        if (close == std::string::npos)
            break;

        auto script = std::string_view(text).substr(script_start, close - script_start);
        // Text made only of white space, including the empty text of an external script, adds no
        // hash.
        if (!is_blank(script))
            sources.push_back(hash_source(normalise_script(script)));
        position = close + k_close.size();
    }
    return sources;
}

}
