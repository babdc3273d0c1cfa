#include "prompt.h"

#include <cstdlib>

namespace quorvel::updater {

EnvReader process_environment() {
    return [](char const* name) -> std::optional<std::string> {
        if (char const* value = std::getenv(name))
            return std::string(value);
        return std::nullopt;
    };
}

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code_point = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            code_point = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            code_point = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            code_point = byte & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code_point = (code_point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not Unicode text.
        static constexpr char32_t k_smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code_point < k_smallest[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

Language prompt_language(EnvReader const& env) {
    for (char const* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = env(name);
        if (!value || value->empty() || !is_valid_utf8(*value))
            continue;
        return value->starts_with("de") ? Language::German : Language::English;
    }
    return Language::English;
}

InstallKind install_kind(EnvReader const& env) {
    return env("APPIMAGE").has_value() ? InstallKind::AppImage : InstallKind::Other;
}

PromptTexts prompt_texts(InstallKind kind, Language language, std::string_view version) {
    std::string v(version);
    bool german = language == Language::German;
    if (kind == InstallKind::AppImage) {
        if (german)
            return {"Update verfügbar", "Quorvel " + v + " ist verfügbar. Jetzt installieren und neu starten?",
                    "Installieren", "Später"};
        return {"Update available", "Quorvel " + v + " is available. Install now and restart?", "Install", "Later"};
    }
    if (german)
        return {"Neue Version", "Quorvel " + v + " ist verfügbar. Download-Seite öffnen?", "Öffnen", "Später"};
    return {"New version", "Quorvel " + v + " is available. Open the download page?", "Open", "Later"};
}

}
