#pragma once

#include "app/app.h"
#include "plugin/plugin.h"

// The program's side of the native self-update: the `updater` plugin and the background
// task that the set-up hook starts.
namespace quorvel::updater {

// The `updater` plugin. It grants no command to pages; its set-up reads the `endpoints`
// and `pubkey` settings of the configuration for the self-update task. Register it first,
// before `dialog`, `opener`, `store`, `deep-link` and `quorvel`.
shell::Plugin plugin();

// Starts the self-update task on the shell's runtime with a copy of the handle and returns
// at once: first check ten seconds later, then every six hours, until the runtime shuts down.
void start_self_update_task(shell::AppHandle app);

}
