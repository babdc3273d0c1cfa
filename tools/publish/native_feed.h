#pragma once

#include "try.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// `quorvel-publish native-feed` and the minisign half of `keygen`: the native update feed
// and the signatures of native packages, in the format the program's updater verifies.
namespace quorvel::publish::native_feed {

// A minisign key pair as file texts. The secret file is not password-protected (minisign's
// "-W" form); it is written with mode 0600 and belongs in the publisher's secret store.
struct MinisignKeyPair {
    std::string public_file;
    std::string secret_file;
};

[[nodiscard]] Result<MinisignKeyPair> generate_key_pair();

// The 152-character Base64 text of a public-key file: the value of QUORVEL_UPDATER_PUBKEY.
std::string updater_pubkey(std::string_view public_file);

// Writes `updater.pub` and `updater.key` into `dir` (refusing to overwrite either) and
// returns the pair.
[[nodiscard]] Result<MinisignKeyPair> write_key_pair(std::filesystem::path const& dir);

// Signs `data` with the prehashed algorithm (Ed25519 over BLAKE2b-512) and returns the
// signature file's text, with `trusted_comment` bound to it by the global signature.
[[nodiscard]] Result<std::string> sign(
        std::string_view secret_file, std::span<std::uint8_t const> data, std::string_view trusted_comment);

struct FeedOptions {
    std::filesystem::path package{};
    std::string version{};
    std::string url{};
    std::filesystem::path secret_key{};
    std::string notes{};
    // Where update.json (and the package's .minisig) go; the package's directory when empty.
    std::filesystem::path out_dir{};
};

// Signs the package and writes `update.json` for it. Returns the path of the feed.
[[nodiscard]] Result<std::filesystem::path> publish(FeedOptions const& options);

// The command line: `native-feed --package FILE --version V --url URL --key FILE
// [--notes TEXT] [--out DIR]`. Returns the process exit status.
int run(std::vector<std::string> const& arguments);

}
