/*
 * Tests the state file format and its file handling against golden files in QUORVEL_OTA_TEST_DATA.
 * They cover byte-exact serialization, round trips, a table of parse rules, reads that never fail,
 * atomic writes under SIGKILL, and logging of failed writes. They also cover blacklist trimming
 * and the embedded marker fallback. Each test works in its own TempDir, and the kill test needs
 * POSIX fork, kill and waitpid.
 */
#include "ota/state/state.h"

#include "ota/log/log.h"
#include "ota/testing/fixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::ota;
using quorvel::LogLevel;
using quorvel::ota::testing::read_file;
using quorvel::ota::testing::TempDir;
using quorvel::ota::testing::write_file;

const fs::path k_data = QUORVEL_OTA_TEST_DATA;

// Sets every field: both slots, a pending bundle, a blacklist entry with quotes that need
// escaping, and the largest uint64 for lastCheck. This exercises escaping and the full number
// range.
State full_state() {
    State state;
    state.active = Slot{"1.59.0+build.7", "2026-03-01T10:00:00.000Z", false, 1};
    state.previous = Slot{"1.58.2", "2026-02-01T10:00:00.000Z", true, 0};
    state.pending = Pending::of(Slot{"1.60.0", "2026-04-01T10:00:00.000Z", false, 0});
    state.blacklist = {"1.57.0", "1.57.1-\"quoted\""};
    state.last_check = 18446744073709551615ull;
    state.last_issued_at = "2026-04-01T10:00:05.000Z";
    return state;
}

// Compares whole files byte for byte, so any change to spacing or member order needs new golden
// files.
TEST(StateFile, TextIsByteForByteTheGoldenFile) {
    EXPECT_EQ(serialize_state(full_state()), read_file(k_data / "state-full.json"));
    State embedded;
    embedded.pending = Pending::embedded();
    EXPECT_EQ(serialize_state(embedded), read_file(k_data / "state-embedded.json"));
    EXPECT_EQ(serialize_state(State{}),
            "{\n  \"active\": null,\n  \"previous\": null,\n  \"pending\": null,\n  \"blacklist\": [],\n  "
            "\"lastCheck\": 0,\n  \"lastIssuedAt\": null\n}");
}

// Parsing the golden text and serializing it again must give the same bytes, so no field is lost
// or reordered in between.
TEST(StateFile, ReadThenWriteRoundTrips) {
    for (auto name : {"state-full.json", "state-embedded.json"}) {
        auto text = read_file(k_data / name);
        auto state = parse_state(text);
        ASSERT_TRUE(state) << name;
        EXPECT_EQ(serialize_state(*state), text) << name;
    }
}

TEST(StateFile, ReadRules) {
    struct Case {
        const char* name;
        std::string text;
        // The cases show that parse_state rejects duplicate keys, negative numbers, out-of-range
        // numbers, trailing text and a non-object top level.
        std::optional<State> expected; // nullopt: the whole file counts as absent
    };
    State slot_defaults;
    slot_defaults.active = Slot{"1.0.0", "2026-01-01T00:00:00.000Z", false, 0};
    State ignored_unknown;
    ignored_unknown.last_check = 5;
    std::vector<Case> cases = {
            {"empty object", "{}", State{}},
            {"slot without confirmed and boots",
                    R"({"active":{"version":"1.0.0","createdAt":"2026-01-01T00:00:00.000Z"}})", slot_defaults},
            {"unknown keys ignored", R"({"lastCheck":5,"future":{"x":[1,2]}})", ignored_unknown},
            {"slot without createdAt", R"({"active":{"version":"1.0.0"}})", std::nullopt},
            {"unknown pending kind", R"({"pending":{"kind":"other"}})", std::nullopt},
            {"pending without kind", R"({"pending":{}})", std::nullopt},
            {"pending bundle without version", R"({"pending":{"kind":"bundle","createdAt":"x"}})", std::nullopt},
            {"duplicate key", R"({"lastCheck":1,"lastCheck":2})", std::nullopt},
            {"negative number", R"({"lastCheck":-1})", std::nullopt},
            {"boots over 32 bits", R"({"active":{"version":"1","createdAt":"x","boots":4294967296}})", std::nullopt},
            {"lastCheck over 64 bits", R"({"lastCheck":18446744073709551616})", std::nullopt},
            {"wrong type", R"({"blacklist":"1.0.0"})", std::nullopt},
            {"blacklist entry not a string", R"({"blacklist":[1]})", std::nullopt},
            {"not JSON", "{", std::nullopt},
            {"trailing text", "{} {}", std::nullopt},
            {"array", "[]", std::nullopt},
    };
    // The State is compared only when both sides have one; a mismatch in presence is already
    // reported by the check above.
    for (auto const& c : cases) {
        auto state = parse_state(c.text);
        EXPECT_EQ(state.has_value(), c.expected.has_value()) << c.name;
        if (state && c.expected) {
            EXPECT_EQ(*state, *c.expected) << c.name;
        }
    }
}

