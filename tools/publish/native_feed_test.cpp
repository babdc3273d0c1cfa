/*
 * Tests key generation, signing and publishing against two verifiers: the updater's own minisign
 * code and the minisign program at QUORVEL_MINISIGN_PATH. For each test, SetUp creates a
 * per-process temporary directory holding a key pair from write_key_pair and a fake AppImage, and
 * TearDown deletes it. The checks cover file formats and permissions, acceptance by both
 * verifiers, rejection after tampering, trusted-comment length limits, and that refused input
 * writes no feed.
 */
#include "native_feed.h"
#include "testing/files.h"

#include "feed.h"
#include "minisign.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace quorvel::publish::native_feed {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;

// Runs the command through the shell with all output discarded. Only exit status 0 counts as
// acceptance, so a missing binary also reads as rejection.
bool minisign_accepts(std::string const& arguments) {
    return std::system(
                   (std::string(QUORVEL_MINISIGN_PATH) + " " + arguments + " >/dev/null 2>&1 </dev/null").c_str()) == 0;
}

class NativeFeed : public testing::Test {
protected:
    void SetUp() override {
        // The pid keeps concurrent test processes apart; remove_all clears anything left by an
        // earlier run.
        m_dir = fs::temp_directory_path() / ("quorvel-native-feed-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        // value() throws if key generation fails, which fails the test in SetUp.
        m_pair = write_key_pair(m_dir / "keys").value();
        m_package = m_dir / "Quorvel-1.58.1-x86_64.AppImage";
        // A short shell script followed by 100,000 filler bytes, so the package is more than a
        // trivial input.
        std::ofstream(m_package, std::ios::binary) << "#!/bin/sh\necho new\n" << std::string(100000, 'z');
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string at(char const* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
    fs::path m_package;
    MinisignKeyPair m_pair;
};

TEST_F(NativeFeed, KeyPairIsAMinisignKeyPair) {
    // The 152 characters of a public-key file's Base64.
    EXPECT_EQ(updater_pubkey(m_pair.public_file).size(), 152u);
    EXPECT_TRUE(updater::minisign::decode_public_key(updater_pubkey(m_pair.public_file)).has_value());
    // Masking with perms::all compares only the permission bits.
    EXPECT_EQ(fs::status(m_dir / "keys/updater.key").permissions() & fs::perms::all, fs::perms(0600));

    // minisign itself signs with our secret key, and our verifier accepts the result.
    ASSERT_TRUE(minisign_accepts(
            "-S -s " + at("keys/updater.key") + " -m " + m_package.string() + " -x " + at("peer.sig")));
    auto data = read_file(m_package);
    auto verdict = updater::minisign::verify({reinterpret_cast<std::uint8_t const*>(data.data()), data.size()},
            updater::minisign::parse_public_key_file(m_pair.public_file).value(),
            updater::minisign::parse_signature_file(read_file(m_dir / "peer.sig")).value());
    EXPECT_TRUE(verdict.has_value()) << verdict.error();

    // A second call into the same directory must fail and leave the first public key untouched.
    auto again = write_key_pair(m_dir / "keys");
    ASSERT_FALSE(again.has_value());
    EXPECT_NE(again.error().find("not overwriting"), std::string::npos) << again.error();
    EXPECT_EQ(read_file(m_dir / "keys/updater.pub"), m_pair.public_file);
}

TEST_F(NativeFeed, PublishesAFeedThatMinisignAndTheUpdaterAccept) {
    auto feed_path = publish({.package = m_package,
            .version = "1.58.1",
            .url = "https://cdn.example/Q.AppImage",
            .secret_key = m_dir / "keys/updater.key",
            .notes = "Faster binders",
            .out_dir = m_dir / "out"});
    ASSERT_TRUE(feed_path.has_value()) << feed_path.error();

    auto entry = updater::parse_feed(read_file(*feed_path));
    ASSERT_TRUE(entry.has_value()) << entry.error();
    EXPECT_EQ(entry->version_text, "1.58.1");
    EXPECT_EQ(entry->url, "https://cdn.example/Q.AppImage");
    EXPECT_EQ(entry->notes, "Faster binders");

    // The feed's signature field decodes as a full signature file, trusted comment included.
    auto signature = updater::minisign::decode_signature(entry->signature).value();
    EXPECT_EQ(signature.algorithm, updater::minisign::Algorithm::Prehashed);
    EXPECT_NE(signature.trusted_comment.find("\tversion:1.58.1"), std::string::npos) << signature.trusted_comment;
    auto data = read_file(m_package);
    auto key = updater::minisign::decode_public_key(updater_pubkey(m_pair.public_file)).value();
    EXPECT_TRUE(updater::minisign::verify(
            {reinterpret_cast<std::uint8_t const*>(data.data()), data.size()}, key, signature));

    // The independent peer: minisign, requiring the prehashed form.
    EXPECT_TRUE(minisign_accepts("-V -H -p " + at("keys/updater.pub") + " -m " + m_package.string() + " -x " +
            at("out/Quorvel-1.58.1-x86_64.AppImage.minisig")));
    // Appending bytes changes the package under the same path, so the same signature must no
    // longer verify.
    std::ofstream(m_package, std::ios::app) << "tampered";
    EXPECT_FALSE(minisign_accepts("-V -p " + at("keys/updater.pub") + " -m " + m_package.string() + " -x " +
            at("out/Quorvel-1.58.1-x86_64.AppImage.minisig")));
}

// Trusted comments of up to 8,192 bytes are minisign's own limit: minisign verifies such a
// signature, and so must the updater.
TEST_F(NativeFeed, TrustedCommentsUpToMinisignsLimit) {
    auto data = read_file(m_package);
    std::span<std::uint8_t const> bytes{reinterpret_cast<std::uint8_t const*>(data.data()), data.size()};
    auto key = updater::minisign::parse_public_key_file(m_pair.public_file).value();
    // The prefix "version:1.58.1\t" is 15 bytes, so each comment is exactly `length` bytes: 1025,
    // 8000 and the limit.
    for (std::size_t length : {std::size_t{1025}, std::size_t{8000}, updater::minisign::k_max_trusted_comment_bytes}) {
        auto comment = "version:1.58.1\t" + std::string(length - 15, 't');
        auto signature = sign(m_pair.secret_file, bytes, comment);
        ASSERT_TRUE(signature.has_value()) << length << ": " << signature.error();
        test_support::write_file(m_dir / "long.minisig", *signature);
        // minisign reads the whole comment line, prefix included, into its 8,192-byte buffer,
        // so it verifies comments a few bytes shorter than the limit it signs with.
        if (length <= 8000) {
            EXPECT_TRUE(minisign_accepts(
                    "-V -p " + at("keys/updater.pub") + " -m " + m_package.string() + " -x " + at("long.minisig")))
                    << length;
        }
        // The updater must accept every length up to the limit, even those the external minisign
        // is not asked to check.
        auto parsed = updater::minisign::parse_signature_file(*signature);
        ASSERT_TRUE(parsed.has_value()) << length << ": " << parsed.error();
        EXPECT_TRUE(updater::minisign::verify(bytes, key, *parsed).has_value()) << length;
    }
    // One byte over the limit is refused before the key is read, and the message states the
    // 8192-byte limit.
    auto too_long =
            sign(m_pair.secret_file, bytes, std::string(updater::minisign::k_max_trusted_comment_bytes + 1, 't'));
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error(), "trusted comment must be one line of at most 8192 bytes");
}

TEST_F(NativeFeed, RefusesBadInputWithoutWritingAFeed) {
    // The key line of a scrypt-protected minisign key ("Sc" key derivation).
    std::ofstream(m_dir / "protected.key")
            << "untrusted comment: minisign encrypted secret key\n"
               "RWRTY0IyAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAjNS3KhNcF2sRA61u/"
               "G9gLMTYaMmQFOnLBSd0yjNVVf8bwqUQ+"
               "0e5ehQQy5LBha28f87QUimCSPdHwr8fnhfZ4LJp4lPbTHvdAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n";
    // `error` is a prefix the refusal message must start with.
    struct Case {
        FeedOptions options;
        char const* error;
    };
    Case const cases[] = {
            {{.package = m_package, .version = "1.58", .url = "https://x/a", .secret_key = m_dir / "keys/updater.key"},
                    "invalid version \"1.58\""},
            {{.package = m_package, .version = "1.58.1", .url = "http://x/a", .secret_key = m_dir / "keys/updater.key"},
                    "package URL does not use HTTPS"},
            {{.package = m_package,
                     .version = "1.58.1",
                     .url = "https://x/a",
                     .secret_key = m_dir / "keys/updater.pub"},
                    "secret key: not a minisign Ed25519 secret key"},
            {{.package = m_package, .version = "1.58.1", .url = "https://x/a", .secret_key = m_dir / "protected.key"},
                    "secret key: the key is password-protected"},
            {{.package = m_dir / "missing",
                     .version = "1.58.1",
                     .url = "https://x/a",
                     .secret_key = m_dir / "keys/updater.key"},
                    ""},
    };
    for (auto const& test : cases) {
        auto options = test.options;
        // All cases share one output directory, so a stray update.json from any case would show
        // up.
        options.out_dir = m_dir / "refused";
        auto result = publish(options);
        ASSERT_FALSE(result.has_value()) << test.error;
        EXPECT_TRUE(result.error().starts_with(test.error)) << result.error();
        EXPECT_FALSE(fs::exists(m_dir / "refused/update.json")) << test.error;
    }
}

}
}
