#include "updater.h"

#include "appimage.h"
#include "files/file_descriptor.h"
#include "http/http_client.h"
#include "version.h"

#include <algorithm>

namespace quorvel::updater {

namespace {

// A package of a few hundred megabytes on a slow line still finishes; a stalled server
// does not hold the task for ever, and the next cycle tries again.
constexpr std::chrono::minutes k_request_timeout{30};
constexpr std::chrono::seconds k_connect_timeout{30};

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

// The feed itself is not signed, so it could offer an old, genuinely signed package under a
// new version number and roll users back to a release with known faults. The publishing tool
// puts the version into the signed trusted comment ("version:1.58.1" among tab-separated
// fields); when it is there it must be the version the user agreed to install. Packages
// signed by other means carry no version field and are judged by their signature alone.
Result<void> check_signed_version(std::string_view trusted_comment, std::string_view offered) {
    while (!trusted_comment.empty()) {
        auto field = trusted_comment.substr(0, trusted_comment.find('\t'));
        trusted_comment.remove_prefix(std::min(trusted_comment.size(), field.size() + 1));
        if (!field.starts_with("version:"))
            continue;
        field.remove_prefix(std::string_view("version:").size());
        if (field.starts_with('v'))
            field.remove_prefix(1);
        if (field != offered)
            return std::unexpected(
                    "package is signed as version " + std::string(field) + ", the feed offers " + std::string(offered));
    }
    return {};
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}

std::shared_ptr<http::Fetcher> make_update_fetcher(std::optional<std::string> extra_ca_file) {
    return std::make_shared<http::Client>(http::ClientOptions{
            .user_agent = "Quorvel/" + std::string(k_product_version) + " (linux x86_64)",
            .timeout = k_request_timeout,
            .connect_timeout = k_connect_timeout,
            .extra_ca_file = std::move(extra_ca_file),
    });
}

std::string expand_endpoint(std::string const& endpoint, std::string const& current_version) {
    auto url = endpoint;
    replace_all(url, "{{current_version}}", current_version);
    replace_all(url, "{{target}}", "linux");
    replace_all(url, "{{arch}}", "x86_64");
    return url;
}

Result<std::unique_ptr<UpdateClient>> UpdateClient::build(UpdaterSettings const& settings,
        std::string const& current_version, std::shared_ptr<http::Fetcher> fetcher, EnvReader env) {
    if (settings.endpoints.empty())
        return std::unexpected(std::string("the updater has no endpoint"));
    for (auto const& endpoint : settings.endpoints) {
        if (!endpoint.starts_with("https://"))
            return std::unexpected("updater endpoint does not use HTTPS: " + endpoint);
    }
    std::unique_ptr<UpdateClient> client(new UpdateClient);
    client->m_endpoints = settings.endpoints;
    client->m_public_key = TRY(with_prefix("updater ", minisign::decode_public_key(settings.pubkey)));
    client->m_current = TRY(parse_semver(current_version));
    client->m_fetcher = std::move(fetcher);
    client->m_env = std::move(env);
    return client;
}

Result<std::optional<UpdateFound>> UpdateClient::check_endpoint(std::string const& endpoint) {
    auto url = expand_endpoint(endpoint, m_current.to_string());
    auto response = TRY(m_fetcher->get(http::Request{.url = url,
            .headers = {},
            .body_limit = k_max_feed_bytes,
            .status_policy = http::StatusPolicy::Accept,
            .over_limit_error = {}}));
    if (!is_success(response.status))
        return std::unexpected("update feed request failed with status: " + std::to_string(response.status));
    auto entry = TRY(parse_feed(response.body));
    if (compare_precedence(entry.version, m_current) <= 0)
        return std::optional<UpdateFound>{};
    auto version = entry.version_text.starts_with('v') ? entry.version_text.substr(1) : entry.version_text;
    return std::optional<UpdateFound>{UpdateFound{std::move(version), std::move(entry)}};
}

Result<std::optional<UpdateFound>> UpdateClient::check() {
    std::string last_error;
    for (auto const& endpoint : m_endpoints) {
        auto outcome = check_endpoint(endpoint);
        if (outcome)
            return outcome;
        last_error = std::move(outcome).error();
    }
    return std::unexpected(last_error);
}

Result<void> UpdateClient::download_and_install(UpdateFound const& update) {
    auto appimage = m_env("APPIMAGE");
    if (!appimage || appimage->empty())
        return std::unexpected(std::string("APPIMAGE does not name the file to replace"));
    // Decode the signature before downloading: a feed with a broken signature would only
    // waste the user's bandwidth.
    auto signature = TRY(with_prefix("package ", minisign::decode_signature(update.entry.signature)));

    auto write = [&](int fd) -> Result<void> {
        http::Request request{.url = update.entry.url,
                .headers = {},
                .body_limit = k_max_package_bytes,
                .status_policy = http::StatusPolicy::Accept,
                .over_limit_error = {}};
        auto status = TRY(m_fetcher->get_streamed(request, [fd](std::string_view chunk) -> Result<void> {
            if (int error = files::write_all(fd, chunk.data(), chunk.size()))
                return std::unexpected("writing the package: " + files::os_error_text(error));
            return {};
        }));
        if (!is_success(status))
            return std::unexpected("Download request failed with status: " + std::to_string(status));
        return {};
    };
    auto check = [&](std::span<std::uint8_t const> package) -> Result<void> {
        if (package.empty())
            return std::unexpected(std::string("the downloaded package is empty"));
        TRY_VOID(with_prefix("package ", minisign::verify(package, m_public_key, signature)));
        return check_signed_version(signature.trusted_comment, update.version);
    };
    return replace_executable(*appimage, write, check);
}

}
