#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quorvel::env {

// Reads an environment variable; nullopt when it is unset. Injected wherever the environment
// steers behaviour, so that tests never touch the real one.
using Reader = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment.
Reader process_environment();

// A reader over a fixed table, for tests and for tools that pass a chosen environment on.
Reader fixed_environment(std::function<std::optional<std::string>(const std::string& name)> lookup);

}
