/*
 * Tests the prompt rules against a fake environment built from a map. This checks the variable
 * order, how unusable values are skipped, how APPIMAGE's presence is read, and the exact texts of
 * all four prompt variants.
 */
#include "prompt.h"

#include <gtest/gtest.h>

#include <map>

namespace quorvel::updater {
namespace {

// The map is moved into the reader, so the reader stays valid after `values` goes out of scope. A
// name that is not in the map reads as unset.
EnvReader fake_env(std::map<std::string, std::string> values) {
    return [values = std::move(values)](char const* name) -> std::optional<std::string> {
        if (auto found = values.find(name); found != values.end())
            return found->second;
        return std::nullopt;
    };
}

TEST(PromptLanguage, FirstUsableVariableDecides) {
    struct Case {
        std::map<std::string, std::string> env;
        Language expected;
    };
    // The cases cover the order of the three variables, empty and non-UTF-8 values being skipped,
    // the case-sensitive "de" prefix, and the English fallback when no variable is set.
    Case const cases[] = {
            {{{"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}}, Language::German},
            {{{"LC_ALL", "C.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, Language::English},
            {{{"LANG", "d"}}, Language::English},
            {{{"LANG", "de"}}, Language::German},
            {{{"LANG", "deutsch"}}, Language::German},
            {{{"LANG", "DE_de"}}, Language::English},
            {{{"LANG", "en_US.UTF-8"}}, Language::English},
            {{}, Language::English},
            {{{"LC_MESSAGES", "de_AT.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, Language::German},
            {{{"LC_ALL", "de_CH"}, {"LC_MESSAGES", "en_US"}}, Language::German},
            // A value that is not UTF-8 is skipped rather than deciding for English.
            {{{"LC_ALL", "\xff\xfe"}, {"LANG", "de_DE"}}, Language::German},
            {{{"LC_MESSAGES", "de\xc0\xaf"}, {"LANG", "en_US"}}, Language::English},
    };
    for (auto const& test : cases) {
        std::string shown;
        // The variables are printed with a failure, since the Language values alone would not show
        // which case failed.
        for (auto const& [name, value] : test.env)
            shown += name + "=" + value + " ";
        EXPECT_EQ(prompt_language(fake_env(test.env)), test.expected) << shown;
    }
}

TEST(InstallKind, AppImagePresentEvenWhenEmpty) {
    // Even an empty value counts as running from an AppImage.
    EXPECT_EQ(install_kind(fake_env({{"APPIMAGE", ""}})), InstallKind::AppImage);
    EXPECT_EQ(install_kind(fake_env({{"APPIMAGE", "/opt/Quorvel.AppImage"}})), InstallKind::AppImage);
    EXPECT_EQ(install_kind(fake_env({})), InstallKind::Other);
}

TEST(PromptTexts, FourVariants) {
    struct Case {
        InstallKind kind;
        Language language;
        PromptTexts expected;
    };
    Case const cases[] = {
            {InstallKind::AppImage, Language::German,
                    {"Update verfügbar", "Quorvel 1.58.1 ist verfügbar. Jetzt installieren und neu starten?",
                            "Installieren", "Später"}},
            {InstallKind::AppImage, Language::English,
                    {"Update available", "Quorvel 1.58.1 is available. Install now and restart?", "Install", "Later"}},
            {InstallKind::Other, Language::German,
                    {"Neue Version", "Quorvel 1.58.1 ist verfügbar. Download-Seite öffnen?", "Öffnen", "Später"}},
            {InstallKind::Other, Language::English,
                    {"New version", "Quorvel 1.58.1 is available. Open the download page?", "Open", "Later"}},
    };
    // Each field is compared on its own, so a failure shows which text differs.
    for (auto const& test : cases) {
        auto texts = prompt_texts(test.kind, test.language, "1.58.1");
        EXPECT_EQ(texts.title, test.expected.title);
        EXPECT_EQ(texts.message, test.expected.message);
        EXPECT_EQ(texts.accept, test.expected.accept);
        EXPECT_EQ(texts.decline, test.expected.decline);
    }
}

}
}
