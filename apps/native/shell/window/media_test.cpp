/*
 * Checks the media decisions for a window granted only the camera and for one granted nothing,
 * against own-origin pages, look-alike addresses and other schemes.
 */
#include "window/media.h"

#include <gtest/gtest.h>

namespace quorvel::shell::window {
namespace {

TEST(MediaPermissions, CameraOnlyForTheOwnOrigin) {
    // Camera only, so any request that includes audio is refused, whatever else it asks for.
    MediaGrants const camera{.camera = true, .microphone = false};
    struct Case {
        std::string_view page;
        bool audio;
        bool video;
        bool display;
        MediaDecision expected;
    };
    Case const cases[] = {
            {"quorvel-app://localhost/scan/bulk", false, true, false, MediaDecision::Allow},
            {"quorvel-app://localhost", false, true, false, MediaDecision::Allow},
            // Audio alone, or audio along with the camera, is refused as a whole.
            {"quorvel-app://localhost/scan/bulk", true, false, false, MediaDecision::Deny},
            {"quorvel-app://localhost/scan/bulk", true, true, false, MediaDecision::Deny},
            {"quorvel-app://localhost/", false, false, true, MediaDecision::Deny},
            {"quorvel-app://localhost/", false, false, false, MediaDecision::Deny},
            // Other origins, including look-alikes of the own one.
            {"https://example.com/", false, true, false, MediaDecision::Deny},
            {"quorvel-app://localhost.example.com/", false, true, false, MediaDecision::Deny},
            {"quorvel-app://evil/", false, true, false, MediaDecision::Deny},
            {"about:blank", false, true, false, MediaDecision::Deny},
            {"", false, true, false, MediaDecision::Deny},
    };
    for (auto const& c : cases) {
        // Every case is judged with the app's scheme; a failure prints the page and the devices
        // asked for.
        EXPECT_EQ(decide_user_media("quorvel-app", camera, {c.page, c.audio, c.video, c.display}), c.expected)
                << c.page << " audio " << c.audio << " video " << c.video;
    }
}

// With default grants both kinds of request are refused even for the own origin; one granted
// device is enough for the device list, though only for the own origin.
TEST(MediaPermissions, NothingWithoutAGrant) {
    EXPECT_EQ(decide_user_media("quorvel-app", {}, {"quorvel-app://localhost/", false, true, false}),
            MediaDecision::Deny);
    EXPECT_EQ(decide_device_info("quorvel-app", {}, "quorvel-app://localhost/"), MediaDecision::Deny);
    EXPECT_EQ(decide_device_info("quorvel-app", {.camera = true}, "quorvel-app://localhost/"), MediaDecision::Allow);
    EXPECT_EQ(decide_device_info("quorvel-app", {.camera = true}, "https://example.com/"), MediaDecision::Deny);
}

}
}
