#pragma once

// Qt's own texts (file dialogs, standard buttons, context menus of edits), dates and numbers in
// the language the program shows: Qt's translations for a Windows language id, installed on the
// application and replaced at every change (none for English or a language Qt has no
// translation for), and the language's locale as the program's default. GUI thread.

#include <QLocale>

// The locale of a Windows language id (1031: German); the C locale for an unknown id.
QLocale LocaleOfLanguageId(int langId);
// The Windows language id of a locale's language (1033 for any language not listed).
int LanguageIdOfLocale(const QLocale& locale);

// Installs Qt's translations for langId in place of the ones installed before. Returns true when
// Qt's texts are that language's (English needs none); false when its translations are missing,
// with a trace, and Qt's texts are English.
bool UseQtTranslations(int langId);

// Makes the locale of langId the default, so that dates and numbers Qt formats (file dialogs,
// date edits, calendars) follow the chosen language; the system's locale for an id not listed.
// Widgets already made take it too.
void UseLanguageLocale(int langId);
