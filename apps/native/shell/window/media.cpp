/*
 * Turns a page's capture request into Allow or Deny: the page's origin is checked first, then the
 * request's shape, then each asked-for device against the window's grants.
 */
#include "window/media.h"

#include "asset/protocol.h"

namespace quorvel::shell::window {

MediaDecision decide_user_media(std::string_view scheme, const MediaGrants& grants, const MediaRequest& request) {
    if (!protocol::is_own_origin(scheme, request.page_uri))
        return MediaDecision::Deny;
    // Screen sharing is always refused, and so is a request that names no device.
    if (request.display || (!request.audio && !request.video))
        return MediaDecision::Deny;
    if (request.audio && !grants.microphone)
        return MediaDecision::Deny;
    if (request.video && !grants.camera)
        return MediaDecision::Deny;
    return MediaDecision::Allow;
}

MediaDecision decide_device_info(std::string_view scheme, const MediaGrants& grants, std::string_view page_uri) {
    if (!protocol::is_own_origin(scheme, page_uri) || (!grants.camera && !grants.microphone))
        return MediaDecision::Deny;
    return MediaDecision::Allow;
}

}
