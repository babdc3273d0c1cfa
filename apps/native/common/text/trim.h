#pragma once

#include <string_view>

namespace quorvel::text {

// The text without ASCII white space (space, tab, line feed, carriage return, form feed,
// vertical tab) at either end.
constexpr std::string_view trim_white_space(std::string_view text) {
    constexpr std::string_view k_white_space = " \t\n\r\f\v";
    auto start = text.find_first_not_of(k_white_space);
    if (start == std::string_view::npos)
        return {};
    auto end = text.find_last_not_of(k_white_space);
    return text.substr(start, end - start + 1);
}

}
