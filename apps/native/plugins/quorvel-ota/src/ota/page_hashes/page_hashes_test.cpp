/*
 * Checks hash_source against a fixed expected source. It then runs page_hashes over a table of
 * pages, each named for the rule it exercises: tag and text case, line-break and NUL
 * normalisation, invalid UTF-8, blank and external scripts, quoted attributes, tag-name
 * boundaries, duplicates, and the ways malformed markup ends the scan early.
 */
#include "ota/page_hashes/page_hashes.h"

#include <gtest/gtest.h>

namespace {

using quorvel::ota::hash_source;
using quorvel::ota::page_hashes;

const std::string k_abc = "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='";

TEST(PageHashes, HashSourceOfAbcIsTheBrowsersValue) {
    EXPECT_EQ(hash_source("abc"), k_abc);
    // The 53 characters are "'sha256-", 44 Base64 characters and the closing apostrophe.
    EXPECT_EQ(hash_source("abc").size(), 53u);
}

TEST(PageHashes, ScanRules) {
    struct Case {
        const char* name;
        std::string page;
        std::vector<std::string> expected;
    };
    // The expected source for the line-break case, since CR LF and a lone CR both turn into LF.
    auto const lf = hash_source("a\nb\nc");
    // The NUL case passes its length, 20, because a plain C string would stop at the embedded NUL.
    // Its expected text splits the literal so that "b" is not read as part of the hex escape.
    std::vector<Case> cases = {
            {"plain script", "<p><script>abc</script>", {k_abc}},
            {"upper-case tag keeps its text's case", "<SCRIPT type=module>abc</SCRIPT>", {k_abc}},
            {"upper-case text is hashed as written", "<script>ABC</script>", {hash_source("ABC")}},
            {"CR LF and lone CR become LF", "<script>a\r\nb\rc</script>", {lf}},
            {"NUL becomes U+FFFD", std::string("<script>a\0b</script>", 20),
                    {hash_source("a\xEF\xBF\xBD"
                                 "b")}},
            {"invalid UTF-8 is hashed as replacement", "<script>a\xFF\xC3</script>",
                    {hash_source("a\xEF\xBF\xBD\xEF\xBF\xBD")}},
            {"leading and trailing white space stays", "<script>\n abc \n</script>", {hash_source("\n abc \n")}},
            {"white-space-only content adds nothing", "<script> \t\r\n\f</script>", {}},
            {"external script with empty content adds nothing", "<script src=\"/a.js\"></script>", {}},
            {"external script with content is hashed", "<script src=\"/a.js\">abc</script>", {k_abc}},
            {"quoted > does not end the start tag", "<script data-x=\"a>b\" y='c>d'>abc</script>", {k_abc}},
            {"scripts and script-x are no script tags",
                    "<scripts>x</scripts><script-x>y</script-x><script>abc</script>", {k_abc}},
            {"two identical scripts are listed twice", "<script>abc</script><script>abc</script>", {k_abc, k_abc}},
            {"no closing tag ends the scan, earlier hashes stay", "<script>abc</script><script>def", {k_abc}},
            {"unterminated start tag ends the scan", "<script>abc</script><script data-x=\"oops>def</script>", {k_abc}},
            {"<script at the very end", "<script>abc</script><script", {k_abc}},
            {"self-closing slash is a tag end", "<script/>abc</script>", {k_abc}},
            {"style and handlers get nothing", "<style>p{}</style><p onclick=\"x()\">", {}},
            {"page without scripts", "<html><body>hi</body></html>", {}},
    };
    // Each case's name is streamed into any failure, so a mismatch names the rule it broke.
    for (auto const& c : cases)
        EXPECT_EQ(page_hashes(c.page), c.expected) << c.name;
}

}
