/*
 * OtaAssetSource forwards setup, get, paths and page_hash_sources to the embedded provider
 * unchanged; it keeps the OTA context, but none of the methods here read it.
 */
#include "lib/asset_source.h"

namespace quorvel::ota {

OtaAssetSource::OtaAssetSource(std::shared_ptr<shell::AssetProvider> embedded, std::shared_ptr<OtaContext> context)
    : m_embedded(std::move(embedded))
    , m_context(std::move(context))
{
}

void OtaAssetSource::setup(shell::AppHandle& app) { m_embedded->setup(app); }

std::optional<shell::Bytes> OtaAssetSource::get(std::string_view path) { return m_embedded->get(path); }

std::vector<std::string> OtaAssetSource::paths() { return m_embedded->paths(); }

std::vector<std::string> OtaAssetSource::page_hash_sources(std::string_view html_path)
{
    return m_embedded->page_hash_sources(html_path);
}

}
