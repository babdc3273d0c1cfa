/*
 * Provides the "resources" command set, whose one query, close, removes an id from the app's
 * resource table and answers null on success.
 */
#include "builtins/internal/command_sets.h"

#include "builtins/internal/command_args.h"

#include <cstdint>

namespace quorvel::shell::builtins::internal {

Plugin resources_plugin() {
    Plugin plugin;
    plugin.name = "resources";
    plugin.commands = {
            query("close",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        // The id must be an unsigned JSON number that fits in 32 bits, so
                        // 4294967296 or -1 is rejected before the narrowing get. An id the table
                        // does not know gives an error naming it.
                        auto rid = call.args.find("rid");
                        if (rid == call.args.end() || !rid->is_number_unsigned() ||
                                rid->get<std::uint64_t>() > UINT32_MAX)
                            return std::unexpected(std::string("rid: expected a resource id"));
                        if (!app.resources().close(rid->get<std::uint32_t>()))
                            return std::unexpected("unknown resource id " + std::to_string(rid->get<std::uint32_t>()));
                        return Json(nullptr);
                    }),
    };
    return plugin;
}

}
