#pragma once

#include "try.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::ota {

inline constexpr std::string_view k_state_file_name = "state.json";
inline constexpr std::string_view k_state_temp_file_name = "state.json.tmp";
inline constexpr std::size_t k_max_blacklist = 32;
// The state file holds a few short records; a larger file is not ours and reads as absent.
inline constexpr std::size_t k_max_state_bytes = 1 << 20;
// An unconfirmed bundle is served this many starts; the start after that rolls it back.
inline constexpr std::uint32_t k_max_unconfirmed_starts = 2;

// One installed bundle as the state sees it.
struct Slot {
    std::string version;
    std::string created_at;
    bool confirmed = false;
    // Starts served by this bundle while unconfirmed; reset to 0 on confirmation.
    std::uint32_t boots = 0;

    bool operator==(const Slot&) const = default;
};

// What the next start decision promotes: an installed bundle, or a return to the embedded one.
struct Pending {
    enum class Kind { Bundle, Embedded };
    Kind kind = Kind::Embedded;
    Slot bundle; // meaningful for Kind::Bundle only

    static Pending embedded() { return Pending{}; }
    static Pending of(Slot slot) { return Pending{Kind::Bundle, std::move(slot)}; }
    bool operator==(const Pending&) const = default;
};

struct State {
    std::optional<Slot> active;
    std::optional<Slot> previous;
    std::optional<Pending> pending;
    // Versions that failed on this device, oldest first.
    std::vector<std::string> blacklist;
    std::uint64_t last_check = 0;
    std::optional<std::string> last_issued_at;

    bool operator==(const State&) const = default;
};

// The embedded bundle marker quorvel-bundle.json.
struct BundleMeta {
    std::string bundle_version;
    std::string created_at;
};

[[nodiscard]] Result<BundleMeta> parse_bundle_meta(std::string_view bytes);
// The embedded version and createdAt the OTA context starts with: the marker's, or the
// application version + "+embedded" and an empty createdAt (older than any real bundle)
// when the marker is missing, broken or carries a createdAt that is no timestamp.
BundleMeta embedded_bundle_meta(const std::optional<std::string>& marker_bytes, std::string_view app_version);

// The state file's exact text.
std::string serialize_state(const State& state);
// Any broken rule makes the whole text count as absent.
std::optional<State> parse_state(std::string_view text);

// Never fails: a missing, unreadable or broken file is the default State.
State read_state(const std::filesystem::path& ota_dir);
// Atomic write through state.json.tmp (flushed to disk, the temporary file removed on
// failure). The message is the operating system's text.
[[nodiscard]] Result<void> try_write_state(const std::filesystem::path& ota_dir, const State& state);
// Logs "OTA: cannot write state: {}" at error level on failure and carries on.
void write_state(const std::filesystem::path& ota_dir, const State& state);

// True when an unconfirmed bundle has used up its starts and the next start rolls it back.
bool out_of_unconfirmed_starts(const Slot& slot);

bool blacklist_contains(const State& state, std::string_view version);
// Appends a new version and keeps the newest 32 entries.
void blacklist_add(State& state, std::string_view version);

}
