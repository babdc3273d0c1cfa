/*
 * Unit tests of the settings that UpdateClient::build refuses and of placeholder expansion in
 * endpoint URLs; no request is made, so a null fetcher suffices.
 */
#include "updater.h"

#include <gtest/gtest.h>

namespace quorvel::updater {
namespace {

// A real public key (the one minisign prints as "RWSM1LcqE1wX..."), as a whole file in Base64.
constexpr char const* k_pubkey =
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNkIxNzVDMTMyQUI3RDQ4QwpSV1NNMUxjcUUx"
        "d1hheFFReTVMQmhhMjhmODdRVWltQ1NQZEh3cjhmbmhmWjRMSnA0bFBiVEh2ZAo=";

TEST(UpdateClient, BuildRefusesSettingsThatCannotWork) {
    struct Case {
        UpdaterSettings settings;
        char const* error;
    };
    // Errors are matched by prefix, because the key decoder's own message follows "updater public
    // key: ". Both an empty key and a Base64 string that is not a valid key file must fail.
    Case const cases[] = {
            {{{}, k_pubkey}, "the updater has no endpoint"},
            {{{"http://cdn.quorvel.app/update.json"}, k_pubkey},
                    "updater endpoint does not use HTTPS: http://cdn.quorvel.app/update.json"},
            {{{"https://cdn.quorvel.app/a.json", "file:///tmp/update.json"}, k_pubkey},
                    "updater endpoint does not use HTTPS: file:///tmp/update.json"},
            {{{"https://cdn.quorvel.app/update.json"}, ""}, "updater public key: "},
            {{{"https://cdn.quorvel.app/update.json"}, "bm90IGEga2V5"}, "updater public key: "},
    };
    for (auto const& test : cases) {
        // The endpoint loop stops at the first entry that is not HTTPS, so the third case reports
        // the file URL after the https entry before it passes.
        auto client = UpdateClient::build(test.settings, "1.58.0", nullptr, process_environment());
        ASSERT_FALSE(client.has_value()) << test.error;
        EXPECT_TRUE(client.error().starts_with(test.error)) << client.error();
    }
    // One HTTPS endpoint, a key that decodes and a version that parses are all build needs to
    // succeed.
    EXPECT_TRUE(UpdateClient::build(
            {{"https://cdn.quorvel.app/update.json"}, k_pubkey}, "1.58.0", nullptr, process_environment())
                        .has_value());
}

TEST(UpdateClient, EndpointPlaceholders) {
    // Every occurrence of a placeholder is replaced, as the doubled {{current_version}} shows.
    EXPECT_EQ(expand_endpoint("https://x/{{target}}/{{arch}}/{{current_version}}.json?v={{current_version}}", "1.58.0"),
            "https://x/linux/x86_64/1.58.0.json?v=1.58.0");
}

}
}
