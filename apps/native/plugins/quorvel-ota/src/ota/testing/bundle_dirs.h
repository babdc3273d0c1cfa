/*
 * Builds real signed bundle directories and OTA contexts for the OTA runtime tests, and records
 * log output. small_bundle_files and bundle_facts supply one version's files and manifest facts.
 * put_bundle_dir signs them through build_bundle with the test seed and writes manifest.json,
 * manifest.sig and www/. put_bundle places that tree under the version's directory name inside an
 * OTA directory. make_context builds a context whose public key matches that seed, so these
 * bundles verify against it. LogCapture holds the process-wide log sink for its lifetime, so a
 * second capture would replace the first one's sink.
 */
#pragma once

#include "ota/formats/value_syntax.h"
#include "ota/log/log.h"
#include "ota/publish/publish.h"
#include "ota/state/context.h"
#include "ota/testing/fixtures.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Real signed bundles, made with the publishing code, for the tests of the OTA runtime.
namespace quorvel::ota::testing {

// The version text goes into both files, so bundles of two versions differ in bytes and a test can
// tell which one is being served.
inline BundleFiles small_bundle_files(const std::string& version) {
    return {
            {"assets/app.js", "console.log('" + version + "');\n"},
            {"index.html",
                    "<!doctype html><script>boot('" + version +
                            "')</script><script type=module src=/assets/app.js></script>"},
    };
}

inline ManifestFacts bundle_facts(const std::string& version, const std::string& created_at) {
    return ManifestFacts{{.bundle_version = version,
                                 .created_at = created_at,
                                 .native_api_level = 2,
                                 .max_native_api_level = {},
                                 .min_native_version = {}},
            "1.58.0", {}};
}

// Writes a bundle directory as an installation leaves it: manifest.json, manifest.sig and www/.
inline BuiltBundle put_bundle_dir(
        const std::filesystem::path& dir, const ManifestFacts& facts, const BundleFiles& files) {
    // Signing uses the fixed test seed, so the result verifies against test_public_key(). A build
    // failure throws, because a fixture that cannot be built leaves nothing to test.
    auto built = build_bundle(files, facts, k_test_secret_seed);
    if (!built)
        throw std::runtime_error("build_bundle: " + built.error());
    write_file(dir / "manifest.json", built->manifest_json);
    write_file(dir / "manifest.sig", built->manifest_sig);
    // The files go under www/ exactly as given, beside the two manifest files, which is the layout
    // install_bundle's rename leaves behind.
    for (auto const& [path, bytes] : files)
        write_file(dir / "www" / path, bytes);
    // The build result is returned so a test can compare the manifest bytes or the pointer it
    // produced.
    return std::move(*built);
}

inline BuiltBundle put_bundle(
        const std::filesystem::path& ota_dir, const std::string& version, const std::string& created_at) {
    // The directory is named by directory_name(version), the same name that install_bundle and
    // already_installed look up.
    return put_bundle_dir(
            ota_dir / directory_name(version), bundle_facts(version, created_at), small_bundle_files(version));
}

// The default update URL is under the reserved .invalid domain, which never resolves, so a context
// built without a URL cannot reach any real server.
inline std::shared_ptr<OtaContext> make_context(std::string embedded_version, std::string embedded_created_at,
        std::string update_url = "https://cdn.invalid/quorvel-production-catalog/ota/production/latest.json") {
    return std::make_shared<OtaContext>(OtaContextInit{.embedded_version = std::move(embedded_version),
            .embedded_created_at = std::move(embedded_created_at),
            .app_version = "1.58.0",
            .update_url = std::move(update_url),
            .public_key = test_public_key(),
            .enabled = true});
}

// Collects the OTA log lines of one test as "LEVEL message".
class LogCapture {
public:
    LogCapture() {
        // The sink may run on any thread that logs, so each append takes the lock. The middle
        // argument is not used.
        set_log_sink([this](LogLevel level, std::string_view, std::string_view message) {
            std::lock_guard lock(m_mutex);
            // Each level becomes a prefix that ends in a space. Error and Warn get their own
            // prefixes, and every other level is recorded as INFO.
            auto const name = level == LogLevel::Error ? "ERROR " : level == LogLevel::Warn ? "WARN " : "INFO ";
            m_lines.push_back(name + std::string(message));
        });
    }
    // Clearing the sink on destruction stops the logger from calling into a capture that no longer
    // exists.
    ~LogCapture() { set_log_sink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(m_mutex);
        // Returns a copy, so callers can iterate over it without holding the lock while logging
        // goes on.
        return m_lines;
    }
    // Searches for a substring in a snapshot of the lines, so the needle can match the level
    // prefix as well as the message. An empty needle matches as soon as any line exists.
    bool contains(std::string_view needle) const {
        for (auto const& line : lines()) {
            if (line.find(needle) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}
