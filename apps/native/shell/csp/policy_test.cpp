/*
 * Checks that `header_value` appends page hash sources only to `script-src`, in the order they are
 * given, and skips one already present. It also checks that the header comes out unchanged when no
 * extras are passed.
 */
#include "csp/policy.h"

#include <gtest/gtest.h>

namespace {

using quorvel::shell::ContentSecurityPolicy;

ContentSecurityPolicy small_policy() {
    ContentSecurityPolicy policy;
    policy.add("default-src", {"'self'"});
    policy.add("script-src", {"'self'", "'wasm-unsafe-eval'"});
    policy.add("style-src", {"'self'", "'unsafe-inline'"});
    return policy;
}

TEST(ContentSecurityPolicy, AddsPageSourcesToScriptSrcOnly) {
    // `'self'` is already in `script-src`, so only the two hash sources are appended after the
    // configured ones.
    std::vector<std::string> sources{"'sha256-a'", "'sha256-b'", "'self'"};
    EXPECT_EQ(small_policy().header_value(sources),
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-a' 'sha256-b'; style-src 'self' "
            "'unsafe-inline'");
    EXPECT_EQ(small_policy().header_value(),
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'");
}

}