// A missing directory and a slot without createdAt both read as the default State.
TEST(StateFile, ReadNeverFails) {
    TempDir temp;
    EXPECT_EQ(read_state(temp.path() / "missing"), State{});
    write_file(temp.path() / "state.json", R"({"active":{"version":"1"}})");
    EXPECT_EQ(read_state(temp.path()), State{});
    // The broken file stays where it is until the next write replaces it.
    EXPECT_EQ(read_file(temp.path() / "state.json"), R"({"active":{"version":"1"}})");
}

// The state goes two directory levels deep and must also read back through the file on disk.
TEST(StateFile, WriteIsAtomicAndCreatesTheDirectory) {
    TempDir temp;
    auto const ota_dir = temp.path() / "data" / "ota";
    write_state(ota_dir, full_state());
    EXPECT_EQ(read_file(ota_dir / "state.json"), read_file(k_data / "state-full.json"));
    EXPECT_FALSE(fs::exists(ota_dir / "state.json.tmp"));
    EXPECT_EQ(read_state(ota_dir), full_state());

    // A stray temporary file from an interrupted write is simply overwritten.
    write_file(ota_dir / "state.json.tmp", "garbage");
    // The fixed temporary name lets this write replace the stray file instead of failing on it.
    write_state(ota_dir, State{});
    EXPECT_EQ(read_state(ota_dir), State{});
    EXPECT_FALSE(fs::exists(ota_dir / "state.json.tmp"));
}

// A writer killed at any point of a write leaves the old state or the new one, never a torn
// file; whatever it left at the temporary name is never read as the state.
TEST(StateFile, AKilledWriterLeavesTheOldOrTheNewState) {
    TempDir temp;
    auto const ota_dir = temp.path();
    auto const first = full_state();
    State second;
    // 32 entries of 60 characters make this text much longer than first's, so the two states
    // differ in size.
    second.blacklist.assign(32, std::string(60, 'b'));
    second.last_check = 42;
    ASSERT_TRUE(try_write_state(ota_dir, first));

    // Each round forks a child that writes first and second alternately, then kills it after 200 +
    // (round*379) % 4000 microseconds. Round 11, for example, waits 200 + 169 = 369.
    for (int round = 0; round < 60; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child loops until it is killed and never returns into the test body.
        if (child == 0) {
            for (unsigned i = 0;; ++i)
                (void)try_write_state(ota_dir, i % 2 == 0 ? second : first);
        }
        // Kill points spread over the write loop's phases (write, fsync, rename).
        ::usleep(static_cast<useconds_t>(200 + (round * 379) % 4000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Checks that the child ended by a signal rather than by exiting.
        ASSERT_TRUE(WIFSIGNALED(status));

        // The file must still parse and must equal one of the two states, and read_state must
        // agree with it.
        auto parsed = parse_state(read_file(ota_dir / "state.json"));
        ASSERT_TRUE(parsed.has_value()) << "round " << round << ": torn state file";
        EXPECT_TRUE(*parsed == first || *parsed == second) << "round " << round;
        EXPECT_EQ(read_state(ota_dir), *parsed);
    }

    // A complete-looking state left at the temporary name is not taken for the state, and the
    // next write replaces it.
    State stray;
    stray.last_check = 99;
    // The stray file holds valid state text, yet read_state reads only state.json.
    write_file(ota_dir / "state.json.tmp", serialize_state(stray));
    EXPECT_NE(read_state(ota_dir), stray);
    ASSERT_TRUE(try_write_state(ota_dir, first));
    EXPECT_EQ(read_state(ota_dir), first);
    EXPECT_FALSE(fs::exists(ota_dir / "state.json.tmp"));
}

// A failed write (here: the rename, with a directory in the way of the state file) removes
// its temporary file instead of leaving state.json.tmp behind.
TEST(StateFile, AFailedWriteRemovesTheTemporaryFile) {
    TempDir temp;
    // Turning state.json into a non-empty directory makes the final rename fail with the operating
    // system's "Is a directory".
    write_file(temp.path() / "state.json" / "occupied", "x");
    auto written = try_write_state(temp.path(), full_state());
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "Is a directory");
    EXPECT_FALSE(fs::exists(temp.path() / "state.json.tmp"));
}

TEST(StateFile, FailedWriteIsLoggedAndLeavesTheOldFile) {
    TempDir temp;
    write_state(temp.path(), full_state());
    // A directory in the way of the temporary file fails the write even for root.
    fs::create_directory(temp.path() / "state.json.tmp");
    // Captures only error-level lines; the sink is reset to nullptr right after the write.
    std::vector<std::string> lines;
    set_log_sink([&](LogLevel level, std::string_view, std::string_view message) {
        if (level == LogLevel::Error)
            lines.emplace_back(message);
    });
    write_state(temp.path(), State{});
    set_log_sink(nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"OTA: cannot write state: Is a directory"});
    // The failed write leaves the earlier full state in place.
    EXPECT_EQ(read_state(temp.path()), full_state());
}

