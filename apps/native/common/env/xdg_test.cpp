/*
 * Checks xdg_dir against a table of environments served through fixed_environment: absolute,
 * relative and empty XDG variables, a variable with no HOME, HOME alone, and a relative or absent
 * HOME.
 */
#include "env/xdg.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using quorvel::env::XdgDir;

TEST(Xdg, BaseDirectoriesFromTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> env;
        XdgDir dir;
        const char* expected; // nullptr: an error
    };
    // The cache case with no HOME still succeeds because an absolute XDG variable means HOME is
    // never read.
    Case const cases[] = {
            {{{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/a"}}, XdgDir::Data, "/xdg"},
            {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/a"}}, XdgDir::Data, "/home/a/.local/share"},
            {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/a"}}, XdgDir::Config, "/home/a/.config"},
            {{{"XDG_CACHE_HOME", "/c"}}, XdgDir::Cache, "/c"},
            {{{"HOME", "/home/a"}}, XdgDir::Cache, "/home/a/.cache"},
            {{{"HOME", "home/a"}}, XdgDir::Config, nullptr},
            {{}, XdgDir::Data, nullptr},
    };
    for (auto const& c : cases) {
        // The lookup captures the current case by reference, so it is only valid inside this
        // iteration.
        auto env = quorvel::env::fixed_environment([&](const std::string& name) -> std::optional<std::string> {
            auto found = c.env.find(name);
            return found == c.env.end() ? std::nullopt : std::optional(found->second);
        });
        auto dir = quorvel::env::xdg_dir(c.dir, env);
        // A null expected path means the case must fail, and the HOME message is the only error
        // xdg_dir produces.
        if (c.expected)
            EXPECT_EQ(dir.value(), c.expected);
        else
            EXPECT_EQ(dir.error(), "HOME is not set to an absolute path");
    }
}

}
