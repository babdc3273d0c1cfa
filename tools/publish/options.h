#pragma once

#include "try.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The command line of quorvel-publish: `--name value` pairs and bare `--flag`s after the
// command word, the same for every command.
namespace quorvel::publish {

class Options {
public:
    // Refuses positional arguments, a value-taking option without its value and any option
    // given twice; `flags` names the options that take no value.
    [[nodiscard]] static Result<Options> parse(
            const std::vector<std::string>& arguments, const std::vector<std::string>& flags = {});

    [[nodiscard]] Result<std::string> required(const std::string& name) const;
    std::optional<std::string> optional(const std::string& name) const;
    bool has(const std::string& name) const { return m_values.contains(name); }
    // Fails for any option outside `known`, so that a misspelt option is not silently ignored.
    [[nodiscard]] Result<void> only(const std::vector<std::string>& known) const;

private:
    std::map<std::string, std::string> m_values;
};

[[nodiscard]] Result<std::uint32_t> parse_u32(const std::string& text, const std::string& name);

}
