/*
 * Checks Ed25519 signing and verification against a published vector, then exercises each failure
 * message verify_signature can return. The seed and public key come from the test fixtures.
 */
#include "ota/formats/signature.h"

#include "ota/formats/digest.h"
#include "ota/testing/fixtures.h"
#include "text/base64.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvel::ota;
using quorvel::ota::testing::k_test_secret_seed;
using quorvel::ota::testing::test_public_key;

std::string b64(std::string_view bytes) {
    return quorvel::text::base64_encode(bytes);
}

// Reads two hexadecimal characters at a time, each pair becoming one byte.
std::string from_hex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// RFC 8032, section 7.1, test 2: the signer and verifier agree with the standard, not
// only with each other.
TEST(Signature, MatchesTheRfc8032Vector) {
    auto const seed = b64(from_hex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb"));
    auto const public_key = b64(from_hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"));
    auto const expected = b64(from_hex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                                       "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"));
    auto const message = from_hex("72");
    EXPECT_EQ(*public_key_of(seed), public_key);
    // Ed25519 signatures are deterministic, so the produced text must equal the expected one
    // exactly, not merely verify.
    EXPECT_EQ(*sign_message(message, seed), expected);
    EXPECT_TRUE(verify_signature(message, expected, public_key));
}

// Each case changes one input of a good signature: text forms that strict decoding refuses,
// decoded lengths other than 64, altered message bytes, and keys that cannot verify it.
TEST(Signature, Failures) {
    auto const message = std::string(R"({"schema":1,"channel":"production"})");
    auto const good = *sign_message(message, k_test_secret_seed);
    auto const key = test_public_key();
    struct Case {
        const char* name;
        std::string message;
        std::string signature;
        std::string key;
        std::string expected; // empty: verifies
    };
    // A 64-byte signature is 88 characters, ending in two data characters and ==. The last data
    // character carries four unused bits, and swapping it for B (value 1) sets one of them, which
    // strict decoding refuses. An empty signature decodes to zero bytes, so it fails on length,
    // not as bad Base64.
    std::vector<Case> cases = {
            {"good", message, good, key, ""},
            {"trailing line break and spaces", message, "  " + good + "\r\n", key, ""},
            {"padding removed", message, good.substr(0, good.size() - 2), key, "signature is not base64"},
            {"white space inside", message, good.substr(0, 10) + " " + good.substr(10), key, "signature is not base64"},
            {"url-safe alphabet", message, "-_" + good.substr(2), key, "signature is not base64"},
            {"non-canonical trailing bits", message, good.substr(0, good.size() - 3) + "B==", key,
                    "signature is not base64"},
            {"empty", message, "", key, "signature has the wrong length"},
            {"63 bytes", message, b64(std::string(63, 'x')), key, "signature has the wrong length"},
            {"65 bytes", message, b64(std::string(65, 'x')), key, "signature has the wrong length"},
            {"one space changed in the message", R"({"schema":1, "channel":"production"})", good, key,
                    "signature does not match a trusted key"},
            {"same pointer, other key order", R"({"channel":"production","schema":1})", good, key,
                    "signature does not match a trusted key"},
            {"other key", message, good, *public_key_of(b64(std::string(32, '\x07'))),
                    "signature does not match a trusted key"},
            {"key that is no key", message, good, "not a key", "signature does not match a trusted key"},
            {"key of the wrong length", message, good, b64("short"), "signature does not match a trusted key"},
    };
    for (auto const& c : cases) {
        auto result = verify_signature(c.message, c.signature, c.key);
        if (c.expected.empty())
            EXPECT_TRUE(result) << c.name << ": " << result.error();
        else
            EXPECT_EQ(result ? std::string("verified") : result.error(), c.expected) << c.name;
    }
}

}
