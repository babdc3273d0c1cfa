/*
 * Tests the verifier against signature files made by running the minisign command, plus a few
 * fixed inputs that need no command. For each test the fixture makes a fresh directory, a key pair
 * and a package file there. `sign` runs minisign on that package and returns the signature file's
 * text, which the tests parse or decode before calling `verify` on the package bytes. Tampering
 * tests copy a good signature, key and data, change one of them and check the start of the error
 * text.
 */
#include "minisign.h"
#include "testing/files.h"
#include "text/base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// The verifier is checked against signatures made by the real minisign command, an
// independent implementation of the format.
namespace quorvel::updater::minisign {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::write_file;

// Each test gets its own key pair and package, so no test sees another test's signatures.
class MinisignPeer : public testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time apart. Any
        // directory left under the same name by an earlier run is removed before it is created
        // again.
        m_dir = fs::temp_directory_path() / ("quorvel-minisign-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // -W writes the secret key without a password, so later signing needs no input.
        run("-G -W -p " + path("key.pub") + " -s " + path("key.sec"));
        m_package = "#!/bin/sh\necho 'Quorvel 1.58.1'\n" + std::string(70000, 'x');
        write_file(m_dir / "package", m_package);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(char const* name) const { return (m_dir / name).string(); }

    void run(std::string const& arguments) const {
        // Standard input comes from /dev/null so minisign can never wait for input, and its output
        // is discarded. The command is printed only when it exits with a non-zero status.
        auto command = std::string(QUORVEL_MINISIGN_PATH) + " " + arguments + " </dev/null >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Signs the package with minisign and returns the signature file's text.
    std::string sign(char const* extra_flags) const {
        // -t sets the trusted comment to "version:1.58.1", which the tests compare against the
        // parsed comment. Each call overwrites package.minisig.
        run(std::string("-S ") + extra_flags + " -s " + path("key.sec") + " -m " + path("package") + " -x " +
                path("package.minisig") + " -t 'version:1.58.1'");
        return read_file(m_dir / "package.minisig");
    }

    // A byte view over m_package. It is valid only while the fixture lives and m_package is not
    // changed.
    std::span<std::uint8_t const> package() const {
        return {reinterpret_cast<std::uint8_t const*>(m_package.data()), m_package.size()};
    }

    fs::path m_dir;
    std::string m_package;
};

TEST_F(MinisignPeer, VerifiesLegacyAndPrehashedSignatures) {
    auto public_file = read_file(m_dir / "key.pub");
    // The whole public-key file is Base64-encoded, which is the configured form that
    // `decode_public_key` takes.
    auto key = decode_public_key(text::base64_encode(public_file));
    ASSERT_TRUE(key.has_value()) << key.error();

    struct Case {
        char const* flags;
        Algorithm algorithm;
    };
    // minisign signs prehashed by default, and -l makes it sign legacy, so each algorithm is
    // checked once.
    for (auto [flags, algorithm] : {Case{"", Algorithm::Prehashed}, Case{"-l", Algorithm::Legacy}}) {
        auto signature_file = sign(flags);
        auto signature = decode_signature(text::base64_encode(signature_file));
        ASSERT_TRUE(signature.has_value()) << signature.error();
        EXPECT_EQ(signature->algorithm, algorithm) << flags;
        EXPECT_EQ(signature->trusted_comment, "version:1.58.1");
        auto verdict = verify(package(), *key, *signature);
        EXPECT_TRUE(verdict.has_value()) << flags << ": " << verdict.error();
    }
}

// minisign's 1,024-byte limit is for the untrusted comment; trusted comments may be longer
// (the installed minisign signs up to about 4,000 bytes; 8,192 bytes is the format's limit,
// which the publishing tool's test covers with minisign verifying).
TEST_F(MinisignPeer, AcceptsLongTrustedCommentsAndRefusesTamperedOnes) {
    auto key = parse_public_key_file(read_file(m_dir / "key.pub")).value();
    for (std::size_t length : {std::size_t{1025}, std::size_t{4000}}) {
        // The 15-byte prefix plus (length − 15) 'c' characters gives a comment of exactly `length`
        // bytes, for example 15 + 1,010 = 1,025.
        auto comment = "version:1.58.1\t" + std::string(length - 15, 'c');
        run("-S -s " + path("key.sec") + " -m " + path("package") + " -x " + path("long.minisig") + " -t '" + comment +
                "'");
        auto text = read_file(m_dir / "long.minisig");
        auto signature = parse_signature_file(text);
        ASSERT_TRUE(signature.has_value()) << length << ": " << signature.error();
        EXPECT_EQ(signature->trusted_comment.size(), length);
        auto verdict = verify(package(), key, *signature);
        EXPECT_TRUE(verdict.has_value()) << length << ": " << verdict.error();

        auto tampered = *signature;
        // Index 20 lies in the run of 'c' characters after the 15-byte prefix. Only the global
        // signature covers the comment, so the error must name the trusted comment.
        tampered.trusted_comment[20] = 'd';
        EXPECT_EQ(verify(package(), key, tampered).error(), "trusted comment signature verification failed");
    }

    // Past the format's limit the file is no minisign signature at all.
    auto text = sign("");
    // `at` points just past the "trusted comment: " prefix, at the start of the comment itself.
    auto at = text.find("\ntrusted comment: ") + std::string_view("\ntrusted comment: ").size();
    // Inserts 8,193 − 14 = 8,179 characters in front of the 14-byte "version:1.58.1", so the
    // comment is 8,193 bytes, one more than k_max_trusted_comment_bytes.
    text.insert(at, std::string(k_max_trusted_comment_bytes + 1 - std::string_view("version:1.58.1").size(), 'c'));
    EXPECT_EQ(parse_signature_file(text).error(), "signature: trusted comment is too long");
}

TEST_F(MinisignPeer, AnyFlippedByteFails) {
    auto key = parse_public_key_file(read_file(m_dir / "key.pub")).value();
    for (char const* flags : {"", "-l"}) {
        // Both the prehashed and the legacy signature go through every tampering case.
        auto const good = parse_signature_file(sign(flags)).value();
        struct Case {
            char const* name;
            std::function<void(std::string&, Signature&, PublicKey&)> tamper;
            char const* error;
        };
        // Each case changes a single bit or character. A changed public key keeps its key id, so
        // it passes the key-id check and fails at the signature check instead.
        Case const cases[] = {
                {"file", [](std::string& data, Signature&, PublicKey&) { data[data.size() / 2] ^= 1; },
                        "signature verification failed"},
                {"signature", [](std::string&, Signature& s, PublicKey&) { s.signature[17] ^= 0x80; },
                        "signature verification failed"},
                {"trusted comment", [](std::string&, Signature& s, PublicKey&) { s.trusted_comment.back() = '2'; },
                        "trusted comment signature verification failed"},
                {"global signature", [](std::string&, Signature& s, PublicKey&) { s.global_signature[3] ^= 1; },
                        "trusted comment signature verification failed"},
                {"key id in signature", [](std::string&, Signature& s, PublicKey&) { s.key_id[0] ^= 1; },
                        "signature was made with key "},
                {"public key", [](std::string&, Signature&, PublicKey& k) { k.key[5] ^= 1; },
                        "signature verification failed"},
        };
        for (auto const& test : cases) {
            auto data = m_package;
            auto signature = good;
            auto tampered_key = key;
            // Only the copies are changed, so `good`, `key` and m_package stay the same for the
            // next case.
            test.tamper(data, signature, tampered_key);
            auto verdict =
                    verify({reinterpret_cast<std::uint8_t const*>(data.data()), data.size()}, tampered_key, signature);
            ASSERT_FALSE(verdict.has_value()) << flags << " " << test.name;
            // The error is compared by its start, because the key-id message goes on to name both
            // key ids.
            EXPECT_TRUE(verdict.error().starts_with(test.error)) << test.name << ": " << verdict.error();
        }
    }
}

TEST_F(MinisignPeer, SignatureFromAnotherKeyIsRefusedByKeyId) {
    auto signature = parse_signature_file(sign("")).value();
    // Makes a second, unrelated key pair in the same directory, so its key id differs from the one
    // in the signature.
    run("-G -W -f -p " + path("other.pub") + " -s " + path("other.sec"));
    auto other = parse_public_key_file(read_file(m_dir / "other.pub")).value();
    auto verdict = verify(package(), other, signature);
    ASSERT_FALSE(verdict.has_value());
    // The error names the signature's key id first and the expected key's id second, both as
    // `key_id_hex` prints them.
    EXPECT_EQ(verdict.error(),
            "signature was made with key " + key_id_hex(signature.key_id) + ", expected key " +
                    key_id_hex(other.key_id));
}

TEST(Minisign, KeyIdIsPrintedLikeMinisign) {
    // From the public key "RWSM1LcqE1wXaxQQ..." whose file comment names 6B175C132AB7D48C.
    auto key = decode_public_key("RWSM1LcqE1wXaxQQy5LBha28f87QUimCSPdHwr8fnhfZ4LJp4lPbTHvd").value();
    EXPECT_EQ(key_id_hex(key.key_id), "6B175C132AB7D48C");
}

// Only the start of each error is compared, so that the details after the "public key: " or
// "signature: " prefix may vary.
TEST(Minisign, MalformedInputGetsAClearError) {
    struct Case {
        std::string_view text;
        char const* error;
    };
    Case const keys[] = {
            {"", "public key: not a minisign public-key file"},
            {"not base64!", "public key: invalid Base64"},
            {"dW50cnVzdGVkIGNvbW1lbnQ6IHgKYWJj", "public key: invalid Base64"}, // "untrusted comment: x\nabc"
            {"RWSM1LcqE1wXaxQQy5LBha28f87QUimCSPdHwr8fnhfZ4LJp4lPbTHv=", "public key: "},
    };
    for (auto const& test : keys) {
        auto key = decode_public_key(test.text);
        ASSERT_FALSE(key.has_value()) << test.text;
        EXPECT_TRUE(key.error().starts_with(test.error)) << key.error();
    }
    Case const signatures[] = {
            {"untrusted comment: x\n", "signature: not a minisign signature file"},
            {"untrusted comment: x\nAAAA\ntrusted comment: t\nAAAA\n", "signature: wrong length"},
            {"untrusted comment: x\nAAAA\nno comment\nAAAA\n", "signature: missing trusted comment"},
    };
    for (auto const& test : signatures) {
        auto signature = parse_signature_file(test.text);
        ASSERT_FALSE(signature.has_value()) << test.text;
        EXPECT_TRUE(signature.error().starts_with(test.error)) << signature.error();
    }
}

}
}
