/*
 * Parses JSON text through nlohmann's SAX interface into a BasicJsonDocument, with StrictBuilder
 * building the tree and recording the display path of each member whose key repeats in its object.
 * parse_strictly turns a refusal into the builder's message, or a generic one when the builder has
 * none. JsonObject then reads the members of one object and checks that duplicate set before each
 * lookup, so a repeated key fails only when a reader asks for it. member and required settle
 * absence and null, and the typed getters add type and range checks on top of them. quote_value
 * renders paths in messages as JSON string literals.
 */
#include "json/strict_json.h"

#include <limits>
#include <vector>

namespace quorvel {

namespace {

// Nesting depth beyond anything our documents use; deeper input is an attack on the stack
// of whoever walks the tree later.
constexpr std::size_t k_max_depth = 64;

// Example: parent "files" and index 2 give "files[2]"; an element of a root array gets "[2]".
std::string element_path(const std::string& parent, std::size_t index) {
    return parent + "[" + std::to_string(index) + "]";
}

// At the root a key stands alone ("bundle"); below it the key is joined with a dot ("bundle.url").
std::string member_path(const std::string& parent, std::string_view key) {
    if (parent.empty())
        return std::string(key);
    return parent + "." + std::string(key);
}

// Builds the tree like nlohmann's own DOM parser, and also notes repeated keys and the
// path of every value so that readers can refuse repetitions of the keys they use.
template <class json> class StrictBuilder {
public:
    using number_integer_t = typename json::number_integer_t;
    using number_unsigned_t = typename json::number_unsigned_t;
    using number_float_t = typename json::number_float_t;
    using string_t = typename json::string_t;
    using binary_t = typename json::binary_t;

    explicit StrictBuilder(BasicJsonDocument<json>& document) : m_document(document) { }

    // Scalar callbacks store their value in the slot that place chooses and always return true; a
    // false would stop sax_parse.
    bool null() { return add(json(nullptr)); }
    bool boolean(bool value) { return add(json(value)); }
    bool number_integer(number_integer_t value) { return add(json(value)); }
    bool number_unsigned(number_unsigned_t value) { return add(json(value)); }
    // Only the converted number is kept; the parser's text of it is not used.
    bool number_float(number_float_t value, const string_t&) { return add(json(value)); }
    bool string(string_t& value) { return add(json(std::move(value))); }
    // A binary event is refused, and the message reaches the caller through parse_strictly.
    bool binary(binary_t&) {
        m_error = "binary values are not JSON";
        return false;
    }

    // The size hint is not used; open checks the depth before anything is placed.
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // operator[] creates the slot the first time a key is seen and returns the existing slot for a
    // repeat, so the later value overwrites the earlier one while the path goes into duplicates.
    // Example: {"u":1,"u":2} at the root leaves u == 2 and duplicates {"u"}.
    bool key(string_t& key) {
        auto& frame = m_stack.back();
        frame.key_path = member_path(frame.path, key);
        if (frame.value->contains(key))
            m_document.duplicates.insert(frame.key_path);
        m_member = &(*frame.value)[key];
        return true;
    }

    // Returning false stops parsing. Example: "[json.exception.x] text" is kept as "text".
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        m_error = error.what();
        // The reader prefixes its messages with an identifier in brackets that means
        // nothing to someone reading a log; keep the description itself.
        if (m_error.starts_with("[json.exception.")) {
            auto end = m_error.find("] ");
            if (end != std::string::npos)
                m_error.erase(0, end + 2);
        }
        return false;
    }

    const std::string& error() const { return m_error; }

private:
    // A pointer to an array element stays valid because the parent array gets no new element until
    // this child's frame is popped.
    struct Frame {
        json* value;
        std::string path;
        // next_index numbers the array elements for paths; key_path is the path of the member
        // whose value arrives next.
        std::size_t next_index = 0;
        std::string key_path;
    };

    // Chooses where a finished value or a newly opened container goes, and returns its address and
    // path. With no open container it is the root; inside an array it is appended; inside an
    // object it goes into the slot set by the preceding key call. Example: in {"files":[x,y]}, y
    // is placed at "files[1]".
    std::pair<json*, std::string> place(json&& value) {
        if (m_stack.empty()) {
            m_document.root = std::move(value);
            return {&m_document.root, std::string()};
        }
        auto& frame = m_stack.back();
        if (frame.value->is_array()) {
            frame.value->push_back(std::move(value));
            return {&frame.value->back(), element_path(frame.path, frame.next_index++)};
        }
        *m_member = std::move(value);
        return {m_member, frame.key_path};
    }

    bool add(json&& value) {
        place(std::move(value));
        return true;
    }

    // The check comes before placing, so with 64 frames open the next opening fails: 64 levels are
    // accepted and 65 are refused.
    bool open(json&& container) {
        if (m_stack.size() >= k_max_depth) {
            m_error = "nesting is deeper than " + std::to_string(k_max_depth) + " levels";
            return false;
        }
        auto [slot, path] = place(std::move(container));
        m_stack.push_back(Frame{slot, std::move(path), 0, {}});
        return true;
    }

    // Relies on the parser pairing each end event with an earlier start event.
    bool close() {
        m_stack.pop_back();
        return true;
    }

