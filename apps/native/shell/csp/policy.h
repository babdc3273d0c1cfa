#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::shell {

// A Content-Security-Policy as an ordered list of directives, each with its sources in order.
class ContentSecurityPolicy {
public:
    struct Directive {
        std::string name;
        std::vector<std::string> sources;
    };

    void add(std::string name, std::vector<std::string> sources);
    const std::vector<Directive>& directives() const { return m_directives; }

    // The header value: "name source source; name source". `extra_script_sources` (the page's
    // hash sources) are appended to `script-src` only; every other directive is sent exactly
    // as configured. Sources already present are not repeated.
    std::string header_value(std::span<const std::string> extra_script_sources = {}) const;

private:
    std::vector<Directive> m_directives;
};

}
