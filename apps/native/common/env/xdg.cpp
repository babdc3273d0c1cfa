/*
 * Resolves the user's home and per-user XDG directories through an injected reader, so tests can
 * supply any environment. xdg_dir uses the variable when it is absolute, otherwise builds on
 * home_dir and passes on its error unchanged.
 */
#include "env/xdg.h"

namespace quorvel::env {

Result<std::filesystem::path> home_dir(const Reader& env) {
    auto home = env("HOME");
    if (!home || !home->starts_with('/'))
        return std::unexpected(std::string("HOME is not set to an absolute path"));
    return std::filesystem::path(*home);
}

Result<std::filesystem::path> xdg_dir(XdgDir dir, const Reader& env) {
    struct Names {
        const char* variable;
        const char* fallback;
    };
    auto names = dir == XdgDir::Data ? Names{"XDG_DATA_HOME", ".local/share"}
            : dir == XdgDir::Config  ? Names{"XDG_CONFIG_HOME", ".config"}
                                     : Names{"XDG_CACHE_HOME", ".cache"};
    // An empty or relative value is treated as unset, so "relative" falls through to the
    // HOME-based default.
    if (auto value = env(names.variable); value && value->starts_with('/'))
        return std::filesystem::path(*value);
    return TRY(home_dir(env)) / names.fallback;
}

}
