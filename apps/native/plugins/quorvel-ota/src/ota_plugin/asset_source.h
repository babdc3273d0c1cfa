#pragma once

#include "asset/asset_provider.h"
#include "ota/state/context.h"

#include <memory>

namespace quorvel::ota {

// The OTA asset source in front of the embedded assets. Its set-up makes the start decision;
// from then on every question is answered from the served bundle's listed files, or passed to
// the embedded provider unchanged when the embedded bundle is served. One process never mixes
// the two, and nothing here takes a lock once the decision is made.
class OtaAssetSource final : public shell::AssetProvider {
public:
    OtaAssetSource(std::shared_ptr<shell::AssetProvider> embedded, std::shared_ptr<OtaContext> context);

    void setup(shell::AppHandle& app) override;
    std::optional<shell::Bytes> get(std::string_view path) override;
    std::vector<std::string> paths() override;
    std::vector<std::string> page_hash_sources(std::string_view html_path) override;

    const std::shared_ptr<OtaContext>& context() const { return m_context; }
    const std::shared_ptr<shell::AssetProvider>& embedded() const { return m_embedded; }

private:
    std::shared_ptr<shell::AssetProvider> m_embedded;
    std::shared_ptr<OtaContext> m_context;
};

}
