#include "ota/update/url.h"

#include "http/http_client.h"

namespace quorvel::ota {

std::string resolve_archive_url(std::string_view url, std::string_view update_url) {
    if (url.starts_with("https://") || url.starts_with("http://"))
        return std::string(url);
    auto base = update_url.substr(0, update_url.find_first_of("?#"));
    auto slash = base.rfind('/');
    if (slash != std::string_view::npos)
        base = base.substr(0, slash);
    while (url.starts_with("./"))
        url.remove_prefix(2);
    return std::string(base) + "/" + std::string(url);
}

Result<void> check_transport(std::string_view url) {
    // The redirect rule of the HTTP client is this same rule, so a redirect can never lead
    // anywhere a first request could not go.
    if (!http::redirect_allowed(url))
        return std::unexpected("refusing URL " + std::string(url) + " (https only)");
    return {};
}

}