    BasicJsonDocument<json>& m_document;
    std::vector<Frame> m_stack;
    // Meaningful only between a key event and the value that follows it.
    json* m_member = nullptr;
    std::string m_error;
};

// Example: the path a.b appears in messages as "a.b", with the quotes.
std::string describe(std::string_view path) {
    return quote_value(path);
}

template <class Json> Result<BasicJsonDocument<Json>> parse_strictly(std::string_view text) {
    BasicJsonDocument<Json> document;
    StrictBuilder<Json> builder(document);
    // The true argument makes parsing strict, so text after the value is an error. The false
    // argument means comments are not skipped. A depth refusal in open bypasses parse_error, but
    // its message still reaches the caller through builder.error().
    bool ok = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true, false);
    if (!ok)
        return std::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
    return document;
}

}

using nlohmann::json;

Result<JsonDocument> parse_json(std::string_view text) {
    return parse_strictly<nlohmann::json>(text);
}

// With ordered_json, a repeated key keeps the position of its first occurrence and the value of
// its last.
Result<OrderedJsonDocument> parse_ordered_json(std::string_view text) {
    return parse_strictly<nlohmann::ordered_json>(text);
}

std::string quote_value(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out += "\"";
    return out;
}

// Example: an array at path "files" gives "\"files\" must be an object, not array"; at the root
// the message names no path.
Result<JsonObject> JsonObject::open(const JsonDocument& document, const json& value, std::string path) {
    if (!value.is_object()) {
        if (path.empty())
            return std::unexpected(std::string("expected a JSON object, found ") + value.type_name());
        return std::unexpected(describe(path) + " must be an object, not " + value.type_name());
    }
    return JsonObject(document, value, std::move(path));
}

std::string JsonObject::child_path(std::string_view key) const {
    return member_path(m_path, key);
}

// The duplicate check comes before the lookup because the tree holds only the last value of a
// repeated key. Absence and null both give nullptr, and required tells them apart.
Result<const json*> JsonObject::member(std::string_view key) const {
    auto path = child_path(key);
    if (m_document->duplicates.contains(path))
        return std::unexpected("duplicate key " + describe(path));
    auto it = m_value->find(key);
    if (it == m_value->end() || it->is_null())
        return nullptr;
    return &*it;
}

// After member returns nullptr, contains separates a null member from a missing key.
Result<const json*> JsonObject::required(std::string_view key) const {
    auto const* value = TRY(member(key));
    if (!value) {
        if (m_value->contains(key))
            return std::unexpected(describe(child_path(key)) + " must not be null");
        return std::unexpected("missing key " + describe(child_path(key)));
    }
    return value;
}

Result<std::optional<std::string>> JsonObject::optional_string(std::string_view key) const {
    auto const* value = TRY(member(key));
    if (!value)
        return std::optional<std::string>();
    if (!value->is_string())
        return std::unexpected(describe(child_path(key)) + " must be a string, not " + value->type_name());
    return std::optional(value->get<std::string>());
}

Result<std::string> JsonObject::string(std::string_view key) const {
    auto const* value = TRY(required(key));
    if (!value->is_string())
        return std::unexpected(describe(child_path(key)) + " must be a string, not " + value->type_name());
    return value->get<std::string>();
}

Result<std::optional<std::uint64_t>> JsonObject::optional_unsigned(
        std::string_view key, std::uint64_t max, std::string_view type) const {
    auto const* value = TRY(member(key));
    if (!value)
        return std::optional<std::uint64_t>();
    // The reader keeps unsigned integers apart from signed ones ("-0" included) and from
    // numbers with a fraction or exponent, and turns integers beyond 64 bits into floats,
    // so only the unsigned kind is a valid integer here.
    if (!value->is_number_unsigned() || value->get<std::uint64_t>() > max)
        return std::unexpected(describe(child_path(key)) + " must be an " + std::string(type) + " integer");
    return std::optional(value->get<std::uint64_t>());
}

Result<std::optional<std::uint32_t>> JsonObject::optional_u32(std::string_view key) const {
    auto value = TRY(optional_unsigned(key, std::numeric_limits<std::uint32_t>::max(), "unsigned 32-bit"));
    if (!value)
        return std::optional<std::uint32_t>();
    // The cast is exact because optional_unsigned has already bounded the value by the 32-bit
    // maximum.
    return std::optional(static_cast<std::uint32_t>(*value));
}

Result<std::optional<std::uint64_t>> JsonObject::optional_u64(std::string_view key) const {
    return optional_unsigned(key, std::numeric_limits<std::uint64_t>::max(), "unsigned 64-bit");
}

// required runs first, so absence or null gives its own message; once it passes, the value_or
// fallback is never taken.
Result<std::uint32_t> JsonObject::u32(std::string_view key) const {
    TRY(required(key));
    auto value = TRY(optional_u32(key));
    return value.value_or(0);
}

Result<std::uint64_t> JsonObject::u64(std::string_view key) const {
    TRY(required(key));
    auto value = TRY(optional_u64(key));
    return value.value_or(0);
}

// Does its own lookup because member folds null into absence. With NullAllowed::No, a null falls
// through to the type check and is reported as "must be a boolean, not null".
Result<std::optional<bool>> JsonObject::optional_bool(std::string_view key, NullAllowed null_allowed) const {
    auto path = child_path(key);
    if (m_document->duplicates.contains(path))
        return std::unexpected("duplicate key " + describe(path));
    auto it = m_value->find(key);
    if (it == m_value->end())
        return std::optional<bool>();
    if (it->is_null() && null_allowed == NullAllowed::Yes)
        return std::optional<bool>();
    if (!it->is_boolean())
        return std::unexpected(describe(path) + " must be a boolean, not " + it->type_name());
    return std::optional(it->get<bool>());
}

}
