#pragma once

#include "asset/asset_provider.h"
#include "try.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

typedef struct _GResource GResource;

namespace quorvel::shell {

// The page hash sources of one HTML page of the embedded bundle: its inline scripts.
struct EmbeddedPage {
    std::string_view path;
    std::span<const std::string_view> inline_sources;
};

// The embedded web bundle as the build links it into the program: a compiled GResource
// bundle (used in place, never copied) and the hash sources computed when the program was built.
struct EmbeddedBundle {
    std::span<const std::byte> resource_data;
    // One source for every JavaScript file of the bundle, in path order.
    std::span<const std::string_view> script_sources;
    std::span<const EmbeddedPage> pages;
};

// The resource path under which the bundle tree lies inside the GResource.
inline constexpr std::string_view k_embedded_prefix = "/bundle/";

class EmbeddedAssetProvider final : public AssetProvider {
public:
    static Result<std::shared_ptr<EmbeddedAssetProvider>> create(const EmbeddedBundle& bundle);
    ~EmbeddedAssetProvider() override;

    void setup(AppHandle&) override { }
    std::optional<Bytes> get(std::string_view path) override;
    std::vector<std::string> paths() override;
    // Every script source of the bundle, then the page's own inline-script sources.
    std::vector<std::string> page_hash_sources(std::string_view html_path) override;

private:
    EmbeddedAssetProvider(GResource* resource, const EmbeddedBundle& bundle);
    GResource* m_resource;
    EmbeddedBundle m_bundle;
};

}
