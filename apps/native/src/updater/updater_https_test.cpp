/*
 * Runs the self-update check cycle end to end against a node content server speaking HTTPS on
 * loopback. The suite setup uses openssl to make a throwaway certificate authority and server
 * certificate, and makes a minisign key pair. It then starts the server in a child process and
 * reads the server's origin from the first line it prints. Each test calls publish to place a
 * package, its signature and a feed under the server root. It then runs run_check_cycle with
 * services that record prompts, logs, opened URLs and restarts in m_events. Finally it checks the
 * outcome, the events and the AppImage file left behind.
 */
#include "check_cycle.h"
#include "minisign.h"
#include "testing/files.h"
#include "text/base64.h"
#include "version.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A whole check cycle against the content server speaking HTTPS on 127.0.0.1 with a
// certificate from a test authority, packages signed by the real minisign command.
namespace quorvel::updater {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::write_file;

// Base64 of raw bytes. It is used both for the public key file, which becomes the pubkey setting,
// and for the .minisig file, which goes into the feed's signature field.
std::string base64_of(std::string_view text) {
    return text::base64_encode({reinterpret_cast<std::uint8_t const*>(text.data()), text.size()});
}

// std::system returns zero only when the shell ran and the command exited with status 0. All
// output is discarded and stdin is closed, so a failing command shows only as false.
bool run(std::string const& command) {
    return std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) == 0;
}

// The feed's path under the server's www root; the setup creates the same directories on disk.
constexpr char const* k_feed_path = "/quorvel-production-catalog/downloads/linux/update.json";

class HttpsUpdate : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id gives each run its own directory. remove_all clears whatever an earlier
        // run with the same id left behind.
        s_dir = fs::temp_directory_path() / ("quorvel-updater-https-" + std::to_string(::getpid()));
        fs::remove_all(s_dir);
        fs::create_directories(s_dir / "www/quorvel-production-catalog/downloads/linux");
        auto at = [](char const* name) { return (s_dir / name).string(); };

        write_file(s_dir / "server.ext",
                "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        // A self-signed authority valid for two days. Only a fetcher given ca.pem as its extra CA
        // file trusts certificates it issues.
        ASSERT_TRUE(run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
                        "'/CN=Quorvel Test CA'"
                        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign -keyout " +
                at("ca.key") + " -out " + at("ca.pem")));
        ASSERT_TRUE(run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 -keyout " +
                at("server.key") + " -out " + at("server.csr")));
        ASSERT_TRUE(run("openssl x509 -req -days 2 -in " + at("server.csr") + " -CA " + at("ca.pem") + " -CAkey " +
                at("ca.key") + " -CAcreateserial -extfile " + at("server.ext") + " -out " + at("server.pem")));
        // -W makes a secret key without a password, so signing in publish needs no input; run
        // closes stdin, so a password prompt could not be answered.
        ASSERT_TRUE(run(std::string(QUORVEL_MINISIGN_PATH) + " -G -W -p " + at("key.pub") + " -s " + at("key.sec")));
        // The pubkey setting is the whole public key file, comment line included, in Base64.
        s_pubkey = base64_of(read_file(s_dir / "key.pub"));

        // The child's stdout is redirected into this pipe so the parent can read the line
        // announcing the port the server picked for --port 0.
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        s_server = ::fork();
        // If execlp fails, the child exits with 127 without returning into the test code. The
        // parent then reads end of file, since it closed its own write end, and the fgets
        // assertion fails.
        if (s_server == 0) {
            // A test that crashes must not leave the server holding CTest's output pipe.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::execlp(QUORVEL_NODE_PATH, "node", QUORVEL_CONTENT_SERVER, "--root", at("www").c_str(), "--port", "0",
                    "--tls-cert", at("server.pem").c_str(), "--tls-key", at("server.key").c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* stream = ::fdopen(out[0], "r");
        char line[256] = {};
        ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr) << "the content server did not start";
        std::string_view text(line);
        ASSERT_TRUE(text.starts_with("listening on https://")) << text;
        text.remove_prefix(std::string_view("listening on ").size());
        s_origin = std::string(text.substr(0, text.find('\n')));
    }

    // The server is signalled and then reaped, so it does not outlive the suite. s_server stays -1
    // when fork never ran, and then this step is skipped.
    static void TearDownTestSuite() {
        if (s_server > 0) {
            ::kill(s_server, SIGTERM);
            ::waitpid(s_server, nullptr, 0);
        }
        fs::remove_all(s_dir);
    }

    // Every test starts from an executable file holding "old program". A failed update therefore
    // shows as unchanged content, and the success test can check that mode 0755 survives the
    // replacement.
    void SetUp() override {
        m_appimage = s_dir / "Quorvel-x86_64.AppImage";
        write_file(m_appimage, "old program");
        fs::permissions(m_appimage, fs::perms(0755));
    }

