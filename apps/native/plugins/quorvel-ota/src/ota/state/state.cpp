/*
 * Reads and writes the OTA state file and the embedded bundle marker. serialize_state builds the
 * text by hand with fixed member order and indentation, so the same State always gives the same
 * bytes. Parsing goes through parse_json and JsonObject, and each failed rule returns an error
 * through TRY; parse_state turns any such error into "no state". read_state and try_write_state
 * wrap these around the file on disk: reads are capped in size and fall back to the default State,
 * and writes create the directory and then replace the file atomically. The blacklist helpers skip
 * duplicates on add and trim the list to the newest k_max_blacklist entries.
 */
#include "ota/state/state.h"

#include "ota/formats/value_syntax.h"
#include "ota/log/log.h"
#include "json/strict_json.h"

#include "files/atomic_write.h"
#include "files/read_file.h"

#include <system_error>

namespace quorvel::ota {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// dump(-1) gives the compact quoted and escaped form, so 1.57.1-"quoted" becomes
// "1.57.1-\"quoted\"". With ensure_ascii false, non-ASCII UTF-8 is written as it is.
std::string json_string(std::string_view text) {
    // Replacement instead of an exception keeps a write possible whatever a string holds.
    return json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Writes the four members in a fixed order, with no comma after the last so the caller can close
// the object. Both slot_text and pending_text use it, so a pending bundle carries the same members
// after its kind.
void append_slot_members(std::string& out, const Slot& slot, std::string_view indent) {
    out += std::string(indent) + "\"version\": " + json_string(slot.version) + ",\n";
    out += std::string(indent) + "\"createdAt\": " + json_string(slot.created_at) + ",\n";
    out += std::string(indent) + "\"confirmed\": " + (slot.confirmed ? "true" : "false") + ",\n";
    out += std::string(indent) + "\"boots\": " + std::to_string(slot.boots) + "\n";
}

// Nested members are indented four spaces and the closing brace two, matching the two-space top
// level of serialize_state.
std::string slot_text(const std::optional<Slot>& slot) {
    if (!slot)
        return "null";
    std::string out = "{\n";
    append_slot_members(out, *slot, "    ");
    return out + "  }";
}

std::string pending_text(const std::optional<Pending>& pending) {
    if (!pending)
        return "null";
    // An embedded pending writes only its kind and drops its slot, so reading it back gives
    // Pending::embedded() with a default slot.
    if (pending->kind == Pending::Kind::Embedded)
        return "{\n    \"kind\": \"embedded\"\n  }";
    std::string out = "{\n    \"kind\": \"bundle\",\n";
    append_slot_members(out, pending->bundle, "    ");
    return out + "  }";
}

// version and createdAt are required. confirmed and boots default to false and 0 when absent, and
// a boots value that does not fit in 32 bits fails the read.
Result<Slot> read_slot(const JsonObject& object) {
    Slot slot;
    slot.version = TRY(object.string("version"));
    slot.created_at = TRY(object.string("createdAt"));
    slot.confirmed = TRY(object.optional_bool("confirmed")).value_or(false);
    slot.boots = TRY(object.optional_u32("boots")).value_or(0);
    return slot;
}

Result<std::optional<Slot>> read_optional_slot(const JsonObject& top, std::string_view key) {
    auto const* value = TRY(top.member(key));
    if (!value)
        return std::optional<Slot>();
    auto object = TRY(JsonObject::open(top.document(), *value, top.child_path(key)));
    return std::optional(TRY(read_slot(object)));
}

// Unknown top-level keys are never looked at, so they are ignored. The first failing member
// returns at once, which discards the whole document.
Result<State> read_state_document(std::string_view text) {
    auto document = TRY(parse_json(text));
    auto top = TRY(JsonObject::open(document, document.root, ""));
    State state;
    state.active = TRY(read_optional_slot(top, "active"));
    state.previous = TRY(read_optional_slot(top, "previous"));
    // A pending bundle's slot members sit beside "kind" in the same object, so read_slot reads
    // them from the pending object itself.
    if (auto const* pending = TRY(top.member("pending"))) {
        auto object = TRY(JsonObject::open(document, *pending, "pending"));
        auto kind = TRY(object.string("kind"));
        if (kind == "bundle")
            state.pending = Pending::of(TRY(read_slot(object)));
        else if (kind == "embedded")
            state.pending = Pending::embedded();
        else
            return std::unexpected("unknown pending kind " + quote_value(kind));
    }
    // Entries keep their file order, and duplicates are not removed on read.
    if (auto const* blacklist = TRY(top.member("blacklist"))) {
        if (!blacklist->is_array())
            return std::unexpected(std::string("blacklist must be an array"));
        for (auto const& entry : *blacklist) {
            if (!entry.is_string())
                return std::unexpected(std::string("blacklist entries must be strings"));
            state.blacklist.push_back(entry.get<std::string>());
        }
    }
    // An absent lastCheck reads as 0 and an absent lastIssuedAt as an empty optional.
    state.last_check = TRY(top.optional_u64("lastCheck")).value_or(0);
    state.last_issued_at = TRY(top.optional_string("lastIssuedAt"));
    return state;
}

}

// Both strings are required, and any other members are ignored.
Result<BundleMeta> parse_bundle_meta(std::string_view bytes) {
    auto document = TRY(parse_json(bytes));
    auto object = TRY(JsonObject::open(document, document.root, ""));
    BundleMeta meta;
    meta.bundle_version = TRY(object.string("bundleVersion"));
    meta.created_at = TRY(object.string("createdAt"));
    return meta;
}

// The marker is used only if it parses and its created_at passes check_timestamp. Otherwise app
// version 1.58.0 gives "1.58.0+embedded" with an empty createdAt.
BundleMeta embedded_bundle_meta(const std::optional<std::string>& marker_bytes, std::string_view app_version) {
    if (marker_bytes) {
        auto meta = parse_bundle_meta(*marker_bytes);
        if (meta && check_timestamp(meta->created_at))
            return *meta;
    }
    return BundleMeta{std::string(app_version) + "+embedded", std::string()};
}

std::string serialize_state(const State& state) {
    std::string out = "{\n";
    out += "  \"active\": " + slot_text(state.active) + ",\n";
    out += "  \"previous\": " + slot_text(state.previous) + ",\n";
    out += "  \"pending\": " + pending_text(state.pending) + ",\n";
    out += "  \"blacklist\": ";
    // An empty blacklist is written inline as []. Otherwise each entry gets its own line and every
    // entry but the last is followed by a comma.
    if (state.blacklist.empty()) {
        out += "[]";
    } else {
        out += "[\n";
        for (std::size_t i = 0; i < state.blacklist.size(); ++i) {
            out += "    " + json_string(state.blacklist[i]);
            out += i + 1 < state.blacklist.size() ? ",\n" : "\n";
        }
        out += "  ]";
    }
    out += ",\n";
    // to_string writes the full 64-bit range, for example 18446744073709551615.
    out += "  \"lastCheck\": " + std::to_string(state.last_check) + ",\n";
    out += "  \"lastIssuedAt\": " + (state.last_issued_at ? json_string(*state.last_issued_at) : std::string("null")) +
            "\n";
    out += "}";
    return out;
}

// The error text from read_state_document is dropped, so callers only learn that the text was
// rejected.
std::optional<State> parse_state(std::string_view text) {
    auto state = read_state_document(text);
    if (!state)
        return std::nullopt;
    return std::move(*state);
}

// A broken file is not removed here; it stays on disk until the next write replaces it.
State read_state(const fs::path& ota_dir) {
    auto bytes = files::read_file(ota_dir / k_state_file_name, k_max_state_bytes);
    if (!bytes)
        return State{};
    return parse_state(*bytes).value_or(State{});
}

Result<void> try_write_state(const fs::path& ota_dir, const State& state) {
    std::error_code error;
    // Creates any missing parents, such as data/ota. A path part that is a regular file makes this
    // fail with the operating system's message.
    fs::create_directories(ota_dir, error);
    if (error)
        return std::unexpected(error.message());

    // The fixed temporary name is the one the start decision knows and leaves alone; the
    // state has a single writer, so two writes never race for it.
    return files::write_file_atomically(ota_dir / k_state_file_name, serialize_state(state),
            files::WriteOptions{.mode = 0644, .overwrite = files::Overwrite::Yes, .temp_name = files::TempName::Fixed});
}

// Only the file write can fail here. The State passed in is const and is left unchanged.
void write_state(const fs::path& ota_dir, const State& state) {
    if (auto written = try_write_state(ota_dir, state); !written)
        log(LogLevel::Error, "quorvel_ota::state", "OTA: cannot write state: " + written.error());
}

// With the limit at 2, an unconfirmed slot at 0 or 1 boots returns false and at 2 returns true. A
// confirmed slot always returns false.
bool out_of_unconfirmed_starts(const Slot& slot) {
    return !slot.confirmed && slot.boots >= k_max_unconfirmed_starts;
}

bool blacklist_contains(const State& state, std::string_view version) {
    for (auto const& entry : state.blacklist) {
        if (entry == version)
            return true;
    }
    return false;
}

// Trimming runs on every call, even when the version is already listed. So a 40-entry list read
// from disk is cut to its newest 32, from v8 to v39.
void blacklist_add(State& state, std::string_view version) {
    if (!blacklist_contains(state, version))
        state.blacklist.emplace_back(version);
    if (state.blacklist.size() > k_max_blacklist)
        state.blacklist.erase(
                state.blacklist.begin(), state.blacklist.end() - static_cast<std::ptrdiff_t>(k_max_blacklist));
}

}
