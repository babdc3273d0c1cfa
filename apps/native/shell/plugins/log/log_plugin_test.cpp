/*
 * Table test for mapping page levels, given as integers 1 to 5 or as names, and for the target
 * falling back to "webview".
 */
#include "plugins/log/log_plugin.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvel::shell;
using quorvel::log::Level;

TEST(LogPlugin, PageLevelsAndTargets) {
    struct Case {
        Json level;
        std::optional<Level> expected;
    };
    Case const cases[] = {
            {1, Level::Trace},
            {2, Level::Debug},
            {3, Level::Info},
            {4, Level::Warn},
            {5, Level::Error},
            {"warn", Level::Warn},
            {0, std::nullopt},
            {6, std::nullopt},
            {2.5, std::nullopt},
            {Json(), std::nullopt},
    };
    // A case with no expected level must fail to parse; a failed parse becomes nullopt, so both
    // outcomes compare in one EXPECT.
    for (auto const& c : cases) {
        auto level = log_plugin::page_level(c.level);
        EXPECT_EQ(level ? std::optional(*level) : std::nullopt, c.expected) << c.level;
    }
    EXPECT_EQ(log_plugin::page_target(Json{{"location", "webview"}}), "webview");
    EXPECT_EQ(log_plugin::page_target(Json{{"location", "app/boot"}}), "app/boot");
    // An empty or null location falls back just like a missing one.
    EXPECT_EQ(log_plugin::page_target(Json{{"location", ""}}), "webview");
    EXPECT_EQ(log_plugin::page_target(Json{{"location", nullptr}}), "webview");
}

}
