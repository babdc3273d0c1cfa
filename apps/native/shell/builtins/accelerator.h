#pragma once

#include "try.h"

#include <string>
#include <string_view>

// Keyboard shortcuts of menu items, as pages write them. Parsing needs no window or display, so
// it is tested on its own.
namespace quorvel::shell::builtins {

struct Accelerator {
    // As the page wrote it ("CmdOrCtrl+Shift+N").
    std::string text;
    unsigned key = 0;
    unsigned modifiers = 0;
};

// Parses "Ctrl+Shift+N", "CmdOrCtrl+Q", "Alt+F4", "F11" and the like. A printable key needs Ctrl,
// Alt or Super: as a bare key (or with Shift alone) it would take typing away from the page.
[[nodiscard]] Result<Accelerator> parse_accelerator(std::string_view text);

}
