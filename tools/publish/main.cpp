// quorvel-publish: makes what the content server publishes for over-the-air updates.
// See `quorvel-publish help`.

#include "clock.h"
#include "files/atomic_write.h"
#include "files/read_file.h"
#include "native_feed.h"
#include "options.h"
#include "ota/formats/feed.h"
#include "ota/formats/signature.h"
#include "ota/formats/value_syntax.h"
#include "ota/page_hashes/page_hashes.h"
#include "ota/publish/publish.h"
#include "ota/update/unpack.h"
#include "text/trim.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::ota;
using quorvel::Result;
using quorvel::publish::Precision;
using quorvel::publish::utc_timestamp;

// Printed to stdout for a help request; when no command is given at all it goes to stderr and the
// exit status is 2.
constexpr const char* k_help =
        R"(quorvel-publish: signed web bundles and update pointers for Quorvel over-the-air updates

usage: quorvel-publish COMMAND [OPTIONS]

commands:
  keygen --secret-out FILE [--updater-out DIR]
      Creates an Ed25519 key pair. The secret half (Base64 of the 32-byte seed) goes to
      FILE with mode 0600; an existing FILE is never overwritten. The public half is
      printed as the 44 characters of Base64 that the build takes as
      QUORVEL_OTA_PUBLIC_KEY. With --updater-out it also makes the minisign key pair
      that signs native packages, DIR/updater.key (mode 0600) and DIR/updater.pub, and
      prints on a second line the 152 characters of Base64 that the build takes as
      QUORVEL_UPDATER_PUBKEY.

  bundle --www DIR --version VERSION --created-at TIMESTAMP --app-version VERSION
         --native-api-level N --key FILE --out FILE.tar.gz
         [--commit REV] [--max-native-api-level N] [--min-native-version X.Y.Z]
         [--url URL]
      Packs the www tree DIR (regular files only) into a reproducible gzip-compressed
      tar archive with manifest.json, manifest.sig (signed with the secret key in FILE)
      and www/..., and prints the bundle facts of the pointer as JSON: bundleVersion,
      url, sha256, size, createdAt, nativeApiLevel and the optional native fields. The
      url defaults to the archive's file name, which devices resolve next to
      latest.json. TIMESTAMP is YYYY-MM-DDTHH:MM:SS.mmmZ.

  pointer --key FILE --issued-at TIMESTAMP|now --out FILE
          [--bundle FACTS.json] [--rollback] [--disabled] [--channel NAME]
      Writes a signed latest.json envelope. With --bundle (the JSON printed by
      `bundle`) it names the bundle devices should run; --rollback makes it a
      rollback order to that bundle, which may be older than what devices run;
      --disabled switches over-the-air bundles off so that devices return to their
      embedded bundle (a bundle is optional then). The pointer is checked by the rules
      devices apply before it is written.

  native-feed --package FILE --version VERSION --url URL --key UPDATER_KEY
              [--notes TEXT] [--out DIR]
      Signs the native package FILE with the minisign secret key UPDATER_KEY
      (prehashed, with a trusted comment that carries the version) and writes
      FILE.minisig and the native update feed update.json for it into DIR (default:
      the package's directory). URL is where devices download the package (HTTPS).

  page-hashes FILE.html
      Prints the content-security-policy sources ('sha256-...') that admit the inline
      scripts of the page FILE.html, one per line in document order, exactly as the
      program computes them for a page it serves. A page without inline scripts
      prints nothing.

  help
      Shows this text.

Every file is written to a temporary name first and renamed into place when complete.
)";

using quorvel::publish::Options;
using quorvel::publish::parse_u32;

// A secret key file is one line of Base64; a bundle-facts file is a small JSON object.
constexpr std::size_t k_max_key_file_bytes = 65536;
constexpr std::size_t k_max_facts_bytes = 65536;

// Errors are prefixed with the path, so each message names the file it is about.
Result<std::string> read_text(const fs::path& path, std::size_t max_bytes) {
    return quorvel::with_prefix(path.string() + ": ", quorvel::files::read_file(path, max_bytes));
}

