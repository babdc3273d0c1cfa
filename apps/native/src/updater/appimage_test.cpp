/*
 * Exercises replace_executable on a scratch target holding "old program" at mode 0640. It covers a
 * checked success with the expected mode, failures of the check or the writer that must leave the
 * old file and no temporary file, a followed symbolic link, and refusal of a missing path and of a
 * directory.
 */
#include "appimage.h"
#include "files/file_descriptor.h"
#include "testing/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::updater {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;

// files::write_all reports failure as a nonzero errno value and success as zero; this turns that
// into a Result so it can serve as a ContentWriter.
Result<void> write_all(int fd, std::string_view text) {
    if (int error = files::write_all(fd, text.data(), text.size()))
        return std::unexpected(files::os_error_text(error));
    return {};
}

class AppImageFile : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test processes apart, and removing the directory first
        // clears anything a crashed run with the same id left behind.
        m_dir = fs::temp_directory_path() / ("quorvel-appimage-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_target = m_dir / "Quorvel.AppImage";
        std::ofstream(m_target) << "old program";
        // 0640 gives read to owner and group only, so the mode expected after replacement is 0750:
        // execute is added for owner and group, and others stay without access.
        fs::permissions(m_target, fs::perms(0640));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Everything in the directory apart from the target: a failed replacement must leave nothing.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (auto const& entry : fs::directory_iterator(m_dir)) {
            // The link made by the symbolic-link test is not a leftover either.
            if (entry.path().filename() != "Quorvel.AppImage" && entry.path().filename() != "link.AppImage")
                names.push_back(entry.path().filename().string());
        }
        return names;
    }

    static ContentWriter writes(std::string text) {
        return [text = std::move(text)](int fd) { return write_all(fd, text); };
    }

    fs::path m_dir;
    fs::path m_target;
};

TEST_F(AppImageFile, ReplacesWithCheckedExecutableContents) {
    std::string seen;
    // The check records its input so the test can prove it saw the complete new contents.
    auto result = replace_executable(m_target, writes("new program"), [&](std::span<std::uint8_t const> bytes) {
        seen.assign(bytes.begin(), bytes.end());
        return Result<void>{};
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(seen, "new program");
    EXPECT_EQ(read_file(m_target), "new program");
    struct stat info { };
    ASSERT_EQ(::stat(m_target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AppImageFile, FailureLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        char const* name;
        ContentWriter write;
        ContentCheck check;
        char const* error;
    };
    auto accept = [](std::span<std::uint8_t const>) { return Result<void>{}; };
    Case const cases[] = {
            {"check refuses", writes("evil program"),
                    [](std::span<std::uint8_t const>) -> Result<void> {
                        return std::unexpected(std::string("bad signature"));
                    },
                    "bad signature"},
            {"download fails half-way",
                    [](int fd) -> Result<void> {
                        // A partial temporary file exists when the writer fails, so the cleanup is
                        // really exercised.
                        TRY_VOID(write_all(fd, "half"));
                        return std::unexpected(std::string("connection reset"));
                    },
                    accept, "connection reset"},
    };
    for (auto const& test : cases) {
        auto result = replace_executable(m_target, test.write, test.check);
        ASSERT_FALSE(result.has_value()) << test.name;
        // Errors from the writer and the check are expected verbatim, with no prefix added.
        EXPECT_EQ(result.error(), test.error);
        EXPECT_EQ(read_file(m_target), "old program") << test.name;
        EXPECT_TRUE(leftovers().empty()) << test.name;
    }
}

TEST_F(AppImageFile, FollowsASymbolicLinkToTheRealFile) {
    auto link = m_dir / "link.AppImage";
    fs::create_symlink(m_target, link);
    auto result = replace_executable(link, writes("new program"), [](auto) { return Result<void>{}; });
    ASSERT_TRUE(result.has_value()) << result.error();
    // The link stays a link because the replacement is renamed over its resolved target, not over
    // the link.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(m_target), "new program");
}

TEST_F(AppImageFile, RefusesMissingTargetsAndDirectories) {
    auto accept = [](auto) { return Result<void>{}; };
    auto missing = replace_executable(m_dir / "nothing.AppImage", writes("x"), accept);
    ASSERT_FALSE(missing.has_value());
    // A missing path fails in canonical, so the message starts with the path as given; the
    // system's wording after it varies and is not compared.
    EXPECT_TRUE(missing.error().starts_with((m_dir / "nothing.AppImage").string() + ": ")) << missing.error();
    auto directory = replace_executable(m_dir, writes("x"), accept);
    ASSERT_FALSE(directory.has_value());
    // A directory resolves but fails the regular-file test, whose message names the canonical
    // path.
    EXPECT_EQ(directory.error(), fs::canonical(m_dir).string() + ": not a regular file");
}

}
}
