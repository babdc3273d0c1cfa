/*
 * Sets up the embedded provider, then makes the start decision. Each request then asks
 * decision_for_request and either passes it to the embedded provider or answers it from the served
 * bundle.
 */
#include "ota_plugin/asset_source.h"

#include "app/app.h"
#include "ota/serving/served_assets.h"
#include "ota/startup/start_decision.h"

namespace quorvel::ota {

OtaAssetSource::OtaAssetSource(std::shared_ptr<shell::AssetProvider> embedded, std::shared_ptr<OtaContext> context)
    : m_embedded(std::move(embedded)), m_context(std::move(context)) { }

void OtaAssetSource::setup(shell::AppHandle& app) {
    // The embedded provider is always set up, since the decision may choose it.
    m_embedded->setup(app);
    // The plugin's set-up logs a missing data directory; here it only means the embedded bundle.
    std::optional<std::filesystem::path> app_data_dir;
    // A failed lookup leaves the directory empty, and the decision falls back to the embedded
    // bundle.
    if (auto dir = app.app_data_dir())
        app_data_dir = std::move(*dir);
    ensure_start_decision(*m_context, app_data_dir);
}

std::optional<shell::Bytes> OtaAssetSource::get(std::string_view path) {
    auto const& decision = decision_for_request(*m_context);
    if (decision.is_embedded())
        return m_embedded->get(path);
    // An empty result, which covers a path the served bundle does not list, is passed on as not
    // found.
    auto bytes = served_file(*decision.served, path);
    if (!bytes)
        return std::nullopt;
    return shell::Bytes::from_string(std::move(*bytes));
}

std::vector<std::string> OtaAssetSource::paths() {
    auto const& decision = decision_for_request(*m_context);
    if (decision.is_embedded())
        return m_embedded->paths();
    return served_paths(*decision.served);
}

std::vector<std::string> OtaAssetSource::page_hash_sources(std::string_view html_path) {
    auto const& decision = decision_for_request(*m_context);
    if (decision.is_embedded())
        return m_embedded->page_hash_sources(html_path);
    return served_page_hashes(*decision.served, html_path);
}

}
