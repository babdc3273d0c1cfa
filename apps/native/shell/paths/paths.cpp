/*
 * Builds the per-user directories by appending to the XDG data directory: first the application
 * identifier, then "logs". An error from the data-directory lookup ends each chain.
 */
#include "paths/paths.h"

#include "env/xdg.h"

namespace quorvel::paths {

Result<std::filesystem::path> data_dir(const Environment& env) {
    return with_prefix("no data directory: ", env::xdg_dir(env::XdgDir::Data, env));
}

Result<std::filesystem::path> app_data_dir(std::string_view identifier, const Environment& env) {
    return TRY(data_dir(env)) / identifier;
}

Result<std::filesystem::path> log_dir(std::string_view identifier, const Environment& env) {
    return TRY(app_data_dir(identifier, env)) / "logs";
}

}
