/*
 * Drives the check cycle and the task with a World that fakes every service and appends each
 * effect, as text, to one event list. Tests can then assert both the outcome and the exact order
 * of calls.
 */
#include "check_cycle.h"

#include <gtest/gtest.h>

#include <map>

namespace quorvel::updater {
namespace {

// Defaults: the check finds no update (an empty optional, not an error) and any install succeeds.
struct Script {
    Result<std::optional<UpdateFound>> check = std::optional<UpdateFound>{};
    Result<void> install{};
};

// Every observable effect in the order it happened, so tests can assert on sequence.
using Events = std::vector<std::string>;

class ScriptedUpdater final : public Updater {
public:
    // Keeps a reference to the World's events, so the World must outlive the updater.
    ScriptedUpdater(Script script, Events& events) : m_script(std::move(script)), m_events(events) { }
    Result<std::optional<UpdateFound>> check() override { return m_script.check; }
    Result<void> download_and_install(UpdateFound const& update) override {
        m_events.push_back("install " + update.version);
        return m_script.install;
    }

private:
    Script m_script;
    Events& m_events;
};

UpdateFound found(std::string version) {
    return UpdateFound{std::move(version), {}};
}

// By default the updater builds, finds nothing, the prompt is accepted and opening a URL succeeds;
// each case overrides only what it needs.
struct World {
    std::map<std::string, std::string> env{};
    Result<Script> updater = Script{};
    Result<bool> answer = true;
    Result<void> open_result{};
    Events events{};

