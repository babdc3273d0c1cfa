// quorvel-publish: makes what the content server publishes for over-the-air updates.
// See `quorvel-publish help`.

#include "native_feed.h"
#include "ota/bundle/publish.h"
#include "ota/model/feed.h"
#include "ota/model/forms.h"
#include "ota/model/signature.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::ota;
using quorvel::Result;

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

  help
      Shows this text.

Every file is written to a temporary name first and renamed into place when complete.
)";

using Options = std::map<std::string, std::string>;

Result<Options> parse_options(int argc, char** argv, int first, const std::vector<std::string>& flags) {
    Options options;
    for (int i = first; i < argc; ++i) {
        std::string name = argv[i];
        if (!name.starts_with("--"))
            return std::unexpected("unexpected argument " + name);
        name.erase(0, 2);
        bool is_flag = std::find(flags.begin(), flags.end(), name) != flags.end();
        if (is_flag) {
            options[name] = "true";
            continue;
        }
        if (i + 1 >= argc)
            return std::unexpected("--" + name + " needs a value");
        if (options.contains(name))
            return std::unexpected("--" + name + " is given twice");
        options[name] = argv[++i];
    }
    return options;
}

Result<std::string> required(const Options& options, const std::string& name) {
    auto it = options.find(name);
    if (it == options.end())
        return std::unexpected("--" + name + " is required");
    return it->second;
}

std::optional<std::string> optional(const Options& options, const std::string& name) {
    auto it = options.find(name);
    return it == options.end() ? std::nullopt : std::optional(it->second);
}

Result<std::uint32_t> parse_u32(const std::string& text, const std::string& name) {
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::unexpected("--" + name + " must be an unsigned 32-bit integer");
    return value;
}

Result<std::string> read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(path.string() + ": " + std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

Result<void> write_atomically(const fs::path& path, std::string_view bytes, mode_t mode = 0644) {
    auto temp = path;
    temp += ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return std::unexpected(temp.string() + ": " + std::strerror(errno));
    std::size_t written = 0;
    while (written < bytes.size()) {
        auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            auto error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return std::unexpected(temp.string() + ": " + std::strerror(error));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        auto error = errno;
        ::unlink(temp.c_str());
        return std::unexpected(path.string() + ": " + std::strerror(error));
    }
    return {};
}

std::string utc_now() {
    auto now = std::chrono::system_clock::now();
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm tm{};
    ::gmtime_r(&seconds, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
            tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis % 1000));
    return buffer;
}

Result<std::string> read_secret(const Options& options) {
    auto key_file = TRY(required(options, "key"));
    auto text = TRY(read_text(key_file));
    auto seed = std::string(trim_white_space(text));
    TRY(public_key_of(seed));
    return seed;
}

Result<void> keygen(const Options& options) {
    auto out = TRY(required(options, "secret-out"));
    // The native packages' key pair comes first, and only when the OTA secret is free, so
    // that a refused run leaves no half of a key set behind.
    std::optional<quorvel::publish::native_feed::MinisignKeyPair> updater_pair;
    if (auto updater_out = optional(options, "updater-out")) {
        if (fs::exists(out))
            return std::unexpected(out + ": already exists; not overwriting it");
        updater_pair = TRY(quorvel::publish::native_feed::write_key_pair(*updater_out));
    }
    auto pair = TRY(generate_key_pair());
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(out + ": " + std::strerror(errno));
    auto text = pair.secret_seed_base64 + "\n";
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        return std::unexpected(out + ": cannot write the secret key");
    std::printf("%s\n", pair.public_key_base64.c_str());
    if (updater_pair)
        std::printf("%s\n", quorvel::publish::native_feed::updater_pubkey(updater_pair->public_file).c_str());
    return {};
}

Result<void> bundle(const Options& options) {
    BundleFactsInput facts;
    facts.bundle_version = TRY(required(options, "version"));
    facts.created_at = TRY(required(options, "created-at"));
    facts.app_version = TRY(required(options, "app-version"));
    facts.commit = optional(options, "commit");
    auto level = TRY(required(options, "native-api-level"));
    facts.native_api_level = TRY(parse_u32(level, "native-api-level"));
    if (auto max = optional(options, "max-native-api-level"))
        facts.max_native_api_level = TRY(parse_u32(*max, "max-native-api-level"));
    facts.min_native_version = optional(options, "min-native-version");
    fs::path out = TRY(required(options, "out"));
    fs::path www = TRY(required(options, "www"));
    auto secret = TRY(read_secret(options));

    auto files = TRY(read_www_tree(www));
    auto built = TRY(build_bundle(files, facts, secret));
    built.pointer_bundle.url = optional(options, "url").value_or(out.filename().string());
    if (built.pointer_bundle.url.empty() || built.pointer_bundle.url.size() > 2048)
        return std::unexpected(std::string("--url must be 1 to 2048 bytes"));
    TRY_VOID(write_atomically(out, built.archive));
    std::printf("%s\n", pointer_bundle_json(built.pointer_bundle).c_str());
    return {};
}

Result<void> pointer(const Options& options) {
    Pointer pointer;
    pointer.schema = k_schema;
    pointer.channel = optional(options, "channel").value_or(std::string(k_channel));
    auto issued_at = TRY(required(options, "issued-at"));
    pointer.issued_at = issued_at == "now" ? utc_now() : issued_at;
    pointer.disabled = options.contains("disabled");
    if (auto facts = optional(options, "bundle")) {
        auto text = TRY(read_text(*facts));
        auto parsed = parse_pointer_bundle(text);
        if (!parsed)
            return std::unexpected(*facts + ": " + parsed.error());
        pointer.bundle = std::move(*parsed);
    }
    if (options.contains("rollback")) {
        if (!pointer.bundle)
            return std::unexpected(std::string("--rollback needs --bundle"));
        pointer.rollback_to = pointer.bundle->bundle_version;
    }
    fs::path out = TRY(required(options, "out"));
    auto secret = TRY(read_secret(options));
    auto valid = validate_pointer(pointer);
    if (!valid)
        return std::unexpected("refusing to publish: " + valid.error());
    auto envelope = TRY(signed_envelope(pointer, secret));
    TRY_VOID(write_atomically(out, envelope));
    return {};
}

}

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "help" || std::string(argv[1]) == "--help" ||
            std::string(argv[1]) == "-h") {
        std::fputs(k_help, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::string command = argv[1];
    Result<void> result;
    if (command == "keygen") {
        auto options = parse_options(argc, argv, 2, {});
        result = options ? keygen(*options) : Result<void>(std::unexpected(options.error()));
    } else if (command == "bundle") {
        auto options = parse_options(argc, argv, 2, {});
        result = options ? bundle(*options) : Result<void>(std::unexpected(options.error()));
    } else if (command == "pointer") {
        auto options = parse_options(argc, argv, 2, {"rollback", "disabled"});
        result = options ? pointer(*options) : Result<void>(std::unexpected(options.error()));
    } else if (command == "native-feed") {
        return quorvel::publish::native_feed::run(std::vector<std::string>(argv + 2, argv + argc));
    } else {
        std::fprintf(stderr, "quorvel-publish: unknown command %s (see quorvel-publish help)\n", command.c_str());
        return 2;
    }
    if (!result) {
        std::fprintf(stderr, "quorvel-publish %s: %s\n", command.c_str(), result.error().c_str());
        return 1;
    }
    return 0;
}
