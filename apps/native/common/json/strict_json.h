#pragma once

#include "try.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quorvel {

// A JSON document read strictly: invalid UTF-8, trailing text after the value and
// over-deep nesting are refused by the parser; a key that occurs twice in one object is
// remembered, and refused by JsonObject as soon as a reader asks for that key. Unknown keys
// may repeat harmlessly, because nobody reads them.
template <class Json> struct BasicJsonDocument {
    Json root;
    // Display paths ("bundle.url", "files[2].path") of members whose key was repeated.
    std::unordered_set<std::string> duplicates;
};
using JsonDocument = BasicJsonDocument<nlohmann::json>;
// Keeps the members of each object in the order of the text, for documents that are
// written back for people to read (settings).
using OrderedJsonDocument = BasicJsonDocument<nlohmann::ordered_json>;

// Parses a whole text. The message is the JSON reader's own description.
[[nodiscard]] Result<JsonDocument> parse_json(std::string_view text);
[[nodiscard]] Result<OrderedJsonDocument> parse_ordered_json(std::string_view text);

// Enum for the one key that may be absent but never null (`disabled`).
enum class NullAllowed { No, Yes };

// Typed access to the members of one object, with the messages of a strict reader.
class JsonObject {
public:
    // Fails unless `value` is an object. `path` names it in messages ("" for the root).
    [[nodiscard]] static Result<JsonObject> open(
            const JsonDocument& document, const nlohmann::json& value, std::string path);

    [[nodiscard]] Result<std::string> string(std::string_view key) const;
    [[nodiscard]] Result<std::optional<std::string>> optional_string(std::string_view key) const;
    [[nodiscard]] Result<std::uint32_t> u32(std::string_view key) const;
    [[nodiscard]] Result<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
    [[nodiscard]] Result<std::uint64_t> u64(std::string_view key) const;
    [[nodiscard]] Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
    [[nodiscard]] Result<std::optional<bool>> optional_bool(
            std::string_view key, NullAllowed null_allowed = NullAllowed::Yes) const;
    // The member itself (absent or null gives nullptr), checked for repetition.
    [[nodiscard]] Result<const nlohmann::json*> member(std::string_view key) const;
    [[nodiscard]] Result<const nlohmann::json*> required(std::string_view key) const;

    std::string child_path(std::string_view key) const;
    const JsonDocument& document() const { return *m_document; }

private:
    JsonObject(const JsonDocument& document, const nlohmann::json& value, std::string path)
        : m_document(&document), m_value(&value), m_path(std::move(path)) { }

    Result<std::optional<std::uint64_t>> optional_unsigned(
            std::string_view key, std::uint64_t max, std::string_view type) const;

    const JsonDocument* m_document;
    const nlohmann::json* m_value;
    std::string m_path;
};

// The JSON string form of a text ("…" with escapes), used where a message quotes a value.
std::string quote_value(std::string_view text);

}
