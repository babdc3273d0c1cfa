#pragma once

#include "app/app.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::shell::deep_link {

// The arguments that are URLs of one of `schemes` ("myapp:..."), in order.
std::vector<std::string> urls_from_arguments(
        const std::vector<std::string>& arguments, const std::vector<std::string>& schemes);

// The schemes of the plugin's desktop settings ({"desktop": {"schemes": [...]}}).
std::vector<std::string> desktop_schemes(const Json& settings);

struct Registration {
    std::filesystem::path applications_dir;
    // The program the desktop starts for a URL of the scheme.
    std::filesystem::path executable;
    std::string identifier;
    std::string product_name;
    std::string scheme;
};

// Writes the desktop entry whose MIME type is "x-scheme-handler/" + scheme, runs
// `update-desktop-database` on its directory and makes it the default with `xdg-mime default`.
// Exit statuses are not looked at; a file that cannot be written or a command that cannot be
// started is an error.
[[nodiscard]] Result<void> register_scheme(const Registration& registration);

// Registers every desktop scheme of the plugin's settings (the set-up hook calls this).
[[nodiscard]] Result<void> register_desktop_schemes(const AppHandle& app);

inline constexpr const char* k_new_url_event = "deep-link://new-url";

Plugin plugin();

}
