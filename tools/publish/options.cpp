/*
 * Parses `--name value` pairs and bare `--flag` arguments into a name-to-value map and answers
 * lookups on it. parse stores each flag as "true" and each value as given. required, optional and
 * has read the map, and only checks that every stored name is in a known list. parse_u32 converts
 * a whole string to an unsigned 32-bit number.
 */
#include "options.h"

#include <algorithm>
#include <charconv>

namespace quorvel::publish {

Result<Options> Options::parse(const std::vector<std::string>& arguments, const std::vector<std::string>& flags) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        if (!name.starts_with("--"))
            return std::unexpected("unexpected argument " + name);
        name.erase(0, 2);
        if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
            options.m_values[name] = "true";
            continue;
        }
        // A value-taking option as the last argument has nothing to consume.
        if (i + 1 >= arguments.size())
            return std::unexpected("--" + name + " needs a value");
        if (options.m_values.contains(name))
            return std::unexpected("--" + name + " is given twice");
        // The next argument is taken as the value even if it starts with "--"; for example
        // "--notes --x" sets notes to "--x".
        options.m_values[name] = arguments[++i];
    }
    return options;
}

Result<std::string> Options::required(const std::string& name) const {
    auto it = m_values.find(name);
    if (it == m_values.end())
        return std::unexpected("--" + name + " is required");
    return it->second;
}

std::optional<std::string> Options::optional(const std::string& name) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? std::nullopt : std::optional(it->second);
}

Result<void> Options::only(const std::vector<std::string>& known) const {
    for (auto const& [name, value] : m_values) {
        if (std::find(known.begin(), known.end(), name) == known.end())
            return std::unexpected("unknown option --" + name);
    }
    return {};
}

Result<std::uint32_t> parse_u32(const std::string& text, const std::string& name) {
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects an empty string, trailing characters ("42x") and values above 4294967295 (from_chars
    // reports out of range). A sign such as "-1" or "+5" is also rejected.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::unexpected("--" + name + " must be an unsigned 32-bit integer");
    return value;
}

}
