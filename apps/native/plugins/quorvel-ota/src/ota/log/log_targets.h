#pragma once

#include <string_view>

namespace quorvel::ota {

// The log target of the OTA component's own lines (start decision, health, update check).
// The plugin's set-up has a target of its own for the one line it logs there.
inline constexpr std::string_view k_ota_log_target = "quorvel_ota::ota";
inline constexpr std::string_view k_plugin_log_target = "quorvel_ota";

}
