#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "testing/files.h"

namespace quorvel::ota::testing {

// A key pair for tests only; the seed is public knowledge and signs nothing real.
inline constexpr const char* k_test_secret_seed = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
const std::string& test_public_key();

using quorvel::test_support::read_file;
using quorvel::test_support::TempDir;
using quorvel::test_support::write_file;
// Every entry below a directory, relative, sorted: a cheap picture of a tree.
std::string tree_listing(const std::filesystem::path& dir);

// A small HTTP/1.1 server on 127.0.0.1 that answers each request from a route table and
// closes the connection. It can lie: a wrong status, a body that does not match its
// Content-Length, a redirect anywhere.
class TestHttpServer {
public:
    struct Route {
        int status = 200;
        std::string body;
        std::optional<std::uint64_t> content_length; // default: the body's length
        std::optional<std::string> location;
        // Keep the connection open after the body, as a stalled server does.
        bool stall = false;
    };

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    void set(const std::string& path, Route route);
    std::string url(const std::string& path) const;
    int requests(const std::string& path) const;
    std::string last_user_agent() const;
    // The request line and headers of the last request, as received.
    std::string last_request_head() const;

private:
    void serve();
    void answer(int client);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::map<std::string, Route> m_routes;
    std::map<std::string, int> m_requests;
    std::string m_last_user_agent;
    std::string m_last_request_head;
    std::thread m_thread;
};

}
