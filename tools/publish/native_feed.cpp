/*
 * Creates minisign-compatible Ed25519 key pairs and signatures with libsodium, and builds the
 * native update feed from them. generate_key_pair lays out the secret-key bytes that
 * parse_secret_file reads back: unencrypted, with a BLAKE2b checksum. sign can therefore load a
 * key written by write_key_pair, or an unprotected minisign key whose checksum is zero. publish
 * checks the version and URL, reads the key and the package, and signs the package with a trusted
 * comment naming the timestamp, file and version. Only after all of that does it write the
 * .minisig and update.json. run turns command-line options into FeedOptions and maps the outcome
 * to exit status 0, 1 or 2.
 */
#include "native_feed.h"

#include "clock.h"
#include "files/atomic_write.h"
#include "files/read_file.h"
#include "minisign.h"
#include "options.h"
#include "semver.h"
#include "text/base64.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <iostream>

namespace quorvel::publish::native_feed {

namespace fs = std::filesystem;
namespace minisign = updater::minisign;

namespace {

// Layout of a minisign secret key: algorithm, key derivation, checksum algorithm, salt,
// two scrypt limits, then key id, secret key and checksum.
constexpr std::size_t k_salt_bytes = 32;
constexpr std::size_t k_secret_key_bytes = crypto_sign_SECRETKEYBYTES;
constexpr std::size_t k_checksum_bytes = 32;
// 54 bytes come before the key id: 2 for each of the three algorithm tags, 32 for the salt and 8
// for each scrypt limit. generate_key_pair writes exactly these 54 bytes as "Ed", two zero bytes,
// "B2" and 48 zero bytes.
constexpr std::size_t k_key_id_offset = 2 + 2 + 2 + k_salt_bytes + 8 + 8;
// Length of the decoded key line: 54 + key id + 64-byte libsodium secret key + 32-byte checksum.
// parse_secret_file rejects any other length.
constexpr std::size_t k_secret_file_bytes =
        k_key_id_offset + minisign::k_key_id_bytes + k_secret_key_bytes + k_checksum_bytes;

// Holds the key between parsing or generation and use; sign and generate_key_pair wipe `key` once
// they are done with it.
struct SecretKey {
    minisign::KeyId key_id{};
    std::array<std::uint8_t, k_secret_key_bytes> key{};
};

// The fold appends each part's bytes in argument order. A string_view part adds its characters
// without a terminating NUL, so "Ed" adds exactly two bytes.
template <typename... Parts> std::vector<std::uint8_t> concat(Parts const&... parts) {
    std::vector<std::uint8_t> bytes;
    (bytes.insert(bytes.end(), std::begin(parts), std::end(parts)), ...);
    return bytes;
}

// 32-byte BLAKE2b of "Ed" || key id || secret key. generate_key_pair stores this value in the
// file, and parse_secret_file recomputes it to detect a damaged key.
std::array<std::uint8_t, k_checksum_bytes> checksum(
        minisign::KeyId const& key_id, std::array<std::uint8_t, k_secret_key_bytes> const& key) {
    std::array<std::uint8_t, k_checksum_bytes> digest{};
    auto input = concat(std::string_view("Ed"), key_id, key);
    crypto_generichash(digest.data(), digest.size(), input.data(), input.size(), nullptr, 0);
    return digest;
}

// Only the second line, the Base64 key data, is read. The first line must carry the
// untrusted-comment prefix, and anything after the second newline is ignored.
Result<SecretKey> parse_secret_file(std::string_view text) {
    auto newline = text.find('\n');
    if (!text.starts_with("untrusted comment: ") || newline == std::string_view::npos)
        return std::unexpected(std::string("secret key: not a minisign secret-key file"));
    auto line = text.substr(newline + 1);
    line = line.substr(0, line.find('\n'));
    auto bytes = minisign::base64_decode(line);
    if (!bytes)
        return std::unexpected("secret key: " + bytes.error());
    // Bytes 0–1 name the signature algorithm; only "Ed" is accepted.
    if (bytes->size() != k_secret_file_bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return std::unexpected(std::string("secret key: not a minisign Ed25519 secret key"));
    // Bytes 2–3 name the key derivation. Any nonzero value, such as "Sc" for scrypt, means the
    // secret key is encrypted and these bytes cannot be used as they stand.
    if ((*bytes)[2] != 0 || (*bytes)[3] != 0)
        return std::unexpected(std::string(
                "secret key: the key is password-protected; remove the password with `minisign -C -W` first"));
    SecretKey key;
    std::copy_n(bytes->begin() + k_key_id_offset, key.key_id.size(), key.key_id.begin());
    std::copy_n(bytes->begin() + k_key_id_offset + key.key_id.size(), key.key.size(), key.key.begin());
    // minisign leaves the checksum of an unprotected key zero; ours carry a real one.
    std::array<std::uint8_t, k_checksum_bytes> stored{};
    std::copy_n(bytes->end() - k_checksum_bytes, k_checksum_bytes, stored.begin());
    // An all-zero stored checksum skips the comparison; any other value must match the recomputed
    // one.
    if (std::ranges::any_of(stored, [](auto b) { return b != 0; }) && stored != checksum(key.key_id, key.key))
        return std::unexpected(std::string("secret key: checksum mismatch (the file is damaged)"));
    return key;
}

// Far beyond any AppImage the updater accepts, and any key file.
constexpr std::size_t k_max_package_bytes = std::size_t{1} << 31;
constexpr std::size_t k_max_key_file_bytes = 65536;

// Prefixes any error with the path, so the message says which input failed.
Result<std::string> read_file(fs::path const& path, std::size_t max_bytes) {
    return with_prefix(path.string() + ": ", files::read_file(path, max_bytes));
}

// Writes through a temporary name and renames, so that a reader of the publishing folder
// never sees half a feed; `overwrite` No refuses to replace an existing file.
Result<void> write_file(fs::path const& path, std::string_view text, mode_t mode, files::Overwrite overwrite) {
    return with_prefix(path.string() + ": ",
            files::write_file_atomically(path, text,
                    files::WriteOptions{.mode = mode, .overwrite = overwrite, .temp_name = files::TempName::Unique}));
}

// Views the text's bytes without copying, for hashing and signing.
std::span<std::uint8_t const> bytes_of(std::string_view text) {
    return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

}

// Builds both file texts in memory only; write_key_pair is what puts them on disk.
Result<MinisignKeyPair> generate_key_pair() {
    // libsodium must be initialised before the key generation and randombytes_buf below.
    if (sodium_init() < 0)
        return std::unexpected(std::string("libsodium could not be initialised"));
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
    SecretKey secret;
    crypto_sign_keypair(public_key.data(), secret.key.data());
    // The key id is random, not derived from the key.
    randombytes_buf(secret.key_id.data(), secret.key_id.size());

    auto key_id = minisign::key_id_hex(secret.key_id);
    MinisignKeyPair pair;
    // The key line is Base64 of "Ed" + key id + 32-byte public key.
    pair.public_file = "untrusted comment: minisign public key " + key_id + "\n" +
            text::base64_encode(concat(std::string_view("Ed"), secret.key_id, public_key)) + "\n";
    std::array<std::uint8_t, 2> const no_kdf{};
    std::array<std::uint8_t, k_salt_bytes + 16> const no_kdf_parameters{};
    // Field order matches k_key_id_offset, so parse_secret_file finds the key id at byte 54 and
    // accepts the zero derivation bytes.
    pair.secret_file = "untrusted comment: minisign secret key " + key_id + "\n" +
            text::base64_encode(concat(std::string_view("Ed"), no_kdf, std::string_view("B2"), no_kdf_parameters,
                    secret.key_id, secret.key, checksum(secret.key_id, secret.key))) +
            "\n";
    // Wipes the raw key; pair.secret_file still contains it in Base64.
    sodium_memzero(secret.key.data(), secret.key.size());
    return pair;
}

// Encodes the whole file text, comment line included, not just the key line. With a 16-digit hex
// key id the file is 39 + 16 + 1 + 56 + 1 = 113 bytes, and Base64 makes that 38 × 4 = 152
// characters. publish also uses it to encode a signature file.
std::string updater_pubkey(std::string_view public_file) {
    return text::base64_encode(bytes_of(public_file));
}

Result<MinisignKeyPair> write_key_pair(fs::path const& dir) {
    auto pair = TRY(generate_key_pair());
    std::error_code error;
    fs::create_directories(dir, error);
    if (error)
        return std::unexpected(dir.string() + ": " + error.message());
    // Checks both names before writing either, so an existing pair is never half replaced by a new
    // one.
    if (fs::exists(dir / "updater.key") || fs::exists(dir / "updater.pub"))
        return std::unexpected((dir / "updater.key").string() + ": a key pair already exists; not overwriting it");
    // The secret key gets mode 0600 so only its owner can read it.
    TRY_VOID(write_file(dir / "updater.key", pair.secret_file, 0600, files::Overwrite::No));
    TRY_VOID(write_file(dir / "updater.pub", pair.public_file, 0644, files::Overwrite::No));
    return pair;
}

Result<std::string> sign(
        std::string_view secret_file, std::span<std::uint8_t const> data, std::string_view trusted_comment) {
    if (sodium_init() < 0)
        return std::unexpected(std::string("libsodium could not be initialised"));
    // Checked before the key is parsed. A newline would break the line-based signature file.
    if (trusted_comment.size() > minisign::k_max_trusted_comment_bytes ||
            trusted_comment.find_first_of("\r\n") != std::string_view::npos)
        return std::unexpected("trusted comment must be one line of at most " +
                std::to_string(minisign::k_max_trusted_comment_bytes) + " bytes");
    auto secret = TRY(parse_secret_file(secret_file));

    // Signing the 64-byte BLAKE2b-512 digest instead of the data is minisign's prehashed mode,
    // marked by the "ED" tag in the output.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secret.key.data());
    std::array<std::uint8_t, crypto_sign_BYTES> global{};
    // The global signature covers the data signature followed by the comment bytes, so changing
    // the trusted comment invalidates it.
    auto global_message = concat(signature, trusted_comment);
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), secret.key.data());
    // Wiped on this path only after both signatures are made.
    sodium_memzero(secret.key.data(), secret.key.size());

