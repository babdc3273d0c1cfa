/*
 * Parses, prints and orders semantic versions. A leading "v" is accepted. Build metadata is split
 * off first, then the pre-release part, and what remains must be exactly three numbers without
 * leading zeros. Precedence compares the numbers, then the pre-release identifiers, and never
 * looks at build metadata.
 */
#include "semver.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace quorvel::updater {

namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// From `from_chars`, only a value past the uint64 range fails, since all characters were already
// checked to be digits.
Result<std::uint64_t> parse_number(std::string_view text) {
    // Leading zeros are forbidden so that every version has exactly one spelling.
    if (!is_digits(text) || (text.size() > 1 && text[0] == '0'))
        return std::unexpected("invalid numeric part \"" + std::string(text) + "\"");
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::unexpected("numeric part \"" + std::string(text) + "\" is too large");
    return value;
}

// Empty parts are kept: "1..2" gives "1", "" and "2", and an empty text gives a single empty part.
// This lets `is_identifier` and the three-part count reject such input.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

Result<SemVer> parse_semver_inner(std::string_view text) {
    if (text.starts_with('v'))
        text.remove_prefix(1);

    SemVer version;
    // Build metadata is removed first, so a dash inside it, as in "1.0.0+a-b", is not read as the
    // start of a pre-release part.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        for (auto identifier : split(version.build, '.')) {
            if (!is_identifier(identifier))
                return std::unexpected(std::string("invalid build metadata"));
        }
        text = text.substr(0, plus);
    }
    // The split is made at the first dash, so later dashes stay inside pre-release identifiers:
    // "1.0.0-x-y" has the single identifier "x-y".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto identifier : split(text.substr(dash + 1), '.')) {
            if (!is_identifier(identifier))
                return std::unexpected(std::string("invalid pre-release identifier"));
            if (is_digits(identifier) && identifier.size() > 1 && identifier[0] == '0')
                return std::unexpected(std::string("numeric pre-release identifier with a leading zero"));
            version.prerelease.emplace_back(identifier);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3)
        return std::unexpected(std::string("expected MAJOR.MINOR.PATCH"));
    version.major = TRY(parse_number(core[0]));
    version.minor = TRY(parse_number(core[1]));
    version.patch = TRY(parse_number(core[2]));
    return version;
}

}

std::string SemVer::to_string() const {
    auto text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < prerelease.size(); ++i)
        text += (i == 0 ? "-" : ".") + prerelease[i];
    if (!build.empty())
        text += "+" + build;
    return text;
}

Result<SemVer> parse_semver(std::string_view text) {
    // Every error gets the full input as a prefix, for example: invalid version "1.2": expected
    // MAJOR.MINOR.PATCH.
    return with_prefix("invalid version \"" + std::string(text) + "\": ", parse_semver_inner(text));
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0)
        return order;
    // A version without a pre-release ranks above one with a pre-release: for 1.0.0 against
    // 1.0.0-rc, true <=> false gives greater.
    if (a.prerelease.empty() || b.prerelease.empty())
        return a.prerelease.empty() <=> b.prerelease.empty();
    for (std::size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
        auto const& x = a.prerelease[i];
        auto const& y = b.prerelease[i];
        bool x_numeric = is_digits(x);
        bool y_numeric = is_digits(y);
        std::strong_ordering order = std::strong_ordering::equal;
        if (x_numeric && y_numeric)
            order = x.size() != y.size() ? x.size() <=> y.size() : x <=> y;
        else if (x_numeric != y_numeric)
            order = y_numeric <=> x_numeric;
        else
            order = x <=> y;
        if (order != 0)
            return order;
    }
    // When all the shared identifiers are equal, more identifiers means higher, so 1.0.0-alpha <
    // 1.0.0-alpha.1.
    return a.prerelease.size() <=> b.prerelease.size();
}

}