// Same path prefix as read_text; the options pass through to the atomic write unchanged.
Result<void> write_atomically(const fs::path& path, std::string_view bytes, quorvel::files::WriteOptions options = {}) {
    return quorvel::with_prefix(path.string() + ": ", quorvel::files::write_file_atomically(path, bytes, options));
}

Result<std::string> read_secret(const Options& options) {
    auto key_file = TRY(options.required("key"));
    auto text = TRY(read_text(key_file, k_max_key_file_bytes));
    // Surrounding white space, such as the trailing newline that keygen writes, is trimmed from
    // the seed.
    auto seed = std::string(quorvel::text::trim_white_space(text));
    // The derived public key is discarded; the call only proves the seed is valid before any
    // archive or pointer is built from it.
    TRY(public_key_of(seed));
    return seed;
}

Result<void> keygen(const Options& options) {
    auto out = TRY(options.required("secret-out"));
    // The native packages' key pair comes first, and only when the OTA secret is free, so
    // that a refused run leaves no half of a key set behind.
    std::optional<quorvel::publish::native_feed::MinisignKeyPair> updater_pair;
    if (auto updater_out = options.optional("updater-out")) {
        // This check is needed here because the updater pair is written before the OTA secret.
        // Without --updater-out, Overwrite::No in the write below refuses an existing file on its
        // own.
        if (fs::exists(out))
            return std::unexpected(out + ": already exists; not overwriting it");
        updater_pair = TRY(quorvel::publish::native_feed::write_key_pair(*updater_out));
    }
    auto pair = TRY(generate_key_pair());
    // Mode 0600 keeps the seed readable by its owner only, and Overwrite::No makes an existing
    // file fail the command instead of replacing a key.
    TRY_VOID(write_atomically(out, pair.secret_seed_base64 + "\n",
            {.mode = 0600, .overwrite = quorvel::files::Overwrite::No, .temp_name = quorvel::files::TempName::Unique}));
    std::printf("%s\n", pair.public_key_base64.c_str());
    if (updater_pair)
        std::printf("%s\n", quorvel::publish::native_feed::updater_pubkey(updater_pair->public_file).c_str());
    return {};
}

Result<void> bundle(const Options& options) {
    ManifestFacts facts;
    // Options are read in this order; the first missing or malformed one ends the command with its
    // error before any file is read.
    facts.bundle_version = TRY(options.required("version"));
    facts.created_at = TRY(options.required("created-at"));
    facts.app_version = TRY(options.required("app-version"));
    facts.commit = options.optional("commit");
    auto level = TRY(options.required("native-api-level"));
    facts.native_api_level = TRY(parse_u32(level, "native-api-level"));
    if (auto max = options.optional("max-native-api-level"))
        facts.max_native_api_level = TRY(parse_u32(*max, "max-native-api-level"));
    facts.min_native_version = options.optional("min-native-version");
    fs::path out = TRY(options.required("out"));
    fs::path www = TRY(options.required("www"));
    // The secret is read only after every option is parsed, so option errors are reported before
    // file errors.
    auto secret = TRY(read_secret(options));

    auto files = TRY(read_www_tree(www));
    auto built = TRY(build_bundle(files, facts, secret));
    // Without --url the archive's file name becomes the URL, for example "bundle-7.tar.gz" for
    // --out dist/bundle-7.tar.gz. The length check below bounds both a given and a default URL.
    built.pointer_bundle.url = options.optional("url").value_or(out.filename().string());
    if (built.pointer_bundle.url.empty() || built.pointer_bundle.url.size() > 2048)
        return std::unexpected(std::string("--url must be 1 to 2048 bytes"));
    // The archive is written only after the URL passes its check, so a refused URL leaves no file
    // behind.
    TRY_VOID(write_atomically(out, built.archive));
    // The facts go to stdout as JSON, the form that pointer reads back with --bundle.
    std::printf("%s\n", pointer_bundle_json(built.pointer_bundle).c_str());
    return {};
}

