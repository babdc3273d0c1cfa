// The shell as a whole, on a real display (the test runs under Xvfb): the ready sequence,
// plugin hooks, commands on both threads, events between native code and the page, and
// plugins registered while running. A small page from memory drives it through the bridge.
#include "app/app.h"

#include "log/logger.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <map>
#include <thread>

namespace {

using namespace quorvel::shell;

// Serves a two-file page from memory and writes a journal entry when the shell calls its set-up.
// The entry records whether the main window already existed, which shows where asset set-up falls
// relative to the other set-up steps.
class PageProvider final : public AssetProvider {
public:
    // `setup` writes through this pointer without a null check, so it must be set before the shell
    // runs.
    std::vector<std::string>* journal = nullptr;
    void setup(AppHandle& app) override {
        journal->push_back(app.main_window() ? "assets set up after window" : "assets set up without window");
    }
    std::optional<Bytes> get(std::string_view path) override {
        // Each step of the page script awaits the one before it, so its records reach the journal
        // in the listed order. The listener is registered first so that the native-ping asked for
        // at the end reaches the page's handler. A refused `late|hello` is caught and recorded as
        // "late refused …" instead of "late hi".
        static const std::map<std::string, std::string, std::less<>> files{
                {"index.html",
                        R"(<!doctype html><html><head><script type="module" src="page.js"></script></head><body>t</body></html>)"},
                {"page.js", R"JS(
const shell = window.__QUORVEL_SHELL__;
const handler = shell.transformCallback((event) => shell.invoke("plugin:probe|record", { text: "page got " + event.event + " " + event.payload }));
await shell.invoke("plugin:event|listen", { event: "native-ping", target: { kind: "Any" }, handler });
const slow = await shell.invoke("plugin:probe|slow", { n: 20 });
await shell.invoke("plugin:probe|record", { text: "slow answered " + slow });
const late = await shell.invoke("plugin:late|hello").catch((error) => "refused " + error);
await shell.invoke("plugin:probe|record", { text: "late " + late });
await shell.invoke("plugin:event|emit", { event: "page-ping", payload: 5 });
await shell.invoke("plugin:probe|ask_native_ping");
)JS"},
        };
        // The `std::less<>` comparator makes `find` accept the string_view directly. Any other
        // path yields nullopt.
        auto found = files.find(path);
        if (found == files.end())
            return std::nullopt;
        return Bytes::from_string(found->second);
    }
    std::vector<std::string> paths() override { return {"index.html", "page.js"}; }
    std::vector<std::string> page_hash_sources(std::string_view) override { return {}; }
};

TEST(ShellApp, ReadySequenceHooksCommandsAndEvents) {
    std::vector<std::string> journal;
    auto provider = std::make_shared<PageProvider>();
    provider->journal = &journal;

    Context context;
    context.package = {"Probe", "9.9.9"};
    context.identifier = "dev.tallowin.quorvel.test";
    context.names = {"quorvel-app", "__QUORVEL_SHELL__", "quorvel"};
    WindowConfig window;
    window.title = "probe";
    window.min_width = 380;
    window.min_height = 640;
    context.windows = {window};
    context.security_policy.add("default-src", {"'self'"});
    context.granted = GrantedSet("main");
    // Every command the page script invokes is granted here under the "main" label.
    context.granted.allow("probe", {"record", "slow", "ask_native_ping"});
    context.granted.allow("late", {"hello"});
    context.granted.allow("event", {"listen", "emit"});
    context.assets = provider;

    // Captured on the thread that calls `run` below, so the slow command can check that it was
    // moved to another thread.
    std::thread::id window_thread = std::this_thread::get_id();
    Plugin probe;
    probe.name = "probe";
    probe.setup = [&](AppHandle& app) -> quorvel::Result<void> {
        // The slow command reads this 41 back and answers 41 + 1 = 42, which the page records as
        // "slow answered 42".
        app.manage(std::make_shared<int>(41));
        journal.push_back("probe set up");
        return {};
    };
    probe.on_page_load = [&](AppHandle&, const PageLoadEvent& event) {
        journal.push_back(std::string(event.kind == PageLoadEvent::Kind::Started ? "load started " : "load finished ") +
                event.url);
    };
    std::vector<std::string> app_events;
    probe.on_app_event = [&](AppHandle&, const AppEvent& event) {
        // Only focus changes are kept, and only the first one is checked.
        if (event.kind == AppEvent::Kind::WindowFocus)
            app_events.push_back(event.window_label + (event.focused ? " focused" : " blurred"));
    };
    // Hears the page's page-ping (payload 5, dumped as "5") and the native-ping 42. The expected
    // order puts the plugin's entry for native-ping before the page's.
    probe.on_event = [&](AppHandle&, const std::string& event, const Json& payload) {
        journal.push_back("plugin got " + event + " " + payload.dump());
    };
    probe.commands = {
            {"record",
                    [&](AppHandle& app, const Invocation& call) -> quorvel::Result<Json> {
                        journal.push_back(call.args.at("text").get<std::string>());
                        // "page got native-ping 42" is the last entry the page records. Destroying
                        // the main window after it is what closes the window once every expected
                        // entry is in.
                        if (call.args.at("text") == "page got native-ping 42") {
                            // The window was asked to shrink below its minimum when it was set up.
                            int width = 0, height = 0;
                            // The set-up hook asked for 100×100, so the size must still respect
                            // the 380×640 minimum from the WindowConfig.
                            gtk_window_get_size(app.main_window(), &width, &height);
                            EXPECT_GE(width, 380);
                            EXPECT_GE(height, 640);
                            gtk_widget_destroy(GTK_WIDGET(app.main_window()));
                        }
                        return Json(nullptr);
                    }},
            {"slow",
                    [&](AppHandle& app, const Invocation& call) -> quorvel::Result<Json> {
                        // `Runs::OnBlockingPool` moves this command off the thread that called
                        // `run`. It sleeps for the page's n = 20 ms before answering.
                        EXPECT_NE(std::this_thread::get_id(), window_thread);
                        app.runtime().sleep(std::chrono::milliseconds(call.args.at("n").get<int>()));
                        return Json(*app.state<int>() + 1);
                    },
                    Runs::OnBlockingPool},
            {"ask_native_ping",
                    [&](AppHandle& app, const Invocation&) -> quorvel::Result<Json> {
                        // Native code emits from another thread; the shell brings it to the window thread.
                        std::thread([app]() mutable { app.emit("native-ping", 42); }).detach();
                        // Returns before the detached thread emits, so the page's await resolves
                        // first. The thread's lambda copies the handle rather than keeping the
                        // command's reference.
                        return Json(nullptr);
                    }},
    };

    auto built =
            Builder(std::move(context))
                    .plugin(std::move(probe))
                    .setup([&](AppHandle& app) -> quorvel::Result<void> {
                        journal.push_back(app.main_window() ? "setup hook after window" : "setup hook without window");
                        // Asks for a size below the configured minimum; the record command checks
                        // later that the minimum won.
                        gtk_window_resize(app.main_window(), 100, 100);
                        Plugin late;
                        late.name = "late";
                        late.commands = {{"hello",
                                [](AppHandle&, const Invocation&) -> quorvel::Result<Json> { return Json("hi"); }}};
                        // Registers a plugin while the shell runs. Its result becomes the hook's
                        // result, so a failed registration fails the hook.
                        return app.register_plugin(std::move(late));
                    })
                    .build();
    ASSERT_TRUE(built) << built.error();
    // `run` returns once the record command has destroyed the main window.
    ASSERT_TRUE(built->run());

    std::vector<std::string> const expected{
            "probe set up",
            "assets set up after window",
            "setup hook after window",
            "load started quorvel-app://localhost/index.html",
            "load finished quorvel-app://localhost/index.html",
            "slow answered 42",
            "late hi",
            "plugin got page-ping 5",
            "plugin got native-ping 42",
            "page got native-ping 42",
    };
    // The whole order is checked: plugin set-up, then asset set-up and the hook (both after the
    // window exists), then page loads, then the page's calls in script order.
    EXPECT_EQ(journal, expected);
    // The window took the keyboard focus when it was shown, and plugins heard of it.
    ASSERT_FALSE(app_events.empty());
    EXPECT_EQ(app_events.front(), "main focused");
}

// An error from the set-up hook is not raised at build time. It ends `run` with the message
// prefixed by "Failed to setup app: ".
TEST(ShellApp, SetupHookErrorEndsTheLoopWithTheMessage) {
    Context context;
    context.package = {"Probe", "9.9.9"};
    context.identifier = "dev.tallowin.quorvel.test";
    context.names = {"quorvel-app", "__QUORVEL_SHELL__", "quorvel"};
    // A default WindowConfig opens the window labelled "main" on index.html.
    context.windows = {WindowConfig{}};
    context.assets = std::make_shared<PageProvider>();
    std::vector<std::string> journal;
    // The cast is valid because the provider assigned just above is a PageProvider. Its `setup`
    // needs the journal set before `run`.
    static_cast<PageProvider&>(*context.assets).journal = &journal;
    auto built = Builder(std::move(context))
                         .setup([](AppHandle&) -> quorvel::Result<void> {
                             return std::unexpected(std::string("scheme registration: nope"));
                         })
                         .build();
    ASSERT_TRUE(built);
    auto ran = built->run();
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), "Failed to setup app: scheme registration: nope");
}

// Duplicate plugin names are refused by `build` itself, before anything runs, so no window
// configuration is needed.
TEST(ShellApp, BuildRefusesRepeatedPluginNames) {
    Context context;
    context.identifier = "dev.tallowin.quorvel.test";
    context.names = {"quorvel-app", "__QUORVEL_SHELL__", "quorvel"};
    context.assets = std::make_shared<PageProvider>();
    Plugin first;
    first.name = "store";
    Plugin second;
    second.name = "store";
    auto built = Builder(std::move(context)).plugin(std::move(first)).plugin(std::move(second)).build();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "plugin store is already registered");
}

}
