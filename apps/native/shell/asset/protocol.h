#pragma once

#include "asset/asset_provider.h"
#include "csp/policy.h"
#include "try.h"

#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

// The asset protocol: the program's own origin, served from the asset provider.
namespace quorvel::shell::protocol {

// The program's own origin under `scheme` ("app" -> "app://localhost").
std::string origin(std::string_view scheme);
// The URL of an application page ("index.html" -> "app://localhost/index.html").
std::string app_url(std::string_view scheme, std::string_view page);
// True when `url` belongs to the program's own origin under `scheme`.
bool is_own_origin(std::string_view scheme, std::string_view url);

// The provider path of a request path: percent-decoded, without the leading "/", with empty
// and "." segments dropped. A path with a ".." segment or a NUL byte is refused.
[[nodiscard]] Result<std::string> provider_path(std::string_view request_path);

// A content type that fits the file name: text/html, text/javascript, text/css,
// application/wasm and the usual types of images, fonts and data; octet-stream otherwise.
std::string_view content_type(std::string_view path);

struct Response {
    // The path of the file that answered (after the fallbacks).
    std::string path;
    Bytes body;
    std::string content_type;
    // For pages: the policy with the provider's hash sources in `script-src`.
    std::optional<std::string> security_policy;
};

// Looks `path` up as it is, then with ".html", then with "/index.html", then "index.html".
std::optional<Response> respond(AssetProvider& provider, std::string_view path, const ContentSecurityPolicy& policy);

// Registers `scheme` on `context` (secure and CORS-enabled) and answers its requests from
// `provider` with `policy`. Both must outlive the context.
void register_scheme(WebKitWebContext* context, std::string_view scheme, std::shared_ptr<AssetProvider> provider,
        const ContentSecurityPolicy* policy);

}
