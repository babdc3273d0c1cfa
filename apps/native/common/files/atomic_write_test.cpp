/*
 * Runs replace_file and write_file_atomically against real files in a temporary directory,
 * checking the result's permissions, the no-overwrite mode, the bare operating-system message, and
 * that every failure keeps the old contents. Each test lists the directory afterwards, so a
 * leftover temporary file, unique or fixed-named, shows up as an extra entry.
 */
#include "files/atomic_write.h"

#include "files/file_descriptor.h"
#include "testing/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::files;
using quorvel::Result;
using quorvel::test_support::read_file;
using quorvel::test_support::TempDir;
using quorvel::test_support::write_file;

// Sorted because directory_iterator yields entries in no fixed order, which keeps comparisons
// against a literal vector stable.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Only the permission bits survive the 07777 mask, so a regular file created with 0644 compares
// equal to 0644 without its file-type bits.
mode_t mode_of(const fs::path& path) {
    struct stat info { };
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(AtomicWrite, ReplacesTheFileWithTheGivenPermissions) {
    TempDir temp;
    auto const file = temp.path() / "store.json";
    write_file(file, "old");
    ASSERT_TRUE(write_file_atomically(file, "new contents"));
    EXPECT_EQ(read_file(file), "new contents");
    EXPECT_EQ(mode_of(file), 0644u);
    EXPECT_EQ(entries(temp.path()), std::vector<std::string>{"store.json"});

    // Secrets are never readable by others, whatever the umask says.
    ASSERT_TRUE(write_file_atomically(file, "secret", {.mode = 0600}));
    EXPECT_EQ(mode_of(file), 0600u);
}

TEST(AtomicWrite, EveryErrorRemovesTheTemporaryFileAndKeepsTheOldOne) {
    struct Case {
        const char* name;
        ContentWriter write;
        ContentCheck check;
        TempName temp_name;
        std::string error;
    };
    auto writes = [](std::string text) -> ContentWriter {
        return [text](int fd) -> Result<void> {
            EXPECT_EQ(write_all(fd, text.data(), text.size()), 0);
            return {};
        };
    };
    // Four bytes are written before the failure, so the temporary file is not empty when it has to
    // be removed.
    auto fails_half_way = [](int fd) -> Result<void> {
        EXPECT_EQ(write_all(fd, "half", 4), 0);
        return std::unexpected(std::string("connection reset"));
    };
    // The check only runs on a fully written and flushed file, so this shows complete contents are
    // still discarded when the check rejects them.
    auto refuses = [](int) -> Result<void> { return std::unexpected(std::string("bad signature")); };
    Case const cases[] = {
            {"writer fails, unique name", fails_half_way, {}, TempName::Unique, "connection reset"},
            {"writer fails, fixed name", fails_half_way, {}, TempName::Fixed, "connection reset"},
            {"check refuses", writes("evil"), refuses, TempName::Unique, "bad signature"},
            {"check refuses, fixed name", writes("evil"), refuses, TempName::Fixed, "bad signature"},
    };
    for (auto const& c : cases) {
        TempDir temp;
        auto const file = temp.path() / "state.json";
        write_file(file, "old");
        // Only the temporary name varies; the mode stays 0644 and overwriting stays allowed.
        auto result = replace_file(file, c.write, c.check, {.temp_name = c.temp_name});
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
        EXPECT_EQ(read_file(file), "old") << c.name;
        // Any "state.json.tmp" or ".state.json.tmp-XXXXXX" left behind would add a second entry
        // and fail here.
        EXPECT_EQ(entries(temp.path()), std::vector<std::string>{"state.json"}) << c.name;
    }
}

TEST(AtomicWrite, AFailedRenameRemovesTheTemporaryFile) {
    TempDir temp;
    // A non-empty directory at the target cannot be replaced by a file.
    write_file(temp.path() / "target" / "inside", "x");
    // Both naming modes reach the rename and fail there; the fixed one uses "target.tmp", and
    // either must be unlinked afterwards.
    for (auto temp_name : {TempName::Unique, TempName::Fixed}) {
        auto result = write_file_atomically(temp.path() / "target", "new", {.temp_name = temp_name});
        ASSERT_FALSE(result);
        // rename(2) cannot put a file over a directory and fails with EISDIR, whose system text is
        // "Is a directory".
        EXPECT_EQ(result.error(), "Is a directory");
        EXPECT_EQ(entries(temp.path()), std::vector<std::string>{"target"});
    }
}

TEST(AtomicWrite, NoOverwriteLeavesAnExistingFileAlone) {
    TempDir temp;
    auto const key = temp.path() / "updater.key";
    // The first write succeeds because nothing exists yet; the second is refused by replace_file's
    // existence check before any temporary file is made.
    ASSERT_TRUE(write_file_atomically(key, "first", {.mode = 0600, .overwrite = Overwrite::No}));
    auto again = write_file_atomically(key, "second", {.mode = 0600, .overwrite = Overwrite::No});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "already exists; not overwriting it");
    EXPECT_EQ(read_file(key), "first");
    EXPECT_EQ(entries(temp.path()), std::vector<std::string>{"updater.key"});
}

TEST(AtomicWrite, AMissingDirectoryIsTheOperatingSystemsError) {
    TempDir temp;
    auto result = write_file_atomically(temp.path() / "no" / "file", "x");
    ASSERT_FALSE(result);
    // The error comes from creating the temporary file inside the missing directory, and the
    // message carries no path.
    EXPECT_EQ(result.error(), "No such file or directory");
}

}
