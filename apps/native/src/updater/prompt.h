#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::updater {

enum class Language { German, English };
enum class InstallKind { AppImage, Other };

// Reads one environment variable; nullopt when it is absent. Injected so that the rules
// below test without touching the process environment.
using EnvReader = std::function<std::optional<std::string>(char const* name)>;
EnvReader process_environment();

// LC_ALL, then LC_MESSAGES, then LANG: the first one that is present, valid UTF-8 and
// non-empty decides, German when it begins with "de", English otherwise.
Language prompt_language(EnvReader const& env);

// APPIMAGE present (even empty) means the program runs from an AppImage.
InstallKind install_kind(EnvReader const& env);

struct PromptTexts {
    std::string title;
    std::string message;
    std::string accept;
    std::string decline;
};

PromptTexts prompt_texts(InstallKind kind, Language language, std::string_view version);

bool is_valid_utf8(std::string_view text);

}
