/*
 * Implements the fetcher over one reused libcurl handle, following redirects by hand so each hop
 * is vetted. get_streamed runs one transfer per hop under a single deadline; on_header records
 * whether the current response carries a Location header, and on_body uses that and the status to
 * skip redirect bodies, stop on error statuses, enforce the body limit and pass chunks to the
 * sink. An error set by a callback is kept on the Transfer and wins over libcurl's own message.
 */
#include "http/http_client.h"

#include <curl/curl.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <strings.h>

namespace quorvel::http {

namespace {

// Debian's bundle of the system's trusted certificates (ca-certificates).
constexpr const char* k_system_ca_bundle = "/etc/ssl/certs/ca-certificates.crt";

void ensure_global_init() {
    static std::once_flag once;
    // curl_global_init must run once per process before handles are used; call_once ensures that
    // however many clients are built.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Cuts at the first "/", "?" or "#": "host:8080/path?q" gives "host:8080"; when none is present,
// npos keeps the whole string.
std::string_view authority_of(std::string_view rest) {
    auto end = rest.find_first_of("/?#");
    return rest.substr(0, end);
}

struct Transfer {
    CURL* handle;
    const Request* request;
    const BodySink* sink;
    std::uint64_t received = 0;
    std::string error;
    // The response being received carries a Location header (set from its headers).
    bool has_location = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // A new status line starts a fresh response, so a Location from an earlier interim response
    // does not carry over; the header name is matched case-insensitively.
    if (line.starts_with("HTTP/"))
        transfer.has_location = false;
    else if (line.size() >= 9 && strncasecmp(line.data(), "location:", 9) == 0)
        transfer.has_location = true;
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    auto length = size * count;
    long status = 0;
    // The status is read again for each chunk; body data only arrives after the response's
    // headers.
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    // The body of a redirect we are about to follow is nobody's business.
    if (status >= 300 && status < 400 && transfer.has_location)
        return length;
    // An error status ends the request at once: its body is not the content we asked for.
    if (status >= 400 && transfer.request->status_policy == StatusPolicy::ErrorAtOrAbove400) {
        transfer.error = "HTTP status " + std::to_string(status);
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.received += length;
    // The count is checked before the sink sees the chunk: with a limit of 10, chunks of 6 and 5
    // fail on the second, which is never delivered.
    if (transfer.request->body_limit && transfer.received > *transfer.request->body_limit) {
        transfer.error = over_limit_message(*transfer.request);
        return CURL_WRITEFUNC_ERROR;
    }
    if (auto accepted = (*transfer.sink)(std::string_view(data, length)); !accepted) {
        transfer.error = std::move(accepted).error();
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

}

bool redirect_allowed(std::string_view target) {
    if (target.starts_with("https://")) {
        auto authority = authority_of(target.substr(8));
        return !authority.empty() && authority.find('@') == std::string_view::npos;
    }
    if (target.starts_with("http://")) {
        auto authority = authority_of(target.substr(7));
        if (authority.find('@') != std::string_view::npos)
            return false;
        // rfind strips a trailing port: "localhost:8080" yields "localhost", and a bare
        // "localhost" is kept whole.
        auto colon = authority.rfind(':');
        auto host = colon == std::string_view::npos ? authority : authority.substr(0, colon);
        return host == "localhost" || host == "127.0.0.1";
    }
    return false;
}

Client::Client(ClientOptions options) : m_options(std::move(options)) {
    ensure_global_init();
    m_handle = curl_easy_init();
    if (!m_handle)
        std::abort();
    // An extra CA is trusted in addition to the system's store, not instead of it, so a
    // test CA never takes the real ones away.
    if (m_options.extra_ca_file) {
        // The system bundle comes first and a newline follows each file, so the last certificate
        // of one cannot run into the first of the next.
        for (auto const* file : {k_system_ca_bundle, m_options.extra_ca_file->c_str()}) {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            m_trust_store += content.str();
            m_trust_store += "\n";
        }
    }
}

Client::~Client() {
    curl_easy_cleanup(static_cast<CURL*>(m_handle));
}

Result<long> Client::get_streamed(const Request& request, const BodySink& sink) {
    auto* handle = static_cast<CURL*>(m_handle);
    // One deadline spans every hop, so redirects share the total timeout instead of each getting a
    // fresh one.
    auto const deadline = std::chrono::steady_clock::now() + m_options.timeout;
    std::string url = request.url;

    for (int hop = 0;; ++hop) {
        // Reset keeps the connection cache, so a second request to the same host reuses it.
        curl_easy_reset(handle);
        char error_buffer[CURL_ERROR_SIZE] = {};
        Transfer transfer{handle, &request, &sink, 0, {}, false};

        auto remaining =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Stopping here matters because a zero CURLOPT_TIMEOUT_MS would mean no timeout at all to
        // libcurl.
        if (remaining.count() <= 0)
            return std::unexpected("timed out after " + std::to_string(m_options.timeout.count()) + " ms");

        curl_slist* headers = nullptr;
        for (auto const& [name, value] : request.headers)
            headers = curl_slist_append(headers, (name + ": " + value).c_str());

        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_USERAGENT, m_options.user_agent.c_str());
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_options.connect_timeout.count()));
        // libcurl's own following is off; the loop below follows each Location itself, after
        // redirect_allowed approves it.
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(k_chunk_size));
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
        if (headers)
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        if (!m_trust_store.empty()) {
            // CURL_BLOB_NOCOPY makes libcurl read m_trust_store in place, so the string must not
            // change while a transfer runs.
            curl_blob blob{m_trust_store.data(), m_trust_store.size(), CURL_BLOB_NOCOPY};
            curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
        }

        auto code = curl_easy_perform(handle);
        // Freed straight after perform, before any return, so the header list never outlives this
        // hop.
        curl_slist_free_all(headers);
        if (code != CURLE_OK) {
            // A callback's message (HTTP status, over limit, the sink's error) explains the abort
            // better than libcurl's generic write error.
            if (!transfer.error.empty())
                return std::unexpected(transfer.error);
            std::string description = curl_easy_strerror(code);
            if (error_buffer[0])
                description += std::string(": ") + error_buffer;
            return std::unexpected(description);
        }

        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        char* location = nullptr;
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
        // A 3xx without a Location is not followed and falls through to be returned as a plain
        // status.
        if (status >= 300 && status < 400 && location) {
            std::string target = location;
            // hop counts redirects already followed: with max_redirects 2, hops 0 and 1 may
            // redirect and a redirect on hop 2 fails.
            if (hop >= m_options.max_redirects)
                return std::unexpected("too many redirects");
            if (!redirect_allowed(target))
                return std::unexpected("refusing redirect to " + target);
            url = std::move(target);
            continue;
        }
        // Repeated here for responses with no body, where on_body never ran to reject the status.
        if (request.status_policy == StatusPolicy::ErrorAtOrAbove400 && status >= 400)
            return std::unexpected("HTTP status " + std::to_string(status));
        return status;
    }
}

}
