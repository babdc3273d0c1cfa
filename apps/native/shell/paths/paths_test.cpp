/*
 * Drives `log_dir` with an injected environment map. It checks that XDG_DATA_HOME is used only
 * when it is absolute and non-empty, that HOME/.local/share is the fallback, and that
 * `app_data_dir` fails when neither variable is set.
 */
#include "paths/paths.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

TEST(Paths, DataDirectoryFromTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* log_dir;
    };
    Case const cases[] = {
            {{{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/a"}}, "/xdg/dev.tallowin.quorvel/logs"},
            {{{"XDG_DATA_HOME", "relative/dir"}, {"HOME", "/home/a"}},
                    "/home/a/.local/share/dev.tallowin.quorvel/logs"},
            {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/a"}}, "/home/a/.local/share/dev.tallowin.quorvel/logs"},
            {{{"HOME", "/home/a"}}, "/home/a/.local/share/dev.tallowin.quorvel/logs"},
    };
    for (auto const& c : cases) {
        // This lambda is the environment reader for one case: it answers from the case's map, and
        // gives nullopt for names the map lacks.
        auto env = [&](const char* name) -> std::optional<std::string> {
            auto found = c.env.find(name);
            return found == c.env.end() ? std::nullopt : std::optional(found->second);
        };
        EXPECT_EQ(quorvel::paths::log_dir("dev.tallowin.quorvel", env).value(), c.log_dir);
    }
    EXPECT_FALSE(quorvel::paths::app_data_dir(
            "dev.tallowin.quorvel", [](const char*) -> std::optional<std::string> { return std::nullopt; }));
}

}
