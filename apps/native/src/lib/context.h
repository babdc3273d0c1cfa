#pragma once

#include "app/context.h"
#include "try.h"
#include "version.h"

#include <string>
#include <string_view>

namespace quorvel {

inline constexpr std::string_view k_product_name = "Quorvel";
inline constexpr std::string_view k_identifier = "dev.tallowin.quorvel";
// The program's own origin is k_scheme://localhost; its pages find the command bridge at
// window[k_bridge_object], which posts to the script message handler k_message_handler.
inline constexpr std::string_view k_scheme = "quorvel-app";
inline constexpr std::string_view k_bridge_object = "__QUORVEL_SHELL__";
inline constexpr std::string_view k_message_handler = "quorvel";
inline constexpr std::string_view k_ota_channel = "production";

// The origins the program talks to, from the build-time configuration.
struct Origins {
    std::string content;
    std::string api;
    std::string api_2;
    std::string analytics_ingest;
    std::string analytics_assets;
};

Origins configured_origins();

// "wss://host" for "https://host" and "ws://host" for "http://host" (local servers).
std::string websocket_origin(std::string_view origin);

// The nine directives of the pages' Content-Security-Policy, in order.
shell::ContentSecurityPolicy security_policy(const Origins& origins);

// The one grant for pages of the program's own origin in the window "main".
shell::GrantedSet granted_commands();

// Where the OTA pointer and the native update feed are published.
std::string ota_update_url(const Origins& origins);
std::string native_update_feed_url(const Origins& origins);

shell::Json plugin_settings(const Origins& origins);

// The whole application context with `assets` as its asset provider.
shell::Context application_context(std::shared_ptr<shell::AssetProvider> assets);

}
