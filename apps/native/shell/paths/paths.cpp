#include "paths/paths.h"

#include <cstdlib>

namespace quorvel::paths {

Environment process_environment() {
    return [](const char* name) -> const char* { return std::getenv(name); };
}

Result<std::filesystem::path> data_dir(const Environment& env) {
    if (const char* xdg = env("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg);
    const char* home = env("HOME");
    if (!home || home[0] != '/')
        return std::unexpected(std::string("no data directory: HOME is not set to an absolute path"));
    return std::filesystem::path(home) / ".local" / "share";
}

Result<std::filesystem::path> app_data_dir(std::string_view identifier, const Environment& env) {
    return TRY(data_dir(env)) / identifier;
}

Result<std::filesystem::path> log_dir(std::string_view identifier, const Environment& env) {
    return TRY(app_data_dir(identifier, env)) / "logs";
}

}
