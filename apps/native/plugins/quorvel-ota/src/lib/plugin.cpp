/*
 * Builds the plugin named quorvel, whose setup hands the shared OTA context to the app as managed
 * state and always succeeds.
 */
#include "lib/plugin.h"

namespace quorvel::ota {

shell::Plugin plugin(std::shared_ptr<OtaContext> context)
{
    shell::Plugin plugin;
    plugin.name = "quorvel";
    plugin.setup = [context](shell::AppHandle& app) -> Result<void> {
        app.manage(context);
        return {};
    };
    return plugin;
}

}
