#pragma once

// User-interface texts from the language files in "<program folder>/Lang": Language.ini
// ([Main] Language=<id>) and one *.lng file per language ([LANGUAGE] Language=<display name>,
// LangID=<id>; one section per dialog or menu; [PROMPT] for numbered messages). UTF-8 or
// UTF-16 with BOM. While no language is selected every lookup gives the English default.
//
//   QString t = GetPromptText(500008, "The device is disabled.");
//   widget->setProperty("ctrlId", 1001u);       // then, when the dialog opens:
//   TranslateWindow(dialog, "DEVICEDLG");        // key "0" is the dialog's own caption
//   action->setProperty("cmdId", 32771u);
//   TranslateMenu(menuBar, "MENU");              // sub-menus: "|1", "|1|3"
//   tooltip = GetPromptText(cmdId + 800000, defaultTip);
//
// Call only from the GUI thread (GetPromptText may be called from any thread).

#include <QString>
#include <QStringList>

class QWidget;
class QMenu;
class QMenuBar;
class QAction;
class QActionGroup;

// First and last command id of the language menu items.
constexpr int kLanguageMenuFirstId = 99;
constexpr int kLanguageMenuLastId = 148;
// Items with ids above this one are listed but disabled.
constexpr int kLanguageMenuLastHandledId = 109;

// Selects the language saved in Language.ini (at start-up).
void LoadSavedLanguage();
// Fills menu with one checkable item per language file (property "cmdId" 99, 100, ..., data =
// the display name for SelectLanguage); the item of the saved language is checked. Earlier
// language items are replaced; give it an empty menu. Returns the number of items.
int BuildLanguageMenu(QMenu* menu);
// Makes the file with that display name (case-insensitive) current, saves its id and gives Qt's
// own texts that language (core/lang/QtTranslations); an empty or unknown name saves 0 and keeps
// the current file. Returns true when a file was selected.
bool SelectLanguage(const QString& displayName);
// Path of the current language file; empty while none is selected.
QString CurrentLanguageFile();
// Display names of the language files, in the order the menu lists them.
QStringList LanguageDisplayNames();

// Texts of window and all its descendants from section, keyed by their "ctrlId" property
// (the window's own caption under its own id, 0 for a top-level dialog).
void TranslateWindow(QWidget* window, const QString& section);
// Texts of a menu's actions: commands by "cmdId", sub-menus by "<parentKey>|<position>".
void TranslateMenu(QMenu* menu, const QString& section, const QString& parentKey = QString());
void TranslateMenu(QMenuBar* menuBar, const QString& section);
void SetMenuItemText(QAction* action, const QString& text);

// PROMPT text of key, or defaultText when missing or empty.
QString GetPromptText(int key, const QString& defaultText);
QString GetPromptText(const QString& key, const QString& defaultText);
// Fixed-buffer form: at most size-1 characters, terminated.
void GetPromptText(const wchar_t* key, wchar_t* buffer, int size, const wchar_t* defaultText);
// Any section's text of key, or defaultText.
QString GetLanguageText(const QString& section, const QString& key, const QString& defaultText);

// Drops the cached file contents (after the files were changed on disk).
void ReloadLanguageFiles();
