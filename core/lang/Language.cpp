/*
 * Keeps the selected language file's contents in one process-wide copy and serves its texts to
 * dialogs, menus and messages. Selecting a language finds a .lng file in the Lang folder by
 * display name, copies it in under a lock, records its id in Language.ini and switches Qt's
 * catalogue and default locale to match. Lookup reads only that copy and returns nothing while no
 * file is selected, so callers fall back to their English defaults. Window and menu translation
 * walk the widget or action tree and replace a caption only where a non-empty text exists.
 */
#include "core/lang/Language.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <mutex>

#include "core/lang/IniFile.h"
#include "core/lang/QtTranslations.h"
#include "os/ProgramDir.h"

namespace {

constexpr int kMaxText = 1024;

// Guards g_languageFile and g_current together, so a lookup never pairs one file's path with
// another file's contents.
std::mutex g_langLock;
QString g_languageFile;  // current .lng path, empty for English
CIniFile g_current;      // its contents

QString LangFolder() {
    return QString::fromStdString(OsProgramPath("Lang"));
}
QString IniPath() {
    return LangFolder() + "/Language.ini";
}

// When a file cannot be loaded or lacks the keys, displayName stays empty and langId stays 0. Such
// a file is left out of the menu and the name list, yet it still uses up a menu id.
struct LangFile {
    QString path;
    QString displayName;
    int langId = 0;
};

// The .lng files in name order (a stable order for the menu).
QList<LangFile> ListLanguageFiles() {
    QList<LangFile> out;
    const QDir dir(LangFolder());
    const QStringList names =
        dir.entryList({"*.lng"}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        CIniFile ini;
        LangFile f;
        f.path = dir.filePath(name);
        if (ini.Load(f.path)) {
            f.displayName = ini.Value("LANGUAGE", "Language").left(259);
            f.langId = ini.Value("LANGUAGE", "LangID").toInt();
        }
        out.append(f);
    }
    return out;
}

// A missing Language.ini or key gives 0, which callers read as no language saved.
int SavedLanguageId() {
    CIniFile ini;
    ini.Load(IniPath());
    return ini.Value("Main", "Language", "0").toInt();
}

// Loading first keeps the other entries of Language.ini; only [Main] Language is replaced.
void SaveLanguageId(int id) {
    CIniFile ini;
    ini.Load(IniPath());
    ini.SetValue("Main", "Language", QString::number(id));
    ini.Save(IniPath());
}

// Windows language id of the system locale, for the first start.
int SystemLanguageId() {
    return LanguageIdOfLocale(QLocale::system());
}

// The file is parsed before the lock is taken, so lookups wait only for the copy. A file that
// fails to load still becomes current with no texts, so every lookup then gives its default.
void MakeCurrent(const QString& path) {
    CIniFile ini;
    ini.Load(path);
    std::lock_guard lock(g_langLock);
    g_languageFile = path;
    g_current = ini;
}

QString Lookup(const QString& section, const QString& key) {
    std::lock_guard lock(g_langLock);
    if (g_languageFile.isEmpty())
        return QString();
    return g_current.Value(section, key).left(kMaxText - 1);
}

bool IsContentWidget(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
           qobject_cast<const QTextEdit*>(w) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(w) != nullptr || qobject_cast<const QComboBox*>(w) != nullptr;
}

// Buttons, labels and group boxes are checked before isWindow, so a top-level label still gets its
// text. Other widgets fall back to a "text" property, or to the window title when they have none.
void SetWidgetText(QWidget* w, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(text);
    } else if (w->isWindow()) {
        w->setWindowTitle(text);
    } else if (IsContentWidget(w)) {
        return;  // an edit's contents are the user's, never a caption
    } else if (const QMetaObject* mo = w->metaObject(); mo->indexOfProperty("text") >= 0) {
        w->setProperty("text", text);  // self-painted captions
    } else {
        w->setWindowTitle(text);
    }
}

// Children without a ctrlId are skipped, and only the top window falls back to key "0". The id is
// read as unsigned, so 1001u gives key "1001".
void TranslateOne(QWidget* w, const QString& section, bool top) {
    const QVariant id = w->property("ctrlId");
    QString key;
    if (id.isValid()) {
        key = QString::number(id.toUInt());
    } else if (top) {
        key = QStringLiteral("0");
    } else {
        return;
    }
    const QString text = Lookup(section, key);
    if (!text.isEmpty())
        SetWidgetText(w, text);
}

}  // namespace

void LoadSavedLanguage() {
    const int saved = SavedLanguageId();
    QString name;
    for (const LangFile& f : ListLanguageFiles()) {
        // Only the low 16 bits are compared. A saved 0 never matches, which sends an empty name to
        // SelectLanguage, and that saves 0 again.
        if (static_cast<quint16>(f.langId) == static_cast<quint16>(saved) && saved != 0) {
            name = f.displayName;
            break;
        }
    }
    SelectLanguage(name);
}

bool SelectLanguage(const QString& displayName) {
    if (!displayName.isEmpty()) {
        for (const LangFile& f : ListLanguageFiles()) {
            if (!f.displayName.isEmpty() && f.displayName.compare(displayName, Qt::CaseInsensitive) == 0) {
                MakeCurrent(f.path);
                SaveLanguageId(f.langId);
                UseQtTranslations(f.langId);
                UseLanguageLocale(f.langId);
                return true;
            }
        }
    }
    // On this path the current file, the Qt translator and the locale stay as they were; only the
    // saved id is reset.
    SaveLanguageId(0);
    return false;
}

QString CurrentLanguageFile() {
    std::lock_guard lock(g_langLock);
    return g_languageFile;
}