public:
    // Publishes `package` with a minisign signature made over `signed_bytes` (its trusted
    // comment naming `signed_version`, by default the offered one) and a feed offering `version`.
    void publish(std::string const& version, std::string const& package, std::string const& signed_bytes,
            std::string signed_version = {}) {
        // An empty signed_version makes the trusted comment name the offered version; the rollback
        // case passes an older one instead.
        if (signed_version.empty())
            signed_version = version;
        auto downloads = s_dir / "www/quorvel-production-catalog/downloads/linux";
        write_file(downloads / "Quorvel-new.AppImage", package);
        // The signature is made over a separate file, so a test can sign bytes other than the
        // published package.
        write_file(s_dir / "signed", signed_bytes);
        // The trusted comment carries the tab-separated "version:" field that the updater compares
        // with the feed's version.
        ASSERT_TRUE(run(std::string(QUORVEL_MINISIGN_PATH) + " -S -s " + (s_dir / "key.sec").string() + " -m " +
                (s_dir / "signed").string() + " -x " + (s_dir / "signed.minisig").string() +
                " -t 'timestamp:1\tversion:" + signed_version + "'"));
        // The feed offers the package at the server's own origin and carries the .minisig file in
        // Base64 as its signature.
        write_file(downloads / "update.json",
                R"({"version":")" + version +
                        R"(","pub_date":"2026-12-12T10:00:00Z","platforms":{"linux-x86_64":{"url":")" + s_origin +
                        "/quorvel-production-catalog/downloads/linux/Quorvel-new.AppImage" + R"(","signature":")" +
                        base64_of(read_file(s_dir / "signed.minisig")) + R"("}}})");
    }

protected:
    // ca becomes the fetcher's extra certificate authority; std::nullopt leaves only the system
    // certificate store.
    SelfUpdateServices services(std::optional<std::string> ca) {
        auto appimage = m_appimage.string();
        return {
                .build_updater = [this, ca, appimage]() -> Result<std::unique_ptr<Updater>> {
                    // The updater's environment answers only APPIMAGE, the file to replace, and
                    // LANG; every other name reads as unset.
                    auto env = [appimage](char const* name) -> std::optional<std::string> {
                        if (std::string_view(name) == "APPIMAGE")
                            return appimage;
                        if (std::string_view(name) == "LANG")
                            return "en_US.UTF-8";
                        return std::nullopt;
                    };
                    return UpdateClient::build({.endpoints = {s_origin + k_feed_path}, .pubkey = s_pubkey},
                            std::string(k_product_version), make_update_fetcher(ca), env);
                },
                .env = [appimage](char const* name) -> std::optional<std::string> {
                    // The cycle's own environment knows only APPIMAGE.
                    return std::string_view(name) == "APPIMAGE" ? std::optional(appimage) : std::nullopt;
                },
                .ask = [this](PromptTexts const& texts) -> Result<bool> {
                    m_events.push_back("ask " + texts.message);
                    // Always agrees, so every offered update goes on to download and verification.
                    return true;
                },
                .open_url = [this](std::string const& url) -> Result<void> {
                    m_events.push_back("open " + url);
                    return {};
                },
                .restart = [this] { m_events.push_back("restart"); },
                .log = [this](LogLevel, std::string const& text) { m_events.push_back(text); },
                .wait = [](std::chrono::seconds) { return false; },
        };
    }

    // Suite-wide state set once in SetUpTestSuite and shared by all tests in the fixture.
    static inline fs::path s_dir;
    static inline std::string s_origin;
    static inline std::string s_pubkey;
    static inline pid_t s_server = -1;

    fs::path m_appimage;
    // Prompts, opened URLs, log lines and restarts, in the order they happened.
    std::vector<std::string> m_events;
};