    // Output lines: untrusted comment, Base64 of "ED" + key id + 64-byte signature, the trusted
    // comment, then Base64 of the global signature.
    return "untrusted comment: signature from quorvel-publish secret key\n" +
            text::base64_encode(concat(std::string_view("ED"), secret.key_id, signature)) +
            "\ntrusted comment: " + std::string(trusted_comment) + "\n" + text::base64_encode(global) + "\n";
}

// Every check, read and signature happens before the output directory is created or written, so a
// refused input leaves no feed.
Result<fs::path> publish(FeedOptions const& options) {
    auto version = updater::parse_semver(options.version);
    if (!version)
        return std::unexpected(version.error());
    if (!options.url.starts_with("https://"))
        return std::unexpected("package URL does not use HTTPS: " + options.url);
    auto secret_file = TRY(read_file(options.secret_key, k_max_key_file_bytes));
    // The package is read whole into memory, capped at 2^31 bytes.
    auto package = TRY(read_file(options.package, k_max_package_bytes));
    if (package.empty())
        return std::unexpected(options.package.string() + ": the package is empty");

    auto file_name = options.package.filename().string();
    // For example "timestamp:<seconds since the
    // epoch>\tfile:Quorvel-1.58.1-x86_64.AppImage\tversion:1.58.1". The tabs separate the fields.
    auto trusted_comment =
            "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + file_name + "\tversion:" + options.version;
    auto signature = TRY(sign(secret_file, bytes_of(package), trusted_comment));

    // ordered_json keeps the keys in insertion order: version, optional notes, pub_date,
    // platforms.
    nlohmann::ordered_json feed;
    feed["version"] = options.version;
    if (!options.notes.empty())
        feed["notes"] = options.notes;
    feed["pub_date"] = utc_timestamp(std::chrono::system_clock::now(), Precision::Seconds);
    // The signature field is Base64 of the entire .minisig text; updater_pubkey only
    // Base64-encodes its argument. Only a linux-x86_64 entry is written.
    feed["platforms"]["linux-x86_64"] = {{"url", options.url}, {"signature", updater_pubkey(signature)}};

    // A bare package name such as "Q.AppImage" has an empty parent path, hence the fallback to
    // ".".
    auto out_dir = options.out_dir.empty() ? options.package.parent_path() : options.out_dir;
    if (out_dir.empty())
        out_dir = ".";
    std::error_code error;
    fs::create_directories(out_dir, error);
    if (error)
        return std::unexpected(out_dir.string() + ": " + error.message());
    // The signature is written before the feed, so a failure here leaves no new update.json. Both
    // files replace existing ones.
    TRY_VOID(write_file(out_dir / (file_name + ".minisig"), signature, 0644, files::Overwrite::Yes));
    TRY_VOID(write_file(out_dir / "update.json", feed.dump(2) + "\n", 0644, files::Overwrite::Yes));
    return out_dir / "update.json";
}

int run(std::vector<std::string> const& arguments) {
    constexpr char const* usage = "usage: quorvel-publish native-feed --package FILE --version VERSION --url URL "
                                  "--key SECRET_KEY_FILE [--notes TEXT] [--out DIR]\n";
    // Help is recognised only as the first argument.
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << usage;
        return 0;
    }
    auto parsed = Options::parse(arguments);
    // parse gets no flags, so every option takes a value; only() then rejects any name outside
    // these six.
    auto known = parsed ? parsed->only({"package", "version", "url", "key", "notes", "out"})
                        : Result<void>(std::unexpected(parsed.error()));
    if (!known) {
        std::cerr << "quorvel-publish native-feed: " << known.error() << "\n" << usage;
        return 2;
    }
    // An absent option becomes an empty string, so the check below treats "--url ''" the same as
    // no --url.
    auto required = [&](char const* name) { return parsed->optional(name).value_or(""); };
    FeedOptions options{.package = required("package"),
            .version = required("version"),
            .url = required("url"),
            .secret_key = required("key"),
            .notes = required("notes"),
            .out_dir = required("out")};
    // Usage errors exit with 2; a failure inside publish exits with 1.
    if (options.package.empty() || options.version.empty() || options.url.empty() || options.secret_key.empty()) {
        std::cerr << "quorvel-publish native-feed: --package, --version, --url and --key are required\n" << usage;
        return 2;
    }
    auto feed = publish(options);
    if (!feed) {
        std::cerr << "quorvel-publish native-feed: " << feed.error() << "\n";
        return 1;
    }
    std::cout << "wrote " << feed->string() << "\n";
    return 0;
}

}
