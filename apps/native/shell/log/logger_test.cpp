/*
 * Tests the UTC line format, the size-limited FileSink and the level filter of the installed
 * process-wide logger, using files in a temporary directory.
 */
#include "log/logger.h"

#include <gtest/gtest.h>

#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel::log;
using quorvel::test_support::read_file;
using quorvel::test_support::TempDir;

TEST(Logger, LineFormatIsUtc) {
    // 2026-03-04 05:06:07 UTC.
    auto time = std::chrono::system_clock::from_time_t(1772600767);
    EXPECT_EQ(format_line(time, "quorvel::ota", Level::Warn, "OTA: x"),
            "[2026-03-04][05:06:07][quorvel::ota][WARN] OTA: x\n");
    EXPECT_EQ(format_line(time, "webview", Level::Error, ""), "[2026-03-04][05:06:07][webview][ERROR] \n");
}

TEST(Logger, RotationKeepsOneFileWithinTheLimit) {
    TempDir dir;
    auto path = dir.path() / "logs" / "Quorvel.log";
    FileSink sink(path);
    ASSERT_TRUE(sink.open());
    // 39990 bytes fit into the empty file.
    ASSERT_TRUE(sink.write(std::string(39990, 'a')));

    // 39990 + 20 would pass 40000: the file starts over with the new line.
    std::string twenty(19, 'b');
    twenty += '\n';
    ASSERT_TRUE(sink.write(twenty));
    EXPECT_EQ(read_file(path), twenty);
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);

    // Exactly at the limit is allowed.
    ASSERT_TRUE(sink.write(std::string(39980, 'c')));
    EXPECT_EQ(fs::file_size(path), 40000u);
    // Any further byte passes the limit, so the file starts over holding only "d".
    ASSERT_TRUE(sink.write("d"));
    EXPECT_EQ(read_file(path), "d");

    // A single line longer than the limit still goes into an empty file.
    ASSERT_TRUE(sink.write(std::string(50000, 'e')));
    // The 50000 bytes already exceed the limit, so this next write restarts the file once more.
    ASSERT_TRUE(sink.write("f"));
    EXPECT_EQ(read_file(path), "f");
}

TEST(Logger, FollowsAFileRotatedByAnotherProcess) {
    TempDir dir;
    auto path = dir.path() / "Quorvel.log";
    FileSink sink(path);
    ASSERT_TRUE(sink.open());
    ASSERT_TRUE(sink.write("one\n"));
    // Deleting the name makes the next write find no file at the path and open a new one there.
    fs::remove(path);
    ASSERT_TRUE(sink.write("two\n"));
    EXPECT_EQ(read_file(path), "two\n");
}

TEST(Logger, DropsDebugRecordsAndEverythingBeforeInstall) {
    TempDir dir;
    auto path = dir.path() / "logs" / "Quorvel.log";
    // Logged before `install`, so this record must not reach the file.
    info("test", "before install");
    // The fields in order: max level Info, no stdout output, file at `path`.
    ASSERT_TRUE(install({Level::Info, false, path}));
    debug("test", "debug record");
    // Called through `write` directly, since logger.h has no helper for Trace.
    write(Level::Trace, "test", "trace record");
    info("test", "info record");
    error("test", "error record");
    // Each record is written while `write` holds the lock, so the file holds every accepted record
    // by the time it is read.
    auto text = read_file(path);
    EXPECT_EQ(text.find("before install"), std::string::npos);
    EXPECT_EQ(text.find("debug record"), std::string::npos);
    EXPECT_EQ(text.find("trace record"), std::string::npos);
    EXPECT_NE(text.find("[test][INFO] info record\n"), std::string::npos);
    EXPECT_NE(text.find("[test][ERROR] error record\n"), std::string::npos);
}

}
