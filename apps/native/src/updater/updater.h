#pragma once

#include "feed.h"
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

// Receives the body of a response piece by piece; an error aborts the transfer.
using BodySink = std::function<Result<void>(std::span<char const>)>;

// The HTTP GET the updater needs, so that tests can count requests or fail them.
// Answers the final status after following redirects; the body goes to the sink whatever
// the status, and reading stops with an error past `max_bytes`.
class Transport {
public:
    virtual ~Transport() = default;
    [[nodiscard]] virtual Result<long> get(std::string const& url, std::size_t max_bytes, BodySink const& sink) = 0;
};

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
            std::string const& current_version, std::shared_ptr<Transport> transport, EnvReader env);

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
    std::shared_ptr<Transport> m_transport;
    EnvReader m_env;
};

// Substitutes {{current_version}}, {{target}} and {{arch}} in an endpoint URL so that one
// server can answer several versions or platforms.
std::string expand_endpoint(std::string const& endpoint, std::string const& current_version);

}
