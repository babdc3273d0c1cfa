#pragma once

#include "app/app.h"
#include "ota/mod/context.h"

#include <memory>

namespace quorvel::ota {

// The program's own `quorvel` plugin. It shares the OTA context with the OTA asset source and
// keeps it as managed state (AppHandle::state<OtaContext>()).
shell::Plugin plugin(std::shared_ptr<OtaContext> context);

}
