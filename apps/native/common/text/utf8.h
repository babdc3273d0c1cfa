#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::text {

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0 when it is
// ill-formed; `maximal_subpart` then receives the length of its maximal ill-formed prefix
// (at least 1), the unit that a browser replaces by one U+FFFD.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t& maximal_subpart);

// True when every byte belongs to a well-formed UTF-8 sequence (no overlong forms, no
// surrogates, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text with every maximal ill-formed subsequence replaced by one U+FFFD,
// exactly as the WHATWG decoder of a browser does, so that text hashed here is the text the
// browser's parser sees.
std::string to_valid_utf8(std::string_view bytes);

}
