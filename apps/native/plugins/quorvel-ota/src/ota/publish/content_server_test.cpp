/*
 * Runs a bundle installation end to end against the content-server script, which runs in a child
 * Node process over HTTPS. ContentServer forks, starts node on port 0 with the test's certificate,
 * and reads the origin from the first line the server prints; its destructor stops the process.
 * The test makes a self-signed certificate with the openssl command line and publishes one bundle
 * into the served tree. It then installs the bundle twice: once without trusting the certificate,
 * which must fail and leave nothing behind, and once with it.
 */
#include "ota/publish/publish.h"
#include "ota/testing/fixtures.h"
#include "ota/update/install.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::ota;
using namespace quorvel::ota::testing;

// The local content server (tools/content-server) in a child process, over HTTPS with a
// certificate of our own.
class ContentServer {
public:
    // If the server cannot be started, origin stays empty, and the test checks for that before it
    // uses the origin.
    ContentServer(const fs::path& root, const fs::path& cert, const fs::path& key) {
        int out[2];
        if (::pipe(out) != 0)
            return;
        m_pid = ::fork();
        // In the child, stdout is redirected into the pipe so the parent can read the origin; exit
        // status 127 marks an exec that failed.
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            auto script = std::string(QUORVEL_SOURCE_DIR) + "/tools/content-server/server.mjs";
            ::execlp("node", "node", script.c_str(), "--root", root.c_str(), "--port", "0", "--tls-cert", cert.c_str(),
                    "--tls-key", key.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* stream = ::fdopen(out[0], "r");
        char line[256] = {};
        if (stream && std::fgets(line, sizeof line, stream)) {
            std::string text = line;
            // Only the first line is read. 13 is the length of "listening on ", and the origin
            // runs from there up to the newline.
            if (text.starts_with("listening on "))
                m_origin = text.substr(13, text.find('\n') - 13);
        }
        if (stream)
            std::fclose(stream);
    }

    // SIGTERM followed by waitpid, so the child process does not outlive the test.
    ~ContentServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    const std::string& origin() const { return m_origin; }

private:
    pid_t m_pid = -1;
    std::string m_origin;
};

TEST(ContentServerInstall, InstallsOverHttpsWithAnExtraCa) {
    TempDir temp;
    auto const cert = temp.path() / "cert.pem";
    auto const key = temp.path() / "key.pem";
    auto command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1"
            " -addext subjectAltName=IP:127.0.0.1 -keyout " +
            key.string() + " -out " + cert.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    ManifestFacts facts{{"3.0.0", "2026-07-01T00:00:00.000Z", 2, {}, {}}, "6.0.0", {}};
    auto built = build_bundle({{"index.html", "<script>abc</script>"}}, facts, k_test_secret_seed);
    ASSERT_TRUE(built);
    // The served tree mirrors the path of the update URL. The bundle URL is relative, and
    // install_bundle resolves it against update_url, as the expected error text shows.
    auto const ota_path = temp.path() / "root/quorvel-production-catalog/ota/production";
    write_file(ota_path / "bundles/3.0.0.tar.gz", built->archive);
    auto bundle = built->pointer_bundle;
    // Only the archive is served, and latest.json is never written, because the bundle record is
    // passed to install_bundle directly.
    bundle.url = "bundles/3.0.0.tar.gz";

    ContentServer server(temp.path() / "root", cert, key);
    ASSERT_TRUE(server.origin().starts_with("https://127.0.0.1:")) << "content server did not start";
    auto const update_url = server.origin() + "/quorvel-production-catalog/ota/production/latest.json";

    // Without the test CA the certificate is refused, and nothing is left behind.
    {
        quorvel::http::Client agent(agent_options("1.58.0"));
        auto refused = install_bundle(agent, temp.path() / "ota", update_url, bundle, test_public_key());
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().starts_with(
                "GET " + server.origin() + "/quorvel-production-catalog/ota/production/bundles/3.0.0.tar.gz: "))
                << refused.error();
        // A failed download must leave the install directory empty.
        EXPECT_EQ(tree_listing(temp.path() / "ota"), "");
    }
    auto options = agent_options("1.58.0");
    // Trusting the self-signed certificate as an extra CA is the only change for the second
    // attempt.
    options.extra_ca_file = cert.string();
    quorvel::http::Client agent(options);
    auto loaded = install_bundle(agent, temp.path() / "ota", update_url, bundle, test_public_key());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(read_file(temp.path() / "ota/3.0.0/www/index.html"), "<script>abc</script>");
}

}
