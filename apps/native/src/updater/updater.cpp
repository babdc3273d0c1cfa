#include "updater.h"

#include "appimage.h"
#include "internal/prefix_error.h"

#include <algorithm>

namespace quorvel::updater {

namespace {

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

std::string expand_endpoint(std::string const& endpoint, std::string const& current_version) {
    auto url = endpoint;
    replace_all(url, "{{current_version}}", current_version);
    replace_all(url, "{{target}}", "linux");
    replace_all(url, "{{arch}}", "x86_64");
    return url;
}

Result<std::unique_ptr<UpdateClient>> UpdateClient::build(UpdaterSettings const& settings,
        std::string const& current_version, std::shared_ptr<Transport> transport, EnvReader env) {
    if (settings.endpoints.empty())
        return std::unexpected(std::string("the updater has no endpoint"));
    for (auto const& endpoint : settings.endpoints) {
        if (!endpoint.starts_with("https://"))
            return std::unexpected("updater endpoint does not use HTTPS: " + endpoint);
    }
    std::unique_ptr<UpdateClient> client(new UpdateClient);
    client->m_endpoints = settings.endpoints;
    client->m_public_key = TRY(prefix_error(minisign::decode_public_key(settings.pubkey), "updater "));
    client->m_current = TRY(parse_semver(current_version));
    client->m_transport = std::move(transport);
    client->m_env = std::move(env);
    return client;
}

Result<std::optional<UpdateFound>> UpdateClient::check_endpoint(std::string const& endpoint) {
    auto url = expand_endpoint(endpoint, m_current.to_string());
    std::string body;
    auto status = TRY(m_transport->get(url, k_max_feed_bytes, [&](std::span<char const> chunk) -> Result<void> {
        body.append(chunk.data(), chunk.size());
        return {};
    }));
    if (!is_success(status))
        return std::unexpected("update feed request failed with status: " + std::to_string(status));
    auto entry = TRY(parse_feed(body));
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
    auto signature = TRY(prefix_error(minisign::decode_signature(update.entry.signature), "package "));

    auto write = [&](int fd) -> Result<void> {
        auto status = TRY(m_transport->get(update.entry.url, k_max_package_bytes, [fd](std::span<char const> chunk) {
            return prefix_error(write_all(fd, chunk), "writing the package: ");
        }));
        if (!is_success(status))
            return std::unexpected("Download request failed with status: " + std::to_string(status));
        return {};
    };
    auto check = [&](std::span<std::uint8_t const> package) -> Result<void> {
        if (package.empty())
            return std::unexpected(std::string("the downloaded package is empty"));
        TRY_VOID(prefix_error(minisign::verify(package, m_public_key, signature), "package "));
        return check_signed_version(signature.trusted_comment, update.version);
    };
    return replace_executable(*appimage, write, check);
}

}
