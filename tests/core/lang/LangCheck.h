#pragma once
// Shared by the language file tests: tool-tips and pop-up menus as a user reads them, texts cut
// by their control, the PROMPT texts the code names held against the shipped files, and the
// source scans that give the keys and sections the code asks for. GUI thread.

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
#include <memory>
#include <set>
#include <vector>

#include "core/controls/IconButton.h"
#include "core/controls/Prompt.h"
#include "core/lang/Language.h"
#include "tests/core/lang/ShownTexts.h"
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

// The caption a failure names the widget by.
inline QString Shown(QWidget* w) {
    shown::Texts t;
    shown::AddOwn(t, w, QString());
    return t.empty() ? QString() : t.front().second;
}

// Tool-tips of the command buttons and actions of a toolbar, as a user reads them.
inline void AddToolTips(shown::Texts& out, QWidget* bar) {
    const QList<QAction*> actions = bar->actions();
    for (int i = 0; i < actions.size(); ++i)
        shown::Add(out, "tip/action" + QString::number(i), actions.at(i)->toolTip());
    const QList<QAbstractButton*> buttons = bar->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < buttons.size(); ++i)
        shown::Add(out, "tip/button" + QString::number(i), buttons.at(i)->toolTip());
}

// The entries of the pop-up menu that open() shows, read while it is open and then closed.
inline shown::Texts Popup(const QString& name, const std::function<void()>& open) {
    shown::Texts out;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* m = qobject_cast<QMenu*>(w);
            if (m != nullptr && m->isVisible()) {
                shown::AddMenuTexts(out, m->actions(), "menu " + name);
                poll.stop();
                m->close();
                return;
            }
        }
    });
    poll.start(20);
    open();
    EXPECT_FALSE(out.empty()) << "no menu " << qPrintable(name) << " opened";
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
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
        return shown::SpinBoxNeeded(s);
    if (auto* e = qobject_cast<QLineEdit*>(w);
        e != nullptr && e->text().isEmpty() && !e->placeholderText().isEmpty()) {
        // The hint shows in the field's text area, two pixels in from each side of the frame.
        const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
        return e->fontMetrics().horizontalAdvance(e->placeholderText()) + 2 * 2 + 2 * frame;
    }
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
        if (!w->isVisibleTo(window) || w->isWindow() || w->width() <= 0)  // also the pages of tabs not shown
            continue;
        const auto* combo = qobject_cast<QComboBox*>(w);
        const auto* spin = qobject_cast<QAbstractSpinBox*>(w);
        const QString text = combo != nullptr  ? combo->currentText()
                             : spin != nullptr ? spin->text()
                                               : Shown(w);
        EXPECT_LE(NeededWidth(w), w->width())
            << qPrintable(what + " " + w->metaObject()->className() + " " + w->property("ctrlId").toString() +
                          " \"" + text + "\"");
    }
}

// ---- windows in three readings ---------------------------------------------------------------

// A window as the program opens it, named by the language section that translates it; more
// adds what else it shows (tool-tips, its pop-up menus, opened by the test as a user would).
struct WindowCase {
    QString section;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<void(shown::Texts&, QWidget*)> more;
};

inline WindowCase Case(const char* section, std::function<std::unique_ptr<QWidget>()> make,
                       std::function<void(shown::Texts&, QWidget*)> more = {}) {
    return {QString::fromLatin1(section), std::move(make), std::move(more)};
}

inline shown::Texts ReadCase(const WindowCase& c, QWidget* w) {
    w->show();
    if (w->layout() != nullptr)
        w->layout()->activate();
    QApplication::processEvents();
    shown::Texts t = shown::Read(w);
    if (c.more)
        c.more(t, w);
    return t;
}

// Each window is read with the built-in texts, then with English selected (the same texts) and
// then with German (none of them still English, unless the same word in both languages or one
// of names); in each reading no text is cut by its control or covers another. Selecting a
// language cannot be undone in a process: run before any language is selected.
inline void CheckWindows(const std::vector<WindowCase>& cases, const std::set<QString>& names = {}) {
    ASSERT_TRUE(CurrentLanguageFile().isEmpty());
    std::vector<shown::Texts> builtIn;
    for (const WindowCase& c : cases) {
        std::unique_ptr<QWidget> w = c.make();
        builtIn.push_back(ReadCase(c, w.get()));
        CheckFits(w.get(), "built-in " + c.section);
    }
    ASSERT_TRUE(SelectLanguage("English"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::unique_ptr<QWidget> w = cases[i].make();
        shown::ExpectSame(builtIn[i], ReadCase(cases[i], w.get()), "English " + cases[i].section, names);
        CheckFits(w.get(), "English " + cases[i].section);
        shown::ExpectNoOverlap(w.get(), "English " + cases[i].section);
    }
    ASSERT_TRUE(SelectLanguage("Deutsch"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::unique_ptr<QWidget> w = cases[i].make();
        shown::ExpectTranslated(builtIn[i], ReadCase(cases[i], w.get()), "German " + cases[i].section, names);
        CheckFits(w.get(), "German " + cases[i].section);
        shown::ExpectNoOverlap(w.get(), "German " + cases[i].section);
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
