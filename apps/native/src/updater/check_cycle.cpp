/*
 * Runs one update check, and the periodic task around it, through injected services. cycle stops
 * at the first failing step through TRY, and run_check_cycle turns that error into a warn log line
 * and CycleOutcome::Failed.
 */
#include "check_cycle.h"

namespace quorvel::updater {

namespace {

enum class Answer { Declined, Accepted };

Result<CycleOutcome> cycle(SelfUpdateServices const& services) {
    auto updater = TRY(services.build_updater());
    auto found = TRY(updater->check());
    if (!found)
        return CycleOutcome::NoUpdate;

    // Both are decided afresh at each prompt: the environment of a long-running process
    // does not change, but nothing is gained by remembering it either.
    auto kind = install_kind(services.env);
    auto texts = prompt_texts(kind, prompt_language(services.env), found->version);
    // A prompt that cannot be shown reads as a refusal, so it ends the cycle quietly rather than
    // as a failure.
    auto answer = services.ask(texts).value_or(false) ? Answer::Accepted : Answer::Declined;
    if (answer == Answer::Declined)
        return CycleOutcome::Declined;

    if (kind == InstallKind::AppImage) {
        TRY_VOID(updater->download_and_install(*found));
        services.log(LogLevel::Info, "updated to " + found->version + ", restarting");
        services.restart();
        return CycleOutcome::Installed;
    }
    TRY_VOID(services.open_url(std::string(k_download_page_url)));
    return CycleOutcome::OpenedDownloadPage;
}

}

CycleOutcome run_check_cycle(SelfUpdateServices const& services) {
    auto outcome = cycle(services);
    if (outcome)
        return *outcome;
    services.log(LogLevel::Warn, "update check failed: " + outcome.error());
    return CycleOutcome::Failed;
}

void run_self_update_task(SelfUpdateServices const& services) {
    if (!services.wait(k_first_check_delay))
        return;
    // Each wait that returns true is followed by one cycle; outcomes are ignored, so a failed
    // cycle never ends the loop.
    do {
        run_check_cycle(services);
    } while (services.wait(k_check_interval));
}

}
