/*
 * Tests the HTTP client as the OTA code configures it, against the loopback TestHttpServer. The
 * first test covers body limits, both status policies, redirect following, the agent string and a
 * refused connection. The second checks redirect_allowed against a table of targets. The third
 * shows that the whole-request time-out ends a stalled archive download inside install_bundle and
 * that the OTA directory is left empty.
 */
#include "ota/testing/fixtures.h"
#include "ota/update/download.h"
#include "ota/update/install.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::ota;
using namespace quorvel::ota::testing;
using quorvel::http::Client;
using quorvel::http::Request;
using quorvel::http::StatusPolicy;

TEST(HttpAgent, StatusLimitAndHeaders) {
    TestHttpServer server;
    server.set("/ok", {200, "0123456789", {}, {}});
    server.set("/teapot", {418, "short and stout", {}, {}});
    server.set("/hop", {301, "moved", {}, server.url("/ok")});
    // agent_options supplies the same agent string and time-outs that production update checks
    // use.
    Client agent(agent_options("1.58.0"));

    // The third field is the body limit. A 10-byte body passes a limit of 10, while the request
    // below with a limit of 9 fails with the limit in the message.
    auto ok = agent.get({server.url("/ok"), {{"Cache-Control", "no-cache"}}, 10, StatusPolicy::ErrorAtOrAbove400, {}});
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->body, "0123456789");
    EXPECT_EQ(server.last_user_agent(), "Quorvel/1.58.0 (OTA)");

    EXPECT_EQ(agent.get({server.url("/ok"), {}, 9, StatusPolicy::ErrorAtOrAbove400, {}}).error(),
            "response body is larger than 9 bytes");
    EXPECT_EQ(
            agent.get({server.url("/teapot"), {}, {}, StatusPolicy::ErrorAtOrAbove400, {}}).error(), "HTTP status 418");

    // A caller with its own status rule sees the status and the body.
    auto teapot = agent.get({server.url("/teapot"), {}, {}, StatusPolicy::Accept, {}});
    ASSERT_TRUE(teapot);
    EXPECT_EQ(teapot->status, 418);
    EXPECT_EQ(teapot->body, "short and stout");

    // A redirect's own body never reaches the caller.
    auto hop = agent.get({server.url("/hop"), {}, 10, StatusPolicy::ErrorAtOrAbove400, {}});
    ASSERT_TRUE(hop) << hop.error();
    // The limit of 10 applies to the final /ok body reached through the 301, not to the redirect's
    // own "moved" body.
    EXPECT_EQ(hop->body, "0123456789");

    // Nothing listens on loopback port 1, so the connection is refused. Only part of the error
    // text is checked.
    EXPECT_NE(agent.get({"http://127.0.0.1:1/closed", {}, {}, StatusPolicy::ErrorAtOrAbove400, {}})
                      .error()
                      .find("Couldn't connect"),
            std::string::npos);
}

TEST(HttpAgent, RedirectRule) {
    struct Case {
        const char* target;
        bool allowed;
    };
    Case cases[] = {
            {"https://cdn.quorvel.app/b.tar.gz", true},
            {"http://127.0.0.1:8080/b.tar.gz", true},
            {"http://localhost/b.tar.gz", true},
            {"http://cdn.quorvel.app/b.tar.gz", false},
            {"ftp://cdn.quorvel.app/b.tar.gz", false},
            {"file:///etc/passwd", false},
            {"https://user:pw@cdn.quorvel.app/", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(quorvel::http::redirect_allowed(c.target), c.allowed) << c.target;
}

// The whole-request time-out bounds a download that stalls, and nothing is left behind.
TEST(HttpAgent, StalledDownloadTimesOutAndLeavesNothing) {
    TestHttpServer server;
    // The route claims 1000 bytes but sends 7 and then holds the connection open, so the client
    // waits for the rest until its 700 ms time-out expires.
    TestHttpServer::Route stalled{200, "partial", 1000, {}};
    stalled.stall = true;
    server.set("/slow.tar.gz", stalled);
    auto options = agent_options("1.58.0");
    options.timeout = std::chrono::milliseconds(700);
    Client agent(options);

    TempDir temp;
    // The download never completes, so the digest is never compared. The size equals the route's
    // claimed length, so the body limit is not what ends the request.
    PointerBundle bundle{
            {"1.0.0", "2026-01-01T00:00:00.000Z", 2, {}, {}}, server.url("/slow.tar.gz"), std::string(64, 'a'), 1000};
    auto result = install_bundle(agent, temp.path() / "ota", server.url("/latest.json"), bundle, test_public_key());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("GET " + server.url("/slow.tar.gz") + ": Timeout was reached"))
            << result.error();
    // An empty listing means neither the partial download file nor a staging directory survived,
    // even though the OTA directory itself was created.
    EXPECT_EQ(tree_listing(temp.path() / "ota"), "");
}

}