TEST_F(HttpsUpdate, ReplacesTheAppImageAndAsksForARestart) {
    // The padding makes a package of roughly 300 kB, so the download and the signature check
    // handle more than a trivial body.
    std::string const package = "#!/bin/sh\necho 'Quorvel 1.58.1'\n" + std::string(300000, 'q');
    publish("1.58.1", package, package);
    // The "same version" case below gets NoUpdate for 1.58.0, so 1.58.1 is newer than the running
    // version and the cycle prompts and installs.
    EXPECT_EQ(run_check_cycle(services(s_dir / "ca.pem")), CycleOutcome::Installed);

    std::vector<std::string> const expected{
            "ask Quorvel 1.58.1 is available. Install now and restart?", "updated to 1.58.1, restarting", "restart"};
    EXPECT_EQ(m_events, expected);
    EXPECT_EQ(read_file(m_appimage), package);
    // The mode is checked after the rename, so the replacement must keep the file executable.
    struct stat info { };
    ASSERT_EQ(::stat(m_appimage.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST_F(HttpsUpdate, FailuresLeaveTheRunningFileUntouched) {
    struct Case {
        char const* name;
        std::function<void(HttpsUpdate&)> publish;
        CycleOutcome outcome;
        std::vector<std::string> events;
    };
    std::string const prompt = "ask Quorvel 1.58.1 is available. Install now and restart?";
    // The cases share the suite directory and run in order. Each publish overwrites the previous
    // feed and package, and "feed missing" removes the feed that the case before it left behind.
    Case const cases[] = {
            {"signature over other bytes", [](HttpsUpdate& t) { t.publish("1.58.1", "evil program", "good program"); },
                    CycleOutcome::Failed, {prompt, "update check failed: package signature verification failed"}},
            {"an old genuine package offered as new",
                    [](HttpsUpdate& t) { t.publish("1.58.1", "old genuine program", "old genuine program", "1.50.0"); },
                    CycleOutcome::Failed,
                    {prompt, "update check failed: package is signed as version 1.50.0, the feed offers 1.58.1"}},
            {"package missing",
                    [](HttpsUpdate& t) {
                        t.publish("1.58.1", "new program", "new program");
                        // The feed stays valid but its package URL now answers 404, so the failure
                        // comes from the download step after the prompt.
                        fs::remove(s_dir / "www/quorvel-production-catalog/downloads/linux/Quorvel-new.AppImage");
                    },
                    CycleOutcome::Failed, {prompt, "update check failed: Download request failed with status: 404"}},
            {"feed missing",
                    [](HttpsUpdate&) {
                        fs::remove(s_dir / "www/quorvel-production-catalog/downloads/linux/update.json");
                    },
                    CycleOutcome::Failed, {"update check failed: update feed request failed with status: 404"}},
            {"same version", [](HttpsUpdate& t) { t.publish("1.58.0", "new program", "new program"); },
                    CycleOutcome::NoUpdate, {}},
    };
    for (auto const& test : cases) {
        m_events.clear();
        test.publish(*this);
        EXPECT_EQ(run_check_cycle(services(s_dir / "ca.pem")), test.outcome) << test.name;
        EXPECT_EQ(m_events, test.events) << test.name;
        EXPECT_EQ(read_file(m_appimage), "old program") << test.name;
        // A leftover entry starting with ".Quorvel" would be a temporary download next to the
        // AppImage; none may remain after any failure.
        for (auto const& entry : fs::directory_iterator(s_dir))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".Quorvel")) << test.name << ": " << entry.path();
    }
}

TEST_F(HttpsUpdate, TheSystemStoreAloneDoesNotTrustTheTestAuthority) {
    // Without the test authority the TLS handshake fails while fetching the feed. The cycle
    // therefore logs one failure and never prompts.
    publish("1.58.1", "new program", "new program");
    EXPECT_EQ(run_check_cycle(services(std::nullopt)), CycleOutcome::Failed);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_TRUE(m_events[0].starts_with("update check failed: ")) << m_events[0];
    EXPECT_EQ(read_file(m_appimage), "old program");
}

}
}
