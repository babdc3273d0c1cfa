#pragma once

#include "acl/granted.h"
#include "asset/asset_provider.h"
#include "csp/policy.h"
#include "plugin/plugin.h"
#include "window/media.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::shell {

struct PackageInfo {
    std::string name;
    std::string version;
};

struct WindowConfig {
    std::string label = "main";
    bool create = true;
    // The application page of the program's own origin that the window opens first.
    std::string url = "index.html";
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool center = true;
    bool resizable = true;
    bool file_drop_enabled = true;
    // The capture devices its pages of the own origin may use; granted for the session only.
    window::MediaGrants media;
};

struct Icon {
    int width = 0;
    int height = 0;
    // width × height × 4 bytes, row by row, not premultiplied.
    std::span<const std::byte> rgba;
};

// The names by which pages reach the program. The shell has none of its own: the program
// chooses them, and they are part of its contract with its pages.
struct ShellNames {
    // The custom URI scheme of the program's own origin ("<scheme>://localhost").
    std::string scheme;
    // The window property that holds the bridge object in every page of that origin.
    std::string bridge_object;
    // The WebKit script message handler the bridge posts its requests to.
    std::string message_handler;
};

// Everything the shell is built from; fixed at build time by the program.
struct Context {
    PackageInfo package;
    // The application identifier (reverse domain name): the name of the per-user data and
    // cache directories and of the desktop entries.
    std::string identifier;
    ShellNames names;
    std::vector<WindowConfig> windows;
    ContentSecurityPolicy security_policy;
    // Settings of each plugin by its name ({"updater": {"endpoints": [...], ...}, ...}).
    Json plugin_settings = Json::object();
    GrantedSet granted;
    Icon icon;
    std::shared_ptr<AssetProvider> assets;
};

}
