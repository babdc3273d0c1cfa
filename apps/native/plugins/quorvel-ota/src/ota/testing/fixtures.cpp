#include "ota/testing/fixtures.h"

#include "ota/formats/signature.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace quorvel::ota::testing {

namespace fs = std::filesystem;

const std::string& test_public_key() {
    // Derived once, on the first call, from the same seed that put_bundle_dir signs with, so every
    // verification in the tests checks against the matching key.
    static const std::string key = *public_key_of(k_test_secret_seed);
    return key;
}

std::string tree_listing(const fs::path& dir) {
    std::vector<std::string> names;
    // Errors end the walk instead of throwing. A missing directory therefore gives an empty
    // listing, which tests use to assert that nothing was left behind.
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(dir, ignored); !ignored && it != fs::recursive_directory_iterator();
            it.increment(ignored)) {
        auto name = it->path().lexically_relative(dir).generic_string();
        // Only real directories get a trailing slash. is_regular_file follows links, so a link to
        // a file shows its target's size. A link to a directory, or any other entry, shows its
        // bare name.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            name += "/";
        else if (it->is_regular_file(ignored))
            name += " " + std::to_string(it->file_size(ignored));
        names.push_back(name);
    }
    // Sorting makes the result independent of the order the directory returns entries in; for
    // example "d/" sorts before "d/f 3", so two listings can be compared as plain strings.
    std::sort(names.begin(), names.end());
    std::string listing;
    for (auto const& name : names)
        listing += name + "\n";
    return listing;
}

TestHttpServer::TestHttpServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free port, and getsockname reads back which one it chose, so
    // servers in parallel tests do not collide.
    address.sin_port = 0;
    // A backlog of 16 lets connections queue while the single thread answers them one at a time.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 16) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The thread starts last, once the listener and m_port are ready, because serve uses the
    // listener.
    m_thread = std::thread([this] { serve(); });
}

TestHttpServer::~TestHttpServer() {
    // The flag is set before the shutdown, so the loop exits instead of accepting again when the
    // poll wakes. The join comes before the close, so the thread never polls a closed descriptor.
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    ::close(m_listener);
}

void TestHttpServer::set(const std::string& path, Route route) {
    std::lock_guard lock(m_mutex);
    // Setting a path again replaces its route. The serving thread copies the route under the same
    // lock, so a change takes effect from the next request.
    m_routes[path] = std::move(route);
}

std::string TestHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// Counts are keyed by the path without its query string. A path that was never requested reads as
// 0, and the lookup adds no entry.
int TestHttpServer::requests(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    auto it = m_requests.find(path);
    return it == m_requests.end() ? 0 : it->second;
}

std::string TestHttpServer::last_user_agent() const {
    std::lock_guard lock(m_mutex);
    return m_last_user_agent;
}

std::string TestHttpServer::last_request_head() const {
    std::lock_guard lock(m_mutex);
    return m_last_request_head;
}

void TestHttpServer::serve() {
    while (!m_stopping) {
        pollfd poll_fd{m_listener, POLLIN, 0};
        // The 100 ms poll limits how long the destructor waits. Time-outs and errors just go back
        // to check the stop flag.
        if (::poll(&poll_fd, 1, 100) <= 0)
            continue;
        int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // A 5 s receive time-out keeps a client that never finishes its headers, or never closes,
        // from blocking the single serving thread for good.
        timeval timeout{5, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        answer(client);
        ::close(client);
    }
}

void TestHttpServer::answer(int client) {
    std::string request;
    char buffer[4096];
    // Only the head is read, up to the blank line, and any request body is ignored. If the peer
    // closes or times out before that, it gets no answer.
    while (request.find("\r\n\r\n") == std::string::npos) {
        auto n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    auto first_space = request.find(' ');
    auto second_space = request.find(' ', first_space + 1);
    // The target lies between the first two spaces. For example, "GET /a?x=1 HTTP/1.1" gives
    // "/a?x=1", and the path is then "/a".
    auto target = request.substr(first_space + 1, second_space - first_space - 1);
    auto path = target.substr(0, target.find('?'));

    // Unknown paths get this 404 with a short body.
    Route route{404, "not found\n", {}, {}};
    {
        std::lock_guard lock(m_mutex);
        ++m_requests[path];
        m_last_request_head = request.substr(0, request.find("\r\n\r\n"));
        auto agent = request.find("User-Agent: ");
        if (agent != std::string::npos)
            m_last_user_agent = request.substr(agent + 12, request.find("\r\n", agent) - agent - 12);
        if (auto it = m_routes.find(path); it != m_routes.end())
            route = it->second;
    }
    // The reason phrase is always "Status"; only the code carries meaning.
    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " Status\r\n";
    // An explicit content_length replaces the body size, which lets a route claim more or fewer
    // bytes than it actually sends.
    head += "Content-Length: " + std::to_string(route.content_length.value_or(route.body.size())) + "\r\n";
    if (route.location)
        head += "Location: " + *route.location + "\r\n";
    head += "Connection: close\r\n\r\n";
    std::string response = head + route.body;
    std::size_t sent = 0;
    while (sent < response.size()) {
        // MSG_NOSIGNAL makes a peer that closed early show up as an error return instead of a
        // SIGPIPE that would end the test process.
        auto n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
    // A stalled route skips the write shutdown, so the client keeps waiting for more bytes. The
    // drain below then ends only when the client closes or the 5 s receive time-out expires.
    if (!route.stall)
        ::shutdown(client, SHUT_WR);
    // Let the client read everything before the socket goes away.
    while (::recv(client, buffer, sizeof buffer, 0) > 0) { }
}

}
