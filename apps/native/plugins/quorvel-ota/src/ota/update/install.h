#pragma once

#include "http/http_client.h"
#include "ota/formats/feed_records.h"
#include "ota/verify/loaded_bundle.h"
#include "try.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::ota {

// ".download-" + name + ".tar.gz" and ".staging-" + name in the OTA directory: the only
// transient names an installation uses.
std::filesystem::path download_file_path(const std::filesystem::path& ota_dir, std::string_view version);
std::filesystem::path staging_dir_path(const std::filesystem::path& ota_dir, std::string_view version);

// The HTTP agent of an update check: "Quorvel/{version} (OTA)", 300 s per request,
// 15 s to connect, proxies from the environment, redirects under the transport rule.
http::ClientOptions agent_options(std::string_view app_version);

// Downloads, unpacks and verifies the announced archive and puts the verified tree in place
// of the bundle directory. Whatever happens, the download file and the staging directory
// are gone afterwards, and an existing bundle directory of the version is only replaced by
// a tree that passed verification.
[[nodiscard]] Result<LoadedBundle> install_bundle(http::Fetcher& agent, const std::filesystem::path& ota_dir,
        std::string_view update_url, const PointerBundle& bundle, std::string_view public_key);

// True when the bundle directory of the announced version passes verification and its
// manifest matches the pointer.
bool already_installed(const std::filesystem::path& ota_dir, const PointerBundle& bundle, std::string_view public_key);

}
