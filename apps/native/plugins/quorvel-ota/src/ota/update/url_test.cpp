/*
 * Table-driven tests of the two URL rules: each case passes one input through resolve_archive_url
 * or check_transport and compares the result, and every refused URL must also carry the exact
 * refusal text.
 */
#include "ota/update/url.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvel::ota;

TEST(ArchiveUrl, Resolution) {
    struct Case {
        const char* url;
        const char* update_url;
        const char* expected;
    };
    // Query and fragment are cut before the last slash is found, so the slash in "#frag/ment" is
    // ignored and "././" loses both prefixes; "latest.json" has no slash at all, so the base stays
    // whole and gives "latest.json/x.tar.gz".
    Case cases[] = {
            {"bundles/x.tar.gz", "https://cdn.example/quorvel-production-catalog/ota/production/latest.json",
                    "https://cdn.example/quorvel-production-catalog/ota/production/bundles/x.tar.gz"},
            {"././bundles/x.tar.gz", "https://cdn.example/ota/production/latest.json?v=2#top",
                    "https://cdn.example/ota/production/bundles/x.tar.gz"},
            {"x.tar.gz", "https://cdn.example/a/latest.json#frag/ment", "https://cdn.example/a/x.tar.gz"},
            {"https://other.example/x.tar.gz", "https://cdn.example/a/latest.json", "https://other.example/x.tar.gz"},
            {"http://localhost/x.tar.gz", "https://cdn.example/a/latest.json", "http://localhost/x.tar.gz"},
            {"x.tar.gz", "latest.json", "latest.json/x.tar.gz"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(resolve_archive_url(c.url, c.update_url), c.expected) << c.url << " next to " << c.update_url;
}

TEST(ArchiveUrl, TransportRule) {
    struct Case {
        const char* url;
        bool accepted;
    };
    Case cases[] = {
            {"https://cdn.quorvel.app/x.tar.gz", true},
            {"https://cdn.quorvel.app", true},
            {"https://cdn.quorvel.app:8443?x", true},
            {"https:///x.tar.gz", false},
            {"https://user@cdn.quorvel.app/x", false},
            {"HTTPS://cdn.quorvel.app/x", false},
            {"http://localhost/x", true},
            {"http://localhost:8080/x", true},
            {"http://127.0.0.1/x", true},
            {"http://127.0.0.1:9/x", true},
            {"http://user@127.0.0.1/x", false},
            {"http://example.com/x", false},
            {"http://localhost.example.com/x", false},
            {"http://127.0.0.2/x", false},
            {"http://[::1]/x", false},
            {"ftp://localhost/x", false},
            {"file:///etc/passwd", false},
            {"bundles/x.tar.gz", false},
    };
    for (auto const& c : cases) {
        auto result = check_transport(c.url);
        EXPECT_EQ(result.has_value(), c.accepted) << c.url;
        // The refusal text is checked for every refused case, so any change to the message fails
        // every refused case.
        if (!result) {
            EXPECT_EQ(result.error(), std::string("refusing URL ") + c.url + " (https only)");
        }
    }
}

}
