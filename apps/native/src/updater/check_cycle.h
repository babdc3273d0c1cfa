#pragma once

#include "log/log_level.h"
#include "prompt.h"
#include "updater.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel::updater {

inline constexpr std::chrono::seconds k_first_check_delay{10};
inline constexpr std::chrono::seconds k_check_interval{21600};
// The product web site's root with the fragment of its Linux section.
inline constexpr std::string_view k_download_page_url = "https://quorvel.app/#linux";
// Log lines of the task carry the module path of this code as their target.
inline constexpr std::string_view k_log_target = "quorvel::updater::self_update";

// Everything the task needs from the world, injected so that the cycle is tested with
// scripted answers and a fake clock. In the program these are the updater, dialog and
// opener plugins, the shell's restart and logger, and the runtime's sleep, which ends early
// when the program exits.
struct SelfUpdateServices {
    std::function<Result<std::unique_ptr<Updater>>()> build_updater;
    EnvReader env;
    // Shows the two-button prompt and waits for the answer on a blocking worker; true when
    // accepted. An error (the prompt could not be shown) counts as declined.
    std::function<Result<bool>(PromptTexts const&)> ask;
    std::function<Result<void>(std::string const& url)> open_url;
    // Does not return in the program; tests record the call.
    std::function<void()> restart;
    std::function<void(LogLevel, std::string const&)> log;
    // Waits for the given time; false when the runtime is shutting down and the task should
    // end.
    std::function<bool(std::chrono::seconds)> wait;
};

enum class CycleOutcome { NoUpdate, Declined, Installed, OpenedDownloadPage, Failed };

// One check cycle: build the client, check, ask, then install and restart or open the
// download page. Failures are logged at warn and never remembered.
CycleOutcome run_check_cycle(SelfUpdateServices const& services);

// The task: first check after ten seconds, then one every six hours, for as long as the
// waits go on.
void run_self_update_task(SelfUpdateServices const& services);

}
