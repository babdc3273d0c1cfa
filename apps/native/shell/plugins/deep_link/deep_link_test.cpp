/*
 * Unit tests for the deep-link helpers: choosing URL arguments by scheme, reading the desktop
 * schemes from plugin settings, and how scheme registration fails while its desktop entry is still
 * written.
 */
#include "plugins/deep_link/deep_link.h"

#include <gtest/gtest.h>

#include "testing/files.h"

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::shell;

TEST(DeepLink, KeepsOnlyUrlsOfTheConfiguredSchemes) {
    std::vector<std::string> const arguments{
            "quorvel://cards/42",
            "--flag",
            "https://quorvel.app",
            "QUORVEL:board",
            "quorvelx://no",
            ":empty",
            "quorvel:",
            "/tmp/file",
    };
    EXPECT_EQ(deep_link::urls_from_arguments(arguments, {"quorvel"}),
            (std::vector<std::string>{"quorvel://cards/42", "QUORVEL:board", "quorvel:"}));
    EXPECT_TRUE(deep_link::urls_from_arguments(arguments, {}).empty());
}

TEST(DeepLink, DesktopSchemesFromTheSettings) {
    auto settings =
            Json::parse(R"({"desktop":{"schemes":["quorvel"]},"mobile":[{"appLink":false,"scheme":["quorvel"]}]})");
    // Only the "desktop" object is read and the "mobile" list is ignored; null settings, or a
    // "schemes" value that is not an array, give no schemes.
    EXPECT_EQ(deep_link::desktop_schemes(settings), std::vector<std::string>{"quorvel"});
    EXPECT_TRUE(deep_link::desktop_schemes(Json()).empty());
    EXPECT_TRUE(deep_link::desktop_schemes(Json::parse(R"({"desktop":{"schemes":"quorvel"}})")).empty());
}

using quorvel::test_support::read_file;
using quorvel::test_support::TempDir;

// Runs with PATH pointing at an empty directory, so that neither desktop tool can start.
TEST(DeepLink, RegistrationFailures) {
    TempDir dir;
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::create_directories(dir.path() / "empty-bin");
    ::setenv("PATH", (dir.path() / "empty-bin").c_str(), 1);
    deep_link::Registration registration{
            dir.path() / "applications", "/opt/Quorvel 1/quorvel", "dev.tallowin.quorvel", "Quorvel", "quorvel"};
    auto missing_tool = deep_link::register_scheme(registration);
    ::setenv("PATH", saved_path.c_str(), 1);
    ASSERT_FALSE(missing_tool);
    EXPECT_TRUE(missing_tool.error().starts_with("update-desktop-database: ")) << missing_tool.error();

    // The entry was written before the tool was looked for; its Exec line is quoted.
    auto const entry = read_file(dir.path() / "applications" / "dev.tallowin.quorvel-handler.desktop");
    // The executable path contains a space, so it must be quoted for the Exec line to split
    // correctly; %u is the desktop-entry field code for a single URL.
    EXPECT_NE(entry.find("Exec=\"/opt/Quorvel 1/quorvel\" %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/quorvel;\n"), std::string::npos);

    // An applications "directory" that is a file cannot hold the entry.
    std::ofstream(dir.path() / "blocked") << "";
    registration.applications_dir = dir.path() / "blocked";
    EXPECT_FALSE(deep_link::register_scheme(registration));
}

}
