/*
 * Installs an announced bundle. It resolves and checks the archive URL, downloads into a hidden
 * file in the OTA directory, and unpacks into a hidden staging directory. It then verifies the
 * staged tree and checks its manifest against the pointer, and only then renames the staging
 * directory onto the version's directory. A CleanupGuard created before the download removes both
 * transient paths on every return, success included; after the rename the staging path is already
 * gone, so removing it does nothing. already_installed runs the same verification and manifest
 * check on an existing directory without any network access.
 */
#include "ota/update/install.h"

#include "files/file_descriptor.h"
#include "ota/formats/feed.h"
#include "ota/formats/value_syntax.h"
#include "ota/update/download.h"
#include "ota/update/unpack.h"
#include "ota/update/url.h"
#include "ota/verify/verify_bundle.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace quorvel::ota {

namespace {

namespace fs = std::filesystem;

// Removes a file or a directory tree, ignoring every error.
void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    // remove_all deletes a file or a whole tree alike, and does nothing on a missing path.
    fs::remove_all(path, ignored);
}

// Removes the transient paths of one installation when it ends, however it ends.
class CleanupGuard {
public:
    CleanupGuard(fs::path download, fs::path staging)
        : m_download(std::move(download)), m_staging(std::move(staging)) { }
    ~CleanupGuard() {
        remove_quietly(m_download);
        remove_quietly(m_staging);
    }
    CleanupGuard(const CleanupGuard&) = delete;
    CleanupGuard& operator=(const CleanupGuard&) = delete;

private:
    fs::path m_download;
    fs::path m_staging;
};

}

fs::path download_file_path(const fs::path& ota_dir, std::string_view version) {
    // The prefixes give each version its own transient names, apart from that version's bundle
    // directory.
    return ota_dir / (".download-" + directory_name(version) + ".tar.gz");
}

fs::path staging_dir_path(const fs::path& ota_dir, std::string_view version) {
    return ota_dir / (".staging-" + directory_name(version));
}

http::ClientOptions agent_options(std::string_view app_version) {
    http::ClientOptions options;
    options.user_agent = "Quorvel/" + std::string(app_version) + " (OTA)";
    // The 300 s limit covers a whole request, download included; the 15 s limit covers only
    // connecting.
    options.timeout = std::chrono::seconds(300);
    options.connect_timeout = std::chrono::seconds(15);
    return options;
}

Result<LoadedBundle> install_bundle(http::Fetcher& agent, const fs::path& ota_dir, std::string_view update_url,
        const PointerBundle& bundle, std::string_view public_key) {
    auto const name = directory_name(bundle.bundle_version);
    // A relative bundle URL is resolved against the update URL. The tests' ./bundles/b.tar.gz
    // beside .../production/latest.json becomes .../production/bundles/b.tar.gz.
    auto const url = resolve_archive_url(bundle.url, update_url);
    // The transport check comes before any directory is created, so a refused URL leaves nothing
    // on disk.
    TRY_VOID(check_transport(url));

    std::error_code error;
    fs::create_directories(ota_dir, error);
    if (error)
        return std::unexpected(ota_dir.string() + ": " + error.message());

    auto const download = download_file_path(ota_dir, bundle.bundle_version);
    auto const staging = staging_dir_path(ota_dir, bundle.bundle_version);
    auto const target = ota_dir / name;
    // Created once the paths are known and before the download starts, so every later return
    // removes both transient paths.
    CleanupGuard cleanup(download, staging);

    TRY_VOID(download_archive(agent, url, download, bundle.size, bundle.sha256));
    // A staging directory left by an earlier run is cleared first, so the unpacked tree holds only
    // this archive's entries.
    remove_quietly(staging);
    TRY_VOID(unpack_archive(download, staging));
    auto loaded = TRY(verify_bundle_dir(staging, public_key));
    TRY_VOID(manifest_matches_pointer(loaded, bundle));

    // The old directory is removed only here, after verification, so any failure above leaves it
    // untouched. The removal is needed because rename cannot replace a non-empty directory.
    remove_quietly(target);
    if (std::rename(staging.c_str(), target.c_str()) != 0)
        return std::unexpected(files::path_error(target, errno));
    // The loaded bundle was verified under the staging name; it now lives at the target.
    loaded.www_dir = target / "www";
    return loaded;
}

bool already_installed(const fs::path& ota_dir, const PointerBundle& bundle, std::string_view public_key) {
    // Uses the same verification and manifest check as install_bundle, so an altered directory, or
    // one for a different pointer, gives false.
    auto loaded = verify_bundle_dir(ota_dir / directory_name(bundle.bundle_version), public_key);
    if (!loaded)
        return false;
    return manifest_matches_pointer(*loaded, bundle).has_value();
}

}
