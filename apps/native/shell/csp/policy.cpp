/*
 * Builds a Content-Security-Policy header value from directives kept in the order they were added.
 * `header_value` joins the directives with "; ". It adds the page-supplied sources to `script-src`
 * only, skipping any source that is already listed.
 */
#include "csp/policy.h"

#include <algorithm>

namespace quorvel::shell {

void ContentSecurityPolicy::add(std::string name, std::vector<std::string> sources) {
    m_directives.push_back({std::move(name), std::move(sources)});
}

std::string ContentSecurityPolicy::header_value(std::span<const std::string> extra_script_sources) const {
    std::string value;
    for (auto const& directive : m_directives) {
        if (!value.empty())
            value += "; ";
        value += directive.name;
        // This is a copy, so merging the extra sources never alters the stored directive and the
        // method stays const.
        auto sources = directive.sources;
        if (directive.name == "script-src") {
            for (auto const& extra : extra_script_sources) {
                if (std::find(sources.begin(), sources.end(), extra) == sources.end())
                    sources.push_back(extra);
            }
        }
        for (auto const& source : sources) {
            value += ' ';
            value += source;
        }
    }
    return value;
}

}
