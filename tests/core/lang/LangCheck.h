#pragma once
// Shared by the language file tests: the texts a window, menu or toolbar shows are collected
// together with the language key each comes from (the widget's "ctrlId", the action's "cmdId",
// 800000 + the command of a tool-tip), and then held against the shipped English.lng (the same
// text) and Deutsch.lng (a text for each, shown when German is selected, and not cut by its
// control). Also the source scans that give the keys and sections the code asks for. GUI thread.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "core/controls/IconButton.h"
#include "core/controls/Prompt.h"
#include "core/lang/Language.h"
#include "tests/support/TempProgramDir.h"

namespace langcheck {

struct Entry {
    QString section;
    QString key;
    QString shown;  // empty: the code has no English text of its own, only the file gives one
};
using Entries = std::vector<Entry>;

inline void Append(Entries& out, const Entries& more) {
    out.insert(out.end(), more.begin(), more.end());
}

inline bool IsContentWidget(const QWidget* w) {
    return w->inherits("QLineEdit") || w->inherits("QAbstractSpinBox") || w->inherits("QTextEdit") ||
           w->inherits("QPlainTextEdit") || w->inherits("QComboBox");
}

// The caption TranslateWindow would set on w (empty where it sets none).
inline QString Shown(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (w->isWindow())
        return w->windowTitle();
    if (IsContentWidget(w))
        return QString();
    if (w->metaObject()->indexOfProperty("text") >= 0)
        return w->property("text").toString();
    return w->windowTitle();
}

// Every widget of window with a key and a text; the window's own caption is keyed "0" unless it
// has an id of its own.
inline void AddWindow(Entries& out, QWidget* window, const QString& section) {
    QList<QWidget*> all = window->findChildren<QWidget*>();
    all.prepend(window);
    for (QWidget* w : all) {
        const QVariant id = w->property("ctrlId");
        const QString text = Shown(w);
        if (text.isEmpty())
            continue;
        if (id.isValid())
            out.push_back({section, QString::number(id.toUInt()), text});
        else if (w == window)
            out.push_back({section, QStringLiteral("0"), text});
    }
}

inline void AddMenu(Entries& out, const QList<QAction*>& actions, const QString& section,
                    const QString& parentKey) {
    for (int pos = 0; pos < actions.size(); ++pos) {
        QAction* a = actions.at(pos);
        if (a->isSeparator())
            continue;
        if (QMenu* sub = a->menu()) {
            const QString key = parentKey + "|" + QString::number(pos);
            out.push_back({section, key, a->text()});
            AddMenu(out, sub->actions(), section, key);
            continue;
        }
        const uint id = a->property("cmdId").toUInt();
        if (id != 0 && (id < kLanguageMenuFirstId || id > kLanguageMenuLastId))  // language names stay
            out.push_back({section, QString::number(id), a->text()});
    }
}

// Tool-tips of the command buttons and actions of a toolbar: key 800000 + command.
inline void AddToolTips(Entries& out, QWidget* bar) {
    for (QAction* a : bar->actions()) {
        if (const uint id = a->property("cmdId").toUInt(); id != 0)
            out.push_back({"PROMPT", QString::number(800000 + id), a->toolTip()});
    }
    for (QAbstractButton* b : bar->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        if (const uint id = b->property("cmdId").toUInt(); id != 0)
            out.push_back({"PROMPT", QString::number(800000 + id), b->toolTip()});
    }
}

// Actions of the pop-up menu that open() shows, read while it is open and then closed. A
// pop-up menu without a section of its own is keyed in PROMPT by its command ids.
inline Entries Popup(const QString& section, const std::function<void()>& open) {
    Entries out;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* m = qobject_cast<QMenu*>(w);
            if (m != nullptr && m->isVisible()) {
                AddMenu(out, m->actions(), section, QString());
                poll.stop();
                m->close();
                return;
            }
        }
    });
    poll.start(20);
    open();
    EXPECT_FALSE(out.empty()) << "no menu of " << qPrintable(section) << " opened";
    if (section == QLatin1String("PROMPT")) {
        for (Entry& e : out)
            e.key = QStringLiteral("%1").arg(e.key.toInt(), 6, 10, QLatin1Char('0'));
    }
    return out;
}

// The right click a user makes: the platform sends a context-menu event to the widget under it.
inline void RightClick(QWidget* w, QPoint at) {
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &e);
}

inline void InstallLanguageFiles(const TempProgramDir& home) {
    const std::filesystem::path lang = std::filesystem::path(home.Path()) / "Lang";
    std::filesystem::create_directories(lang);
    for (const char* f : {"English.lng", "Deutsch.lng"})
        std::filesystem::copy_file(std::filesystem::path(ZTX_SOURCE_DIR) / "resources/Lang" / f, lang / f);
}

// PromptText reads the language files as the program sets it up at start.
inline void UseLanguageFilesForPrompts() {
    SetPromptTextSource([](int id, const char* def) { return GetPromptText(id, QString::fromUtf8(def)); });
}

