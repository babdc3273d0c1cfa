#pragma once

#include "feed.h"
#include "http/fetch.h"
#include "minisign.h"
#include "prompt.h"
#include "try.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvel::updater {

// The feed is a small JSON document; anything larger is not a feed.
inline constexpr std::size_t k_max_feed_bytes = 1 << 20;
// Generous for an AppImage of a web-view program, small enough to stop a runaway download.
inline constexpr std::size_t k_max_package_bytes = std::size_t{1} << 30;

// The fetcher of the updater's requests: the shared HTTP client with the system certificate
// store, plus `extra_ca_file` when a test build names one.
std::shared_ptr<http::Fetcher> make_update_fetcher(std::optional<std::string> extra_ca_file = std::nullopt);

// The `updater` plugin settings.
struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;
};

// A feed entry newer than the running program: what the prompt shows and what the
// installation needs later.
struct UpdateFound {
    std::string version;
    FeedEntry entry;
};

// What the self-update task asks of the updater plugin; an interface so that the cycle
// tests with scripted answers.
class Updater {
public:
    virtual ~Updater() = default;
    [[nodiscard]] virtual Result<std::optional<UpdateFound>> check() = 0;
    [[nodiscard]] virtual Result<void> download_and_install(UpdateFound const& update) = 0;
};

class UpdateClient final : public Updater {
public:
    // Refuses settings without an endpoint, with an endpoint that does not use HTTPS, or
    // with a public key that does not decode.
    [[nodiscard]] static Result<std::unique_ptr<UpdateClient>> build(UpdaterSettings const& settings,
            std::string const& current_version, std::shared_ptr<http::Fetcher> fetcher, EnvReader env);

    // Fetches the feed from the endpoints in order (the first that answers wins) and
    // compares its version with the running one.
    [[nodiscard]] Result<std::optional<UpdateFound>> check() override;

    // Downloads the package next to the AppImage named by APPIMAGE, verifies its
    // signature and renames it over the AppImage. The running file is untouched on error.
    [[nodiscard]] Result<void> download_and_install(UpdateFound const& update) override;

private:
    UpdateClient() = default;
    [[nodiscard]] Result<std::optional<UpdateFound>> check_endpoint(std::string const& endpoint);

    std::vector<std::string> m_endpoints;
    minisign::PublicKey m_public_key;
    SemVer m_current;
    std::shared_ptr<http::Fetcher> m_fetcher;
    EnvReader m_env;
};

// Substitutes {{current_version}}, {{target}} and {{arch}} in an endpoint URL so that one
// server can answer several versions or platforms.
std::string expand_endpoint(std::string const& endpoint, std::string const& current_version);

}
