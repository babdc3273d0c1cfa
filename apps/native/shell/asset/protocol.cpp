/*
 * Maps requests on the program's custom URI scheme to files from an AssetProvider. The WebKit
 * scheme handler decodes and normalises the request path. `respond` then tries a short list of
 * fallback files, picks a MIME type from the extension, and adds a Content-Security-Policy to HTML
 * pages built from the policy and the page's hash sources. The provider's bytes go to WebKit
 * without a copy. `register_scheme` installs the handler and marks the scheme secure and
 * CORS-enabled.
 */
#include "asset/protocol.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <webkit2/webkit2.h>

namespace quorvel::shell::protocol {

std::string origin(std::string_view scheme) {
    return std::string(scheme) + "://localhost";
}

std::string app_url(std::string_view scheme, std::string_view page) {
    auto url = origin(scheme);
    url += '/';
    url += page;
    return url;
}

bool is_own_origin(std::string_view scheme, std::string_view url) {
    auto const own = origin(scheme);
    return url.starts_with(own) && (url.size() == own.size() || url[own.size()] == '/');
}

namespace {

// Returns -1 for a non-hex character, which makes the caller keep the '%' literally.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}

Result<std::string> provider_path(std::string_view request_path) {
    std::string decoded;
    decoded.reserve(request_path.size());
    for (std::size_t i = 0; i < request_path.size(); ++i) {
        char c = request_path[i];
        // Decoding needs two characters after the '%'. "a%2" and "%zz" are kept verbatim, while
        // "%41" becomes 'A'.
        if (c == '%' && i + 2 < request_path.size()) {
            int high = hex_value(request_path[i + 1]);
            int low = hex_value(request_path[i + 2]);
            if (high >= 0 && low >= 0) {
                // Decoding happens before the segment split, so "%2F" acts as a separator and
                // "%2E%2E" is caught as "..".
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += c;
    }
    // A decoded "%00" is refused before any lookup.
    if (decoded.find('\0') != std::string::npos)
        return std::unexpected(std::string("invalid asset path: NUL byte"));
    std::string path;
    std::size_t start = 0;
    // The `<=` bound also processes the last segment. Empty and "." segments are dropped, so
    // "/assets//./main.js" becomes "assets/main.js", while any ".." segment is refused rather than
    // resolved.
    while (start <= decoded.size()) {
        auto end = decoded.find('/', start);
        if (end == std::string::npos)
            end = decoded.size();
        auto segment = std::string_view(decoded).substr(start, end - start);
        if (segment == "..")
            return std::unexpected("invalid asset path " + std::string(request_path) + ": \"..\" segment");
        if (!segment.empty() && segment != ".") {
            if (!path.empty())
                path += '/';
            path += segment;
        }
        start = end + 1;
    }
    // May be empty, for example for "/", in which case `respond` falls back to index.html.
    return path;
}

std::string_view content_type(std::string_view path) {
    // Suffixes are lowercase and include the dot. The extension is lowered character by character
    // before comparing, so ".PNG" matches ".png".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 30> k_types{{
            {".html", "text/html"},
            {".htm", "text/html"},
            {".js", "text/javascript"},
            {".mjs", "text/javascript"},
            {".cjs", "text/javascript"},
            {".css", "text/css"},
            {".wasm", "application/wasm"},
            {".json", "application/json"},
            {".map", "application/json"},
            {".webmanifest", "application/manifest+json"},
            {".svg", "image/svg+xml"},
            {".png", "image/png"},
            {".jpg", "image/jpeg"},
            {".jpeg", "image/jpeg"},
            {".gif", "image/gif"},
            {".webp", "image/webp"},
            {".avif", "image/avif"},
            {".ico", "image/x-icon"},
            {".woff", "font/woff"},
            {".woff2", "font/woff2"},
            {".ttf", "font/ttf"},
            {".otf", "font/otf"},
            {".txt", "text/plain"},
            {".xml", "application/xml"},
            {".pdf", "application/pdf"},
            {".mp3", "audio/mpeg"},
            {".mp4", "video/mp4"},
            {".webm", "video/webm"},
            {".csv", "text/csv"},
            {".pmtiles", "application/vnd.pmtiles"},
    }};
    // Only a dot in the last segment counts. "v1.2/readme" has no extension, and "a.tar.gz" yields
    // ".gz", which is not listed; both get application/octet-stream.
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return "application/octet-stream";
    auto extension = name.substr(dot);
    for (auto const& [suffix, type] : k_types) {
        if (extension.size() == suffix.size() &&
                std::equal(extension.begin(), extension.end(), suffix.begin(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return type;
    }
    return "application/octet-stream";
}

// Trailing slashes are trimmed first. For "about/" the candidates are "about", "about.html",
// "about/index.html" and finally "index.html", so an unknown path is served the main page, and
// nullopt comes only when none of them exists.
std::optional<Response> respond(AssetProvider& provider, std::string_view path, const ContentSecurityPolicy& policy) {
    std::string base(path);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    std::array<std::string, 4> candidates{
            base,
            base + ".html",
            base.empty() ? std::string("index.html") : base + "/index.html",
            std::string("index.html"),
    };
    for (auto const& candidate : candidates) {
        // For an empty base only the first candidate is empty; the others are ".html" and
        // "index.html" twice.
        if (candidate.empty())
            continue;
        auto bytes = provider.get(candidate);
        if (!bytes)
            continue;
        // The response carries the candidate that was found, not the requested path, and its type
        // comes from that candidate.
        Response response{candidate, std::move(*bytes), std::string(content_type(candidate)), std::nullopt};
        // Only HTML responses get a policy header; other types keep nullopt.
        if (response.content_type == "text/html") {
            auto sources = provider.page_hash_sources(candidate);
            response.security_policy = policy.header_value(sources);
        }
        return response;
    }
    return std::nullopt;
}

namespace {

struct SchemeData {
    std::shared_ptr<AssetProvider> provider;
    const ContentSecurityPolicy* policy;
};

void finish_with_error(WebKitURISchemeRequest* request, int code, const std::string& message) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
}

void handle_request(WebKitURISchemeRequest* request, gpointer user_data) {
    // `user_data` is the SchemeData passed at registration; WebKit frees it through the destroy
    // function given there.
    auto* data = static_cast<SchemeData*>(user_data);
    auto path = provider_path(webkit_uri_scheme_request_get_path(request));
    // A path that fails to decode finishes as an invalid-argument error, and a missing asset
    // finishes as not-found.
    if (!path) {
        finish_with_error(request, G_IO_ERROR_INVALID_ARGUMENT, path.error());
        return;
    }
    auto response = respond(*data->provider, *path, *data->policy);
    if (!response) {
        finish_with_error(request, G_IO_ERROR_NOT_FOUND, "asset not found: " + *path);
        return;
    }
    // The GBytes keeps the provider's buffer alive without copying it.
    auto* holder = new Bytes(response->body);
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
            holder->span().data(), holder->size(), [](gpointer owned) { delete static_cast<Bytes*>(owned); }, holder);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) scheme_response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(response->body.size()));
    webkit_uri_scheme_response_set_content_type(scheme_response, response->content_type.c_str());
    webkit_uri_scheme_response_set_status(scheme_response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", response->content_type.c_str());
    // Present only for HTML responses, as set by `respond`.
    if (response->security_policy)
        soup_message_headers_append(headers, "Content-Security-Policy", response->security_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(scheme_response, headers);
    webkit_uri_scheme_request_finish_with_response(request, scheme_response);
}

}

void register_scheme(WebKitWebContext* context, std::string_view scheme_name, std::shared_ptr<AssetProvider> provider,
        const ContentSecurityPolicy* policy) {
    std::string const scheme(scheme_name);
    // The policy is kept as a raw pointer, so it must outlive the web context's use of this
    // scheme; the provider is shared.
    auto* data = new SchemeData{std::move(provider), policy};
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_request, data,
            [](gpointer owned) { delete static_cast<SchemeData*>(owned); });
    auto* security = webkit_web_context_get_security_manager(context);
    // The scheme is registered as secure and CORS-enabled on the context's security manager.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}
