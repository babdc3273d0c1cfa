/*
 * Chooses the language and wording of the update prompt. The language comes from the locale
 * variables and the install kind from APPIMAGE. Both are read through an injected reader, and
 * `prompt_texts` puts the version into one of four fixed sets of texts.
 */
#include "prompt.h"

#include "text/utf8.h"

namespace quorvel::updater {

Language prompt_language(EnvReader const& env) {
    for (char const* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = env(name);
        // A variable that is set but empty, or is not valid UTF-8, does not decide, and the loop
        // goes on to the next one.
        if (!value || value->empty() || !text::is_valid_utf8(*value))
            continue;
        // The match is case-sensitive: "de_DE" and "deutsch" give German, while "DE_de" gives
        // English.
        return value->starts_with("de") ? Language::German : Language::English;
    }
    return Language::English;
}

InstallKind install_kind(EnvReader const& env) {
    // Only whether the variable is present counts, not its value.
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
