#pragma once

#include "app/app.h"

#include <filesystem>
#include <string>

namespace quorvel::shell::opener {

// Hands `url` to the desktop's default handler for its scheme. Any thread.
[[nodiscard]] Result<void> open_url(const std::string& url);

// Shows `path` selected in the desktop's file manager (or opens its folder when no file
// manager answers on the session bus).
[[nodiscard]] Result<void> reveal_item_in_dir(const std::filesystem::path& path);

// The opener's page start script: external links (target "_blank", or Ctrl/Shift held) with
// an http, https, mailto or tel address go to `open_url` instead of a new web view.
extern const char* const k_click_listener_script;

Plugin plugin();

}
