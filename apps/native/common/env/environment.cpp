/*
 * Builds the two environment readers: one wraps getenv and copies any value into a string, the
 * other forwards each name to a lookup the caller supplies.
 */
#include "env/environment.h"

#include <cstdlib>

namespace quorvel::env {

Reader process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name))
            return std::string(value);
        return std::nullopt;
    };
}

Reader fixed_environment(std::function<std::optional<std::string>(const std::string& name)> lookup) {
    return [lookup = std::move(lookup)](const char* name) { return lookup(name); };
}

}
