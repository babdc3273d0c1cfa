/*
 * Serves the web bundle that the build links into the program, read through GLib's GResource.
 * `create` wraps the linked bytes in place, `get` looks files up under the bundle prefix, `paths`
 * walks the resource tree, and `page_hash_sources` joins the bundle-wide script sources with one
 * page's inline sources. The provider owns the GResource and releases it on destruction. It keeps
 * only views of the bundle, so the bundle's spans must stay valid as long as the provider.
 */
#include "asset/embedded_provider.h"

#include <algorithm>
#include <gio/gio.h>

namespace quorvel::shell {

Result<std::shared_ptr<EmbeddedAssetProvider>> EmbeddedAssetProvider::create(const EmbeddedBundle& bundle) {
    // Static bytes: GLib reads the bundle where the program was loaded instead of copying it.
    g_autoptr(GBytes) bytes = g_bytes_new_static(bundle.resource_data.data(), bundle.resource_data.size());
    g_autoptr(GError) error = nullptr;
    GResource* resource = g_resource_new_from_data(bytes, &error);
    if (!resource)
        return std::unexpected(std::string("embedded bundle: ") + (error ? error->message : "unreadable"));
    // The constructor is private, so `make_shared` cannot reach it and plain `new` is used.
    return std::shared_ptr<EmbeddedAssetProvider>(new EmbeddedAssetProvider(resource, bundle));
}

EmbeddedAssetProvider::EmbeddedAssetProvider(GResource* resource, const EmbeddedBundle& bundle)
    : m_resource(resource), m_bundle(bundle) { }

EmbeddedAssetProvider::~EmbeddedAssetProvider() {
    g_resource_unref(m_resource);
}

std::optional<Bytes> EmbeddedAssetProvider::get(std::string_view path) {
    // Provider paths are relative. "assets/main.js" becomes "/bundle/assets/main.js", while empty
    // or absolute paths are refused as not found.
    if (path.empty() || path.front() == '/')
        return std::nullopt;
    std::string resource_path(k_embedded_prefix);
    resource_path += path;
    // The lookup error is discarded, so any failure reads as not found.
    GBytes* bytes = g_resource_lookup_data(m_resource, resource_path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes)
        return std::nullopt;
    gsize size = 0;
    auto const* data = static_cast<const std::byte*>(g_bytes_get_data(bytes, &size));
    // The GBytes points into the program image; holding it is free and keeps the contract.
    std::shared_ptr<const void> owner(
            bytes, [](const void* held) { g_bytes_unref(static_cast<GBytes*>(const_cast<void*>(held))); });
    // The deleter unrefs the GBytes when the last copy of the returned Bytes is dropped.
    return Bytes::with_owner(std::move(owner), std::span(data, size));
}

std::vector<std::string> EmbeddedAssetProvider::paths() {
    std::vector<std::string> found;
    // Walks depth-first with an explicit stack. Directory children end in '/', so
    // "/bundle/assets/" + "main.js" is recorded as "assets/main.js" after the prefix is stripped.
    std::vector<std::string> pending{std::string(k_embedded_prefix)};
    while (!pending.empty()) {
        auto directory = std::move(pending.back());
        pending.pop_back();
        g_auto(GStrv) children =
                g_resource_enumerate_children(m_resource, directory.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        // A directory that cannot be enumerated is skipped rather than failing the whole listing.
        if (!children)
            continue;
        for (char** child = children; *child; ++child) {
            std::string name = directory + *child;
            if (name.ends_with('/'))
                pending.push_back(name);
            else
                found.push_back(name.substr(k_embedded_prefix.size()));
        }
    }
    // Stack order is not path order, so the result is sorted.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> EmbeddedAssetProvider::page_hash_sources(std::string_view html_path) {
    std::vector<std::string> sources(m_bundle.script_sources.begin(), m_bundle.script_sources.end());
    for (auto const& page : m_bundle.pages) {
        // Only the first page with this path contributes. An unknown path gets only the
        // bundle-wide script sources.
        if (page.path == html_path) {
            sources.insert(sources.end(), page.inline_sources.begin(), page.inline_sources.end());
            break;
        }
    }
    return sources;
}

}
