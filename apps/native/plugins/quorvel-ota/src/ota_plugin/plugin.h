#pragma once

#include "app/app.h"
#include "ota/state/context.h"

#include <memory>

namespace quorvel::ota {

// The program's own `quorvel` plugin: at set-up it makes sure the start decision is made,
// keeps the OTA context as managed state (AppHandle::state<OtaContext>()) and starts the
// background worker; it runs due update checks when the application resumes or a window
// gains focus, starts the ready timer when a page has loaded, and answers `ota_status`,
// `bundle_ready` and `ota_check`.
shell::Plugin plugin(std::shared_ptr<OtaContext> context);

// The answer of `ota_status`, with its keys in their fixed order.
shell::Json status_answer(OtaContext& context);

}
