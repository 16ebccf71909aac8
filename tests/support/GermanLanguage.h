#pragma once

// The program in German for one test, as a user chooses it: the shipped language files in the
// program folder, the numbered texts read from them, German selected (its texts, Qt's and its
// locale). English texts and the locale from before again when the test ends.

#include <QLocale>
#include <QString>
#include <filesystem>

#include "core/controls/Prompt.h"
#include "core/lang/Language.h"
#include "tests/support/TempProgramDir.h"

class GermanLanguage {
public:
    explicit GermanLanguage(const TempProgramDir& home) {
        const std::filesystem::path lang = std::filesystem::path(home.Path()) / "Lang";
        std::filesystem::create_directories(lang);
        for (const char* f : {"English.lng", "Deutsch.lng"}) {
            std::filesystem::copy_file(std::filesystem::path(ZTX_SOURCE_DIR) / "resources/Lang" / f, lang / f,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        SetPromptTextSource(
            [](int id, const char* def) { return GetPromptText(id, QString::fromUtf8(def)); });
        selected_ = SelectLanguage(QStringLiteral("Deutsch"));
    }
    ~GermanLanguage() {
        SelectLanguage(QStringLiteral("English"));
        QLocale::setDefault(before_);
        SetPromptTextSource(nullptr);
    }
    GermanLanguage(const GermanLanguage&) = delete;
    GermanLanguage& operator=(const GermanLanguage&) = delete;
    bool Selected() const { return selected_; }

private:
    QLocale before_;
    bool selected_ = false;
};
