#pragma once

#include "ota/state/context.h"
#include "ota/state/state.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::ota {

// Decides once per process which bundle is served and stores the result in the context's
// start decision cell; later calls return the stored result and drop their argument. The
// asset source's set-up and the plugin's set-up both call it, and whichever comes first
// decides. Without an app data directory, or with OTA off, the embedded bundle is served and
// nothing is read, written or deleted.
const StartDecision& ensure_start_decision(
        OtaContext& context, const std::optional<std::filesystem::path>& app_data_dir);

// The guard in front of every asset request: a request that finds no decision yet pins this
// process to the embedded bundle (logged once), and one that arrives while the decision runs
// on another thread waits for it.
const StartDecision& decision_for_request(OtaContext& context);

// Logs an info line under the OTA target and keeps it in the note list, because lines logged
// before the logger is ready reach no output and the background worker logs them again.
void note(OtaContext& context, std::string message);

// A slot is newer than the embedded bundle when its version differs and its createdAt sorts
// after the embedded one byte by byte (an empty embedded createdAt is older than any).
bool newer_than_embedded(const Slot& slot, std::string_view embedded_version, std::string_view embedded_created_at);

}
