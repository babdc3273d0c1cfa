/*
 * Reads typed values out of a command's JSON arguments, and builds commands that run on the window
 * thread. A missing or mistyped key becomes an error that names the key.
 */
#pragma once

#include "app/app.h"
#include "plugin/plugin.h"

#include <functional>
#include <string>
#include <vector>

// Argument readers and the command shape shared by the built-in command sets.
namespace quorvel::shell::builtins::internal {

// An absent key and a key holding a non-string give the same message.
inline Result<std::string> string_arg(const Json& args, const char* key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_string())
        return std::unexpected(std::string(key) + ": expected a string");
    return found->get<std::string>();
}

inline Result<std::vector<std::string>> strings_arg(const Json& args, const char* key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_array())
        return std::unexpected(std::string(key) + ": expected a list of strings");
    std::vector<std::string> list;
    // One non-string element rejects the whole list, so a caller never gets a partial list. An
    // empty array gives an empty list.
    for (auto const& item : *found) {
        if (!item.is_string())
            return std::unexpected(std::string(key) + ": expected a list of strings");
        list.push_back(item.get<std::string>());
    }
    return list;
}

inline Command query(std::string name, std::function<Result<Json>(AppHandle&, const Invocation&)> handler) {
    return Command{std::move(name), std::move(handler), Runs::OnWindowThread};
}

}
