/*
 * Builds `Bytes` either as a bare view of static data or as a view kept alive by a shared owner.
 * `from_string` and `from_vector` move their data into a heap owner and then view that owner's
 * buffer.
 */
#include "asset/asset_provider.h"

namespace quorvel::shell {

Bytes Bytes::from_static(std::span<const std::byte> data) {
    Bytes bytes;
    bytes.m_data = data;
    return bytes;
}

Bytes Bytes::from_string(std::string data) {
    // The span points into the owner's heap buffer, and moving the shared_ptr into the result does
    // not relocate it, so the view stays valid.
    auto owner = std::make_shared<const std::string>(std::move(data));
    return with_owner(owner, std::as_bytes(std::span(owner->data(), owner->size())));
}

Bytes Bytes::from_vector(std::vector<std::byte> data) {
    auto owner = std::make_shared<const std::vector<std::byte>>(std::move(data));
    return with_owner(owner, std::span(owner->data(), owner->size()));
}

Bytes Bytes::with_owner(std::shared_ptr<const void> owner, std::span<const std::byte> data) {
    Bytes bytes;
    bytes.m_owner = std::move(owner);
    bytes.m_data = data;
    return bytes;
}

}
