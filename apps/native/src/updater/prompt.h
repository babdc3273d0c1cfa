#pragma once

#include "env/environment.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::updater {

enum class Language { German, English };
enum class InstallKind { AppImage, Other };

// The rules below read the environment through an injected reader, so that they test
// without touching the process environment.
using EnvReader = env::Reader;
using env::process_environment;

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

}