    // Every service captures this, so a World must not be copied or moved after services() is
    // called, or the callbacks would record into the old object.
    SelfUpdateServices services() {
        return {
                .build_updater = [this]() -> Result<std::unique_ptr<Updater>> {
                    events.push_back("build");
                    if (!updater)
                        return std::unexpected(updater.error());
                    // The script is copied into each new updater, so every build starts from the
                    // same answers.
                    return std::make_unique<ScriptedUpdater>(*updater, events);
                },
                .env = [this](char const* name) -> std::optional<std::string> {
                    // Unset names give nullopt, distinct from a name set to an empty string. The
                    // German case relies on this: an empty LC_ALL there falls through to LANG, and
                    // an empty APPIMAGE still counts as an AppImage install.
                    if (auto value = env.find(name); value != env.end())
                        return value->second;
                    return std::nullopt;
                },
                .ask =
                        [this](PromptTexts const& texts) {
                            events.push_back("ask " + texts.title + " | " + texts.message);
                            return answer;
                        },
                .open_url =
                        [this](std::string const& url) {
                            events.push_back("open " + url);
                            return open_result;
                        },
                .restart = [this] { events.push_back("restart"); },
                .log =
                        [this](LogLevel level, std::string const& text) {
                            // Any level other than Warn or Info is recorded with the prefix error.
                            events.push_back((level == LogLevel::Warn                  ? "warn "
                                                             : level == LogLevel::Info ? "info "
                                                                                       : "error ") +
                                    text);
                        },
                .wait = [](std::chrono::seconds) { return true; },
        };
    }
};

TEST(CheckCycle, Outcomes) {
    // The English AppImage prompt, expected whenever APPIMAGE is set and no language variable is.
    std::string const appimage_prompt = "ask Update available | Quorvel 1.58.1 is available. Install now and restart?";
    struct Case {
        char const* name;
        World world;
        CycleOutcome outcome;
        Events events;
    };
    Case cases[] = {
            {"no update", {.env = {{"APPIMAGE", "/a"}}}, CycleOutcome::NoUpdate, {"build"}},
            {"client cannot be built", {.updater = std::unexpected(std::string("the updater has no endpoint"))},
                    CycleOutcome::Failed, {"build", "warn update check failed: the updater has no endpoint"}},
            {"check fails", {.updater = Script{.check = std::unexpected(std::string("GET x: timeout"))}},
                    CycleOutcome::Failed, {"build", "warn update check failed: GET x: timeout"}},
            {"AppImage accepted (APPIMAGE empty, German)",
                    {.env = {{"APPIMAGE", ""}, {"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}},
                            .updater = Script{.check = found("1.58.1")}},
                    CycleOutcome::Installed,
                    {"build",
                            "ask Update verfügbar | Quorvel 1.58.1 ist verfügbar. Jetzt installieren und neu starten?",
                            "install 1.58.1", "info updated to 1.58.1, restarting", "restart"}},
            {"AppImage install fails",
                    {.env = {{"APPIMAGE", "/a"}},
                            .updater = Script{.check = found("1.58.1"),
                                    .install = std::unexpected(std::string("package signature verification failed"))}},
                    CycleOutcome::Failed,
                    {"build", appimage_prompt, "install 1.58.1",
                            "warn update check failed: package signature verification failed"}},
            {"other install opens the download page",
                    {.env = {{"LANG", "en_US.UTF-8"}}, .updater = Script{.check = found("1.58.1")}},
                    CycleOutcome::OpenedDownloadPage,
                    {"build", "ask New version | Quorvel 1.58.1 is available. Open the download page?",
                            "open https://quorvel.app/#linux"}},
            {"opener fails",
                    {.updater = Script{.check = found("2.0.0")},
                            .open_result = std::unexpected(std::string("no browser"))},
                    CycleOutcome::Failed,
                    {"build", "ask New version | Quorvel 2.0.0 is available. Open the download page?",
                            "open https://quorvel.app/#linux", "warn update check failed: no browser"}},
            {"declined", {.env = {{"APPIMAGE", "/a"}}, .updater = Script{.check = found("1.58.1")}, .answer = false},
                    CycleOutcome::Declined, {"build", appimage_prompt}},
            {"dialog cannot be shown counts as declined, silently",
                    {.env = {{"APPIMAGE", "/a"}},
                            .updater = Script{.check = found("1.58.1")},
                            .answer = std::unexpected(std::string("no display"))},
                    CycleOutcome::Declined, {"build", appimage_prompt}},
    };
    // Not const: services() is a non-const member and its callbacks append to the case's own event
    // list.
    for (auto& test : cases) {
        EXPECT_EQ(run_check_cycle(test.world.services()), test.outcome) << test.name;
        EXPECT_EQ(test.world.events, test.events) << test.name;
    }
}

TEST(CheckCycle, TaskWaitsTenSecondsThenSixHoursAndRemembersNothing) {
    // Declining ends every cycle at the prompt, so only waits, builds and prompts appear in the
    // events.
    World world{.env = {{"APPIMAGE", "/a"}}, .updater = Script{.check = found("1.58.1")}, .answer = false};
    auto services = world.services();
    std::vector<std::chrono::seconds> waits;
    services.wait = [&](std::chrono::seconds duration) {
        world.events.push_back("wait " + std::to_string(duration.count()));
        waits.push_back(duration);
        // The first two waits return true and the third false, giving waits of 10, 21600 and 21600
        // seconds with two cycles between them.
        return waits.size() < 3;
    };
    run_self_update_task(services);

    // A declined prompt is shown again on the next cycle with a freshly built client.
    std::string const prompt = "ask Update available | Quorvel 1.58.1 is available. Install now and restart?";
    // "build" in both cycles shows that the client is made anew and that the declined answer is
    // not remembered.
    Events const expected{"wait 10", "build", prompt, "wait 21600", "build", prompt, "wait 21600"};
    EXPECT_EQ(world.events, expected);
}

TEST(CheckCycle, FailedCycleDoesNotStopTheTask) {
    World world{.updater = std::unexpected(std::string("feed down"))};
    auto services = world.services();
    int waits = 0;
    // Two waits succeed before the third cancels, so two cycles run and both fail.
    services.wait = [&](std::chrono::seconds) { return ++waits < 3; };
    run_self_update_task(services);
    // Both warnings appear, so the first Failed outcome did not end the loop.
    EXPECT_EQ(std::count(world.events.begin(), world.events.end(), "warn update check failed: feed down"), 2);
}

TEST(CheckCycle, TaskEndsBeforeTheFirstCheckWhenTheFirstWaitIsCancelled) {
    World world;
    auto services = world.services();
    // The first wait is cancelled, so the task returns before building a client and records
    // nothing.
    services.wait = [](std::chrono::seconds) { return false; };
    run_self_update_task(services);
    EXPECT_TRUE(world.events.empty());
}

}
}