inline QString Where(const Entry& e) {
    return e.section + " " + e.key + " \"" + e.shown + "\"";
}

// English repeats the code's texts (where the code has one; a caption may carry a value after
// its text, the version number); German gives a text for each and, where asked, a different one.
// Call before any language is selected (selecting one cannot be undone in a process).
inline void CheckFiles(const Entries& entries, bool germanDiffers) {
    ASSERT_FALSE(entries.empty());
    ASSERT_TRUE(SelectLanguage("English"));
    for (const Entry& e : entries) {
        const QString en = GetLanguageText(e.section, e.key, QString());
        if (e.shown.isEmpty()) {
            EXPECT_FALSE(en.isEmpty()) << qPrintable(Where(e));
        } else {
            EXPECT_TRUE(e.shown == en || e.shown.startsWith(en + ' '))
                << qPrintable(Where(e) + " English.lng: \"" + en + "\"");
        }
    }
    ASSERT_TRUE(SelectLanguage("Deutsch"));
    for (const Entry& e : entries) {
        const QString de = GetLanguageText(e.section, e.key, QString());
        EXPECT_FALSE(de.isEmpty()) << qPrintable(Where(e));
        if (germanDiffers) {
            EXPECT_NE(de, e.shown) << qPrintable(Where(e));
        }
    }
}

// After translating to German every listed widget shows the file's text.
inline void CheckApplied(const Entries& entries) {
    for (const Entry& e : entries)
        EXPECT_EQ(e.shown, GetLanguageText(e.section, e.key, QString())) << qPrintable(Where(e));
}

// The part of a combo box that shows the chosen item's text.
inline QRect ComboField(QComboBox* c) {
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    return c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
}

// Width a control needs to show its caption whole (0: nothing to measure).
inline int NeededWidth(QWidget* w) {
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // The field beside the arrow shows the chosen item; the longest must fit it.
        int longest = 0;
        for (int i = 0; i < c->count(); ++i)
            longest = std::max(longest, c->fontMetrics().horizontalAdvance(c->itemText(i)));
        const int field = ComboField(c).width();
        return longest <= field ? 0 : c->width() + longest - field;
    }
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->wordWrap() || l->text().isEmpty() ? 0 : l->sizeHint().width();
    if (qobject_cast<QCheckBox*>(w) != nullptr || qobject_cast<QRadioButton*>(w) != nullptr)
        return static_cast<QAbstractButton*>(w)->text().isEmpty() ? 0 : w->sizeHint().width();
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        // The style's sizeHint asks at least 80 pixels of any text button and a margin; the text
        // is cut only where it passes the frame.
        if (b->text().isEmpty())
            return 0;
        QString text = b->text();
        text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        return b->fontMetrics().horizontalAdvance(text) + 2 * frame;
    }
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title().isEmpty() ? 0 : g->fontMetrics().horizontalAdvance(g->title()) + 8;
    if (auto* s = qobject_cast<CImageStatic*>(w))
        return s->GetText().isEmpty() ? 0 : s->fontMetrics().horizontalAdvance(s->GetText());
    return 0;
}

// No caption or list of choices of the shown window is cut by its control's width.
inline void CheckFits(QWidget* window, const QString& what) {
    window->show();
    if (window->layout() != nullptr)
        window->layout()->activate();
    QApplication::processEvents();
    QList<QWidget*> all = window->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (w->isHidden() || w->width() <= 0)  // also the pages of tabs not shown
            continue;
        const auto* combo = qobject_cast<QComboBox*>(w);
        const QString text = combo != nullptr ? combo->currentText() : Shown(w);
        EXPECT_LE(NeededWidth(w), w->width())
            << qPrintable(what + " " + w->metaObject()->className() + " " + w->property("ctrlId").toString() +
                          " \"" + text + "\"");
    }
}

// ---- the source tree ---------------------------------------------------------------------

// The program's own sources (not the engine, the tests or the Scoutlet tool).
inline std::vector<std::pair<QString, QString>> ProgramSources() {
    std::vector<std::pair<QString, QString>> out;
    const QString root = QStringLiteral(ZTX_SOURCE_DIR);
    for (const char* dir :
         {"core", "users", "shell", "logmanager", "devices", "live", "settings", "playback", "emap", "app"}) {
        QDirIterator it(root + "/" + dir, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                out.emplace_back(path.mid(root.size() + 1), QString::fromUtf8(f.readAll()));
        }
    }
    return out;
}

// The text of one or more adjacent C string literals.
inline QString Unquote(const QString& literals) {
    static const QRegularExpression part(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QString raw;
    for (auto it = part.globalMatch(literals); it.hasNext();)
        raw += it.next().captured(1);
    QString out;
    for (int i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        const QChar c = raw[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'u' && i + 4 < raw.size())
            out += QChar(raw.mid(i + 1, 4).toUShort(nullptr, 16)), i += 4;
        else
            out += c;
    }
    return out;
}

}  // namespace langcheck
