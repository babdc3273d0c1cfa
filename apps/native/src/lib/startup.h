#pragma once

#include "asset/embedded_provider.h"
#include "ota/state/state.h"
#include "plugin/plugin.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The stack of the thread that builds the application context.
inline constexpr std::size_t k_context_thread_stack_bytes = 8388608;

// The start-up routine: builds the context, creates the OTA context, registers the plugins
// and runs the event loop until the main window is closed. Returns the process's exit status;
// a fatal failure has been written to standard error by then.
// `extra_plugins` let a measuring variant of the program (the benchmark) add its own hooks
// after the program's plugins; the program itself passes none.
int run(const shell::EmbeddedBundle& bundle, std::vector<std::string> arguments,
        std::vector<shell::Plugin> extra_plugins = {});

// The marker bytes as text: UTF-8 with every invalid sequence replaced by U+FFFD.
std::string decode_marker(std::string_view bytes);

// The embedded version and createdAt from the embedded assets' marker (or the fallbacks).
ota::BundleMeta embedded_meta(shell::AssetProvider& embedded);

}
