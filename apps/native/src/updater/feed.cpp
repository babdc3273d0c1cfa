#include "feed.h"

#include "json/strict_json.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace quorvel::updater {

namespace {

using nlohmann::json;

// The feed is read by the same strict reader as every other document, and more strictly
// still: a feed with two `version` keys is more likely a publishing mistake than an intent,
// so any repeated key is refused, not only the keys this reader looks at.
Result<json> parse_strict(std::string_view text) {
    auto document = TRY(parse_json(text));
    if (!document.duplicates.empty())
        return std::unexpected("duplicate key " + quote_value(*document.duplicates.begin()));
    return std::move(document.root);
}

bool digits_at(std::string_view text, std::size_t from, std::size_t count) {
    if (text.size() < from + count)
        return false;
    for (std::size_t i = from; i < from + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// RFC 3339 date-time: full-date "T" full-time with an optional fraction and a "Z" or
// numeric offset. Only the shape is checked; the program never computes with the date.
bool is_rfc3339(std::string_view text) {
    if (!digits_at(text, 0, 4) || text.size() < 20 || text[4] != '-' || !digits_at(text, 5, 2) || text[7] != '-' ||
            !digits_at(text, 8, 2) || (text[10] != 'T' && text[10] != 't') || !digits_at(text, 11, 2) ||
            text[13] != ':' || !digits_at(text, 14, 2) || text[16] != ':' || !digits_at(text, 17, 2))
        return false;
    std::size_t at = 19;
    if (text[at] == '.') {
        std::size_t digits = 0;
        while (digits_at(text, at + 1 + digits, 1))
            ++digits;
        if (digits == 0)
            return false;
        at += 1 + digits;
    }
    auto zone = text.substr(at);
    if (zone == "Z" || zone == "z")
        return true;
    return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits_at(zone, 1, 2) && zone[3] == ':' &&
            digits_at(zone, 4, 2);
}

Result<std::optional<std::string>> optional_string(json const& object, char const* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::optional<std::string>{};
    if (!found->is_string())
        return std::unexpected("\"" + std::string(key) + "\" must be a string");
    return std::optional<std::string>{found->get<std::string>()};
}

Result<std::string> required_string(json const& object, char const* key, std::string const& where) {
    auto value = TRY(optional_string(object, key));
    if (!value || value->empty())
        return std::unexpected("missing \"" + std::string(key) + "\"" + where);
    return std::move(*value);
}

Result<FeedEntry> read_feed(json const& root) {
    if (!root.is_object())
        return std::unexpected(std::string("the feed is not a JSON object"));

    FeedEntry entry;
    auto version = TRY(optional_string(root, "version"));
    if (!version)
        version = TRY(optional_string(root, "name"));
    if (!version)
        return std::unexpected(std::string("missing \"version\""));
    entry.version = TRY(parse_semver(*version));
    entry.version_text = *version;
    entry.notes = TRY(optional_string(root, "notes"));
    entry.pub_date = TRY(optional_string(root, "pub_date"));
    if (entry.pub_date && !is_rfc3339(*entry.pub_date))
        return std::unexpected("\"pub_date\" is not an RFC 3339 date-time: \"" + *entry.pub_date + "\"");

    auto platforms = root.find("platforms");
    if (platforms != root.end() && !platforms->is_null()) {
        if (!platforms->is_object())
            return std::unexpected(std::string("\"platforms\" must be an object"));
        auto platform = platforms->find(k_platform_key);
        if (platform == platforms->end())
            return std::unexpected("the feed has no entry for platform " + std::string(k_platform_key));
        if (!platform->is_object())
            return std::unexpected("the entry for platform " + std::string(k_platform_key) + " must be an object");
        auto where = " in the entry for platform " + std::string(k_platform_key);
        entry.url = TRY(required_string(*platform, "url", where));
        entry.signature = TRY(required_string(*platform, "signature", where));
    } else {
        entry.url = TRY(required_string(root, "url", " (the feed has neither \"platforms\" nor \"url\")"));
        entry.signature = TRY(required_string(root, "signature", ""));
    }
    // The package is signed, but fetching it in the clear would still tell every observer
    // which program is being updated and invite tampering that only fails late.
    if (!entry.url.starts_with("https://"))
        return std::unexpected("package URL does not use HTTPS: " + entry.url);
    return entry;
}

}

Result<FeedEntry> parse_feed(std::string_view json_text) {
    auto root = TRY(with_prefix("update feed is not valid JSON: ", parse_strict(json_text)));
    return with_prefix("invalid update feed: ", read_feed(root));
}

}
