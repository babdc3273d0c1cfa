/*
 * Checks read_file's size limit and its error texts on real files, a directory and /dev/zero,
 * which never reaches end of file.
 */
#include "files/read_file.h"

#include "testing/files.h"

#include <gtest/gtest.h>

namespace {

using quorvel::files::read_file;
using quorvel::test_support::TempDir;
using quorvel::test_support::write_file;

TEST(ReadFile, ReadsWholeFilesUpToTheLimit) {
    TempDir temp;
    write_file(temp.path() / "ten", "0123456789");
    EXPECT_EQ(read_file(temp.path() / "ten", 10).value(), "0123456789");
    // A limit one byte under the size already fails, since the running total is compared to the
    // limit before appending.
    EXPECT_EQ(read_file(temp.path() / "ten", 9).error(), "larger than 9 bytes");
    EXPECT_EQ(read_file(temp.path() / "missing", 10).error(), "No such file or directory");
    EXPECT_EQ(read_file(temp.path(), 10).error(), "Is a directory");
}

TEST(ReadFile, StopsAnEndlessFileAtTheLimit) {
    EXPECT_EQ(read_file("/dev/zero", 100000).error(), "larger than 100000 bytes");
}

}