QStringList LanguageDisplayNames() {
    QStringList out;
    for (const LangFile& f : ListLanguageFiles()) {
        if (!f.displayName.isEmpty())
            out.append(f.displayName);
    }
    return out;
}

int BuildLanguageMenu(QMenu* menu) {
    if (menu == nullptr)
        return 0;
    // When nothing is saved, the system locale's id is checked and then saved at the end, so the
    // first start fixes that choice in Language.ini.
    int chosen = SavedLanguageId();
    if (chosen == 0)
        chosen = SystemLanguageId();
    // Only actions with a cmdId in the language range are removed, so the menu's other items
    // survive a rebuild.
    for (QAction* a : menu->actions()) {
        const int id = a->property("cmdId").toInt();
        if (id >= kLanguageMenuFirstId && id <= kLanguageMenuLastId) {
            menu->removeAction(a);
            a->deleteLater();
        }
    }
    // Finding the group by object name lets a rebuild reuse it instead of adding a second
    // exclusive group.
    auto* group = menu->findChild<QActionGroup*>(QStringLiteral("languageGroup"));
    if (group == nullptr) {
        group = new QActionGroup(menu);
        group->setObjectName(QStringLiteral("languageGroup"));
        group->setExclusive(true);
    }
    int counter = kLanguageMenuFirstId;
    int items = 0;
    for (const LangFile& f : ListLanguageFiles()) {
        if (counter > kLanguageMenuLastId)
            break;
        if (!f.displayName.isEmpty()) {
            QAction* a = menu->addAction(f.displayName);
            a->setProperty("cmdId", counter);
            a->setData(f.displayName);
            a->setCheckable(true);
            a->setActionGroup(group);
            // Ids count every file from 99, so the twelfth file gets 110 and shows disabled.
            a->setEnabled(counter <= kLanguageMenuLastHandledId);
            if (static_cast<quint16>(f.langId) == static_cast<quint16>(chosen))
                a->setChecked(true);
            ++items;
        }
        ++counter;  // a file without a display name still uses up an id
    }
    SaveLanguageId(chosen);
    return items;
}

void TranslateWindow(QWidget* window, const QString& section) {
    if (window == nullptr)
        return;
    TranslateOne(window, section, true);
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* w : children)
        TranslateOne(w, section, false);
}

void SetMenuItemText(QAction* action, const QString& text) {
    if (action != nullptr)
        action->setText(text);
}

void TranslateMenu(QMenu* menu, const QString& section, const QString& parentKey) {
    if (menu == nullptr)
        return;
    const QList<QAction*> actions = menu->actions();
    for (int pos = 0; pos < actions.size(); ++pos) {
        QAction* a = actions.at(pos);
        if (a->isSeparator())
            continue;
        if (QMenu* sub = a->menu()) {
            // Positions chain from the menu bar down, so the fourth action of the sub-menu at "|1"
            // gets "|1|3". Separators still count, because pos indexes the full action list.
            const QString key = parentKey + "|" + QString::number(pos);
            const QString text = Lookup(section, key);
            if (!text.isEmpty())
                SetMenuItemText(a, text);
            TranslateMenu(sub, section, key);
            continue;
        }
        const uint id = a->property("cmdId").toUInt();
        if (id == 0)
            continue;
        const QString text = Lookup(section, QString::number(id));
        if (!text.isEmpty())
            SetMenuItemText(a, text);
    }
}

void TranslateMenu(QMenuBar* menuBar, const QString& section) {
    if (menuBar == nullptr)
        return;
    const QList<QAction*> actions = menuBar->actions();
    for (int pos = 0; pos < actions.size(); ++pos) {
        QAction* a = actions.at(pos);
        if (a->isSeparator())
            continue;
        const QString key = "|" + QString::number(pos);
        if (QMenu* sub = a->menu()) {
            const QString text = Lookup(section, key);
            if (!text.isEmpty())
                SetMenuItemText(a, text);
            TranslateMenu(sub, section, key);
        } else if (const uint id = a->property("cmdId").toUInt(); id != 0) {
            const QString text = Lookup(section, QString::number(id));
            if (!text.isEmpty())
                SetMenuItemText(a, text);
        }
    }
}

QString GetLanguageText(const QString& section, const QString& key, const QString& defaultText) {
    const QString text = Lookup(section, key);
    return text.isEmpty() ? defaultText : text;
}

QString GetPromptText(const QString& key, const QString& defaultText) {
    return GetLanguageText(QStringLiteral("PROMPT"), key, defaultText);
}

QString GetPromptText(int key, const QString& defaultText) {
    // Numeric keys are zero-padded to six digits, so 42 becomes "000042".
    return GetPromptText(QStringLiteral("%1").arg(key, 6, 10, QLatin1Char('0')), defaultText);
}

void GetPromptText(const wchar_t* key, wchar_t* buffer, int size, const wchar_t* defaultText) {
    if (buffer == nullptr || size <= 0)
        return;
    const QString text =
        GetPromptText(key != nullptr ? QString::fromWCharArray(key) : QString(),
                      defaultText != nullptr ? QString::fromWCharArray(defaultText) : QString());
    const std::wstring w = text.toStdWString();
    // size counts wchar_t units and keeps one for the terminator, so size 4 with "Hello" gives
    // "Hel".
    const std::size_t n = std::min(w.size(), static_cast<std::size_t>(size - 1));
    std::copy(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    buffer[n] = L'\0';
}

void ReloadLanguageFiles() {
    const QString path = CurrentLanguageFile();
    if (!path.isEmpty())
        MakeCurrent(path);
}
