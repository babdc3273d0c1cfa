#pragma once

#include <string_view>

namespace quorvel::shell::window {

// The capture devices a window's pages may use. Only pages of the program's own origin are
// ever granted one; everything else is refused without asking.
struct MediaGrants {
    bool camera = false;
    bool microphone = false;
};

enum class MediaDecision { Allow, Deny };

struct MediaRequest {
    // The address of the page that asks (the web view's main frame).
    std::string_view page_uri;
    bool audio = false;
    bool video = false;
    // Screen or window sharing, which no page is given.
    bool display = false;
};

// Judges one user-media request. A request for several devices is refused as a whole when any
// of them is not granted, so a page never receives a stream it asked for only in part.
[[nodiscard]] MediaDecision decide_user_media(
        std::string_view scheme, const MediaGrants& grants, const MediaRequest& request);

// Judges a request to list the capture devices with their names: granted to the own origin
// when it may use any device at all.
[[nodiscard]] MediaDecision decide_device_info(
        std::string_view scheme, const MediaGrants& grants, std::string_view page_uri);

}
