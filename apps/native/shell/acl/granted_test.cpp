/*
 * Checks glob matching, bridge name parsing and each refusal stage of GrantedSet against fixed
 * cases: wrong origin, wrong window, ungranted command, and a limited argument that is missing,
 * not a string or outside its patterns.
 */
#include "acl/granted.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvel::shell;

TEST(Glob, MatchesLikeTheScopePatterns) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // The cases cover a case-sensitive scheme, an empty text under "*", backtracking over two
    // stars and an empty pattern that matches nothing.
    Case const cases[] = {
            {"https://*", "https://quorvel.app/x", true},
            {"https://*", "https://", true},
            {"https://*", "http://quorvel.app", false},
            {"https://*", "HTTPS://quorvel.app", false},
            {"mailto:*", "mailto:a@b.c", true},
            {"tel:*", "file:///etc/passwd", false},
            {"a*b*c", "aXXbYYc", true},
            {"a*b*c", "aXXbYY", false},
            {"*", "", true},
            {"", "x", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
}

TEST(BridgeName, SplitsPluginAndCommand) {
    auto parsed = parse_bridge_name("plugin:deep-link|get_current");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->plugin, "deep-link");
    EXPECT_EQ(parsed->command, "get_current");
    // Each bad name fails a different check in the parser: no prefix, empty plugin, empty command,
    // no bar, a second bar.
    for (auto bad : {"deep-link|get_current", "plugin:|x", "plugin:x|", "plugin:x", "plugin:a|b|c"})
        EXPECT_FALSE(parse_bridge_name(bad)) << bad;
}

TEST(GrantedSet, RefusesOtherOriginsWindowsCommandsAndScopes) {
    GrantedSet set("main");
    set.allow("opener", {"open_url"});
    set.allow("app", {"name"});
    // Only open_url is limited; app|name stays open to any arguments.
    set.limit_argument("opener", "open_url", "url", {"https://*", "tel:*"});
    Caller const page{true, "main"};
    nlohmann::ordered_json const none = nlohmann::ordered_json::object();

    EXPECT_TRUE(set.check(page, "plugin:app|name", none));
    // The same granted command is refused for a page of another origin, then for another window.
    EXPECT_FALSE(set.check({false, "main"}, "plugin:app|name", none));
    EXPECT_FALSE(set.check({true, "other"}, "plugin:app|name", none));
    EXPECT_EQ(set.check(page, "plugin:dialog|message", none).error(), "command plugin:dialog|message not allowed");

    // Matches the second pattern, so any listed pattern is enough.
    EXPECT_TRUE(set.check(page, "plugin:opener|open_url", {{"url", "tel:+491234"}}));
    EXPECT_TRUE(set.check(page, "plugin:opener|open_url", {{"url", "https://quorvel.app"}}));
    EXPECT_EQ(set.check(page, "plugin:opener|open_url", {{"url", "file:///etc/passwd"}}).error(),
            "command plugin:opener|open_url not allowed for url file:///etc/passwd");
    // Without a url, and with a numeric url, the call is refused because the limited argument must
    // be a string.
    EXPECT_FALSE(set.check(page, "plugin:opener|open_url", none));
    EXPECT_FALSE(set.check(page, "plugin:opener|open_url", {{"url", 42}}));
}

}
