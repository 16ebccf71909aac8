#include "core/lang/QtTranslations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "core/log/Trace.h"

namespace {

struct LanguageLocale {
    int langId;
    QLocale::Language language;
    QLocale::Territory territory;
};

// The first row of a language is the one its locale maps back to.
constexpr LanguageLocale kLocales[] = {
    {1033, QLocale::English, QLocale::UnitedStates}, {1031, QLocale::German, QLocale::Germany},
    {1036, QLocale::French, QLocale::France},        {3082, QLocale::Spanish, QLocale::Spain},
    {1040, QLocale::Italian, QLocale::Italy},        {2070, QLocale::Portuguese, QLocale::Portugal},
    {1043, QLocale::Dutch, QLocale::Netherlands},    {1045, QLocale::Polish, QLocale::Poland},
    {1049, QLocale::Russian, QLocale::Russia},       {1041, QLocale::Japanese, QLocale::Japan},
    {1042, QLocale::Korean, QLocale::SouthKorea},    {2052, QLocale::Chinese, QLocale::China},
    {1028, QLocale::Chinese, QLocale::Taiwan},
};

std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

QLocale LocaleOfLanguageId(int langId) {
    const int id = langId & 0xFFFF;
    for (const LanguageLocale& l : kLocales) {
        if (l.langId == id)
            return QLocale(l.language, l.territory);
    }
    // Another country's variant of a listed language: its primary language.
    for (const LanguageLocale& l : kLocales) {
        if ((l.langId & 0x3FF) == (id & 0x3FF))
            return QLocale(l.language);
    }
    return QLocale::c();
}

int LanguageIdOfLocale(const QLocale& locale) {
    for (const LanguageLocale& l : kLocales) {
        if (l.language == locale.language())
            return l.langId;
    }
    return 1033;
}

bool UseQtTranslations(int langId) {
    if (QCoreApplication::instance() == nullptr)
        return false;
    std::unique_ptr<QTranslator>& installed = Installed();
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QLocale locale = LocaleOfLanguageId(langId);
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return locale.language() == QLocale::English;
    // "qt" names Qt's meta catalogue, which pulls in qtbase and the other modules' files.
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder)) {
        TraceA(1, "Qt translations for %s not found in %s", qPrintable(locale.name()), qPrintable(folder));
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

void UseLanguageLocale(int langId) {
    QLocale locale = LocaleOfLanguageId(langId);
    if (locale.language() == QLocale::C)
        locale = QLocale::system();
    if (locale == QLocale())
        return;
    QLocale::setDefault(locale);
    // Widgets take the default when they are made; the application hands a change on to those
    // already there that keep no locale of their own.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QEvent changed(QEvent::LocaleChange);
        QCoreApplication::sendEvent(app, &changed);
    }
}
