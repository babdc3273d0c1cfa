// Drives the benchmarks of scripts/bench.d: makes a large signed bundle, and times bundle
// directory verification and installation exactly as the program runs them.
//
//   ota_bench generate DIR FILES BYTES   bundle directory DIR/bundle, archive DIR/archive.tar.gz,
//                                        DIR/facts.json, DIR/public.key, DIR/SHA256SUMS
//   ota_bench verify DIR                 verifies DIR/bundle
//   ota_bench install DIR URL OTA_DIR    installs the archive at URL into OTA_DIR

#include "ota/formats/digest.h"
#include "ota/formats/feed.h"
#include "ota/formats/signature.h"
#include "ota/publish/publish.h"
#include "ota/update/install.h"
#include "ota/verify/verify_bundle.h"
#include "version.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::ota;

// Creates any missing parent directories and replaces an existing file; write errors are not
// reported.
void write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Returns the whole file; a missing or unreadable file yields an empty string rather than an
// error.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Prints the message with the program prefix and gives exit status 1, which callers return
// directly.
int fail(const std::string& message) {
    std::fprintf(stderr, "ota_bench: %s\n", message.c_str());
    return 1;
}

// Each file gets total_bytes / file_count bytes, rounded down. The fixed seed makes the contents
// the same on every run, though the key pair is new each time.
int generate(const fs::path& dir, std::size_t file_count, std::size_t total_bytes) {
    std::mt19937_64 random(42);
    BundleFiles files;
    std::size_t const each = total_bytes / file_count;
    for (std::size_t i = 0; i < file_count; ++i) {
        // i 0 is index.html, every multiple of 40 a page, the rest script chunks: i 80 gives
        // pages/p80.html, i 81 assets/chunk-81.js.
        std::string name = i == 0
                ? "index.html"
                : (i % 40 == 0 ? "pages/p" + std::to_string(i) + ".html" : "assets/chunk-" + std::to_string(i) + ".js");
        std::string bytes(each, '\0');
        // Only whole 8-byte words are filled; with each at 20, bytes 0-15 are random and 16-19
        // stay zero.
        for (std::size_t k = 0; k + 8 <= bytes.size(); k += 8) {
            auto value = random();
            std::memcpy(bytes.data() + k, &value, 8);
        }
        // HTML files are replaced by a script prefix plus each 'p' characters, so they end up
        // longer than the others.
        if (name.ends_with(".html"))
            bytes = "<!doctype html><script>boot(" + std::to_string(i) + ")</script>" + std::string(each, 'p');
        files.emplace_back(std::move(name), std::move(bytes));
    }
    // The names are distinct, so the pairs end up ordered by path.
    std::sort(files.begin(), files.end());
    auto pair = generate_key_pair();
    if (!pair)
        return fail(pair.error());
    ManifestFacts facts{
            {"9.9.9+bench", "2026-06-01T00:00:00.000Z", 2, std::nullopt, std::nullopt}, "9.9.9", std::nullopt};
    auto built = build_bundle(files, facts, pair->secret_seed_base64);
    if (!built)
        return fail(built.error());
    // The archive is named relative to the pointer; install replaces the url with the one given on
    // its command line.
    built->pointer_bundle.url = "archive.tar.gz";
    auto const bundle = dir / "bundle";
    write(bundle / "manifest.json", built->manifest_json);
    write(bundle / "manifest.sig", built->manifest_sig);
    std::string sums;
    for (auto const& [path, bytes] : files) {
        write(bundle / "www" / path, bytes);
        // Two spaces between digest and path, the line form that sha256sum -c reads.
        sums += to_hex(sha256(bytes)) + "  www/" + path + "\n";
    }
    write(dir / "SHA256SUMS", sums);
    write(dir / "archive.tar.gz", built->archive);
    write(dir / "facts.json", pointer_bundle_json(built->pointer_bundle));
    write(dir / "public.key", pair->public_key_base64);
    return 0;
}

int verify(const fs::path& dir) {
    // Only the exit status tells the result; nothing is printed on success.
    auto loaded = verify_bundle_dir(dir / "bundle", read(dir / "public.key"));
    if (!loaded)
        return fail(loaded.error());
    return 0;
}

int install(const fs::path& dir, const std::string& url, const fs::path& ota_dir) {
    auto bundle = parse_pointer_bundle(read(dir / "facts.json"));
    if (!bundle)
        return fail(bundle.error());
    // The url from the command line overrides the relative one stored by generate, and the same
    // url is passed to install_bundle.
    bundle->url = url;
    quorvel::http::Client agent(agent_options(quorvel::k_product_version));
    auto loaded = install_bundle(agent, ota_dir, url, *bundle, read(dir / "public.key"));
    if (!loaded)
        return fail(loaded.error());
    return 0;
}

}

// Arguments are checked by count only. std::stoul throws on a non-numeric count, which ends the
// program. Usage errors exit with 2, failures with 1.
int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "generate" && argc == 5)
        return generate(argv[2], std::stoul(argv[3]), std::stoul(argv[4]));
    if (command == "verify" && argc == 3)
        return verify(argv[2]);
    if (command == "install" && argc == 5)
        return install(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: ota_bench generate DIR FILES BYTES | verify DIR | install DIR URL OTA_DIR\n");
    return 2;
}