Result<void> pointer(const Options& options) {
    Pointer pointer;
    pointer.schema = k_schema;
    pointer.channel = options.optional("channel").value_or(std::string(k_channel));
    auto issued_at = TRY(options.required("issued-at"));
    // "now" becomes the current time with milliseconds; any other text is taken as given and left
    // to validate_pointer.
    pointer.issued_at =
            issued_at == "now" ? utc_timestamp(std::chrono::system_clock::now(), Precision::Milliseconds) : issued_at;
    pointer.disabled = options.has("disabled");
    // Parse errors are prefixed with the facts file's path, as read errors are.
    if (auto facts = options.optional("bundle")) {
        auto text = TRY(read_text(*facts, k_max_facts_bytes));
        auto parsed = parse_pointer_bundle(text);
        if (!parsed)
            return std::unexpected(*facts + ": " + parsed.error());
        pointer.bundle = std::move(*parsed);
    }
    // A rollback order targets the bundle's own version, so --rollback without --bundle is
    // refused.
    if (options.has("rollback")) {
        if (!pointer.bundle)
            return std::unexpected(std::string("--rollback needs --bundle"));
        pointer.rollback_to = pointer.bundle->bundle_version;
    }
    fs::path out = TRY(options.required("out"));
    // Validation runs before signing, so a pointer that breaks the device rules is never signed or
    // written.
    auto secret = TRY(read_secret(options));
    auto valid = validate_pointer(pointer);
    if (!valid)
        return std::unexpected("refusing to publish: " + valid.error());
    auto envelope = TRY(signed_envelope(pointer, secret));
    TRY_VOID(write_atomically(out, envelope));
    return {};
}

// The browser tests' static server takes its page policies from here, so that they admit
// exactly what the program itself admits.
Result<void> page_hashes_of(const std::vector<std::string>& arguments) {
    // The command takes exactly one file argument; none or several give the usage text as an
    // error.
    if (arguments.size() != 1)
        return std::unexpected(std::string("usage: quorvel-publish page-hashes FILE.html"));
    // A page is one file of a www tree, which read_www_tree reads under the same limit.
    auto page = TRY(read_text(arguments[0], k_max_unpacked_bytes));
    // One source per line, in the order page_hashes returns them; a page without inline scripts
    // prints nothing and still succeeds.
    for (auto const& source : page_hashes(page))
        std::printf("%s\n", source.c_str());
    return {};
}

}

// Exit status 2 means a usage error (no command or an unknown one), 1 a failing command, and 0
// success or help.
int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "help" || std::string(argv[1]) == "--help" ||
            std::string(argv[1]) == "-h") {
        std::fputs(k_help, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::string command = argv[1];
    std::vector<std::string> arguments(argv + 2, argv + argc);
    // native-feed parses its own arguments and returns its own exit status.
    if (command == "native-feed")
        return quorvel::publish::native_feed::run(arguments);
    // page-hashes takes a file path rather than options, so it bypasses Options::parse.
    if (command == "page-hashes") {
        if (auto printed = page_hashes_of(arguments); !printed) {
            std::fprintf(stderr, "quorvel-publish %s: %s\n", command.c_str(), printed.error().c_str());
            return 1;
        }
        return 0;
    }
    // The remaining commands share option parsing. flags names the options that take no value, and
    // only pointer has any.
    Result<void> (*run)(const Options&) = nullptr;
    std::vector<std::string> flags;
    if (command == "keygen") {
        run = keygen;
    } else if (command == "bundle") {
        run = bundle;
    } else if (command == "pointer") {
        run = pointer;
        flags = {"rollback", "disabled"};
    } else {
        std::fprintf(stderr, "quorvel-publish: unknown command %s (see quorvel-publish help)\n", command.c_str());
        return 2;
    }
    auto options = Options::parse(arguments, flags);
    // An option parse error is reported the same way as a command error, prefixed with the command
    // name.
    auto result = options ? run(*options) : Result<void>(std::unexpected(options.error()));
    if (!result) {
        std::fprintf(stderr, "quorvel-publish %s: %s\n", command.c_str(), result.error().c_str());
        return 1;
    }
    return 0;
}