TEST(StateFile, FailedWriteWhenTheDirectoryCannotExist) {
    TempDir temp;
    write_file(temp.path() / "file", "x");
    std::vector<std::string> lines;
    set_log_sink([&](LogLevel, std::string_view, std::string_view message) { lines.emplace_back(message); });
    // "file" is a regular file, so creating the directory below it fails, and exactly one line is
    // logged.
    write_state(temp.path() / "file" / "ota", State{});
    set_log_sink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "OTA: cannot write state: Not a directory");
}

TEST(Blacklist, KeepsTheNewest32) {
    State state;
    for (int i = 0; i < 32; ++i)
        blacklist_add(state, "v" + std::to_string(i));
    // Re-adding a known version while the list is full changes nothing; adding v32 then drops the
    // oldest, v0.
    blacklist_add(state, "v5");
    EXPECT_EQ(state.blacklist.size(), 32u);
    EXPECT_EQ(state.blacklist.front(), "v0");
    blacklist_add(state, "v32");
    EXPECT_EQ(state.blacklist.size(), 32u);
    EXPECT_EQ(state.blacklist.front(), "v1");
    EXPECT_EQ(state.blacklist.back(), "v32");
    EXPECT_TRUE(blacklist_contains(state, "v32"));
    EXPECT_FALSE(blacklist_contains(state, "v0"));
    // Lookups compare exact strings, so case matters.
    EXPECT_FALSE(blacklist_contains(state, "V32"));

    // A longer list read from disk is cut by any add, even of a known version.
    State long_list;
    for (int i = 0; i < 40; ++i)
        long_list.blacklist.push_back("v" + std::to_string(i));
    blacklist_add(long_list, "v39");
    EXPECT_EQ(long_list.blacklist.size(), 32u);
    EXPECT_EQ(long_list.blacklist.front(), "v8");
}

TEST(BundleMeta, EmbeddedMarker) {
    auto good = embedded_bundle_meta(
            std::string(R"({"bundleVersion":"1.58.0","createdAt":"2026-01-01T00:00:00.000Z","other":1})"), "1.58.0");
    EXPECT_EQ(good.bundle_version, "1.58.0");
    EXPECT_EQ(good.created_at, "2026-01-01T00:00:00.000Z");
    // The fallback cases are: no marker, invalid JSON, a missing createdAt, and a date-only
    // createdAt that the timestamp check rejects.
    for (auto const& broken : std::vector<std::optional<std::string>>{std::nullopt, std::string("{"),
                 std::string(R"({"bundleVersion":"x"})"),
                 std::string(R"({"bundleVersion":"x","createdAt":"2026-01-01"})")}) {
        auto fallback = embedded_bundle_meta(broken, "1.58.0");
        EXPECT_EQ(fallback.bundle_version, "1.58.0+embedded");
        EXPECT_EQ(fallback.created_at, "");
    }
}

}
