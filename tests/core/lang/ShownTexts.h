#pragma once
// What a window shows, read from its widgets as a user sees them: captions, titles, tab and
// header texts, list items, combo items, place-holders and menu entries, each with the place it
// is shown at (a path of widget classes and ids that is the same each time the window is built).
// The language tests build a window once with the built-in texts, once with English and once
// with German selected and hold the three readings against each other. GUI thread.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <map>
#include <set>
#include <vector>

#include "core/controls/IconButton.h"

namespace shown {

// Place -> text, in the order the walk met them.
using Texts = std::vector<std::pair<QString, QString>>;

inline QString Plain(QString text) {
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text.trimmed();
}

inline void Add(Texts& out, const QString& where, const QString& text) {
    const QString t = Plain(text);
    if (!t.isEmpty())
        out.emplace_back(where, t);
}

inline void Append(Texts& out, const Texts& more, const QString& prefix = QString()) {
    for (const auto& [where, text] : more)
        out.emplace_back(prefix + where, text);
}

// One step of a widget's path: its class, its id or object name, and its place among the
// siblings of that class.
inline QString Step(QWidget* w) {
    int index = 0;
    if (QObject* parent = w->parent()) {
        for (QObject* sibling : parent->children()) {
            if (sibling == w)
                break;
            if (sibling->metaObject() == w->metaObject())
                ++index;
        }
    }
    QString name = w->property("ctrlId").isValid() ? w->property("ctrlId").toString() : w->objectName();
    return QStringLiteral("%1#%2[%3]")
        .arg(QString::fromLatin1(w->metaObject()->className()), name)
        .arg(index);
}

inline void AddMenuTexts(Texts& out, const QList<QAction*>& actions, const QString& where) {
    for (int i = 0; i < actions.size(); ++i) {
        QAction* a = actions.at(i);
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QString place = where + "/" + QString::number(i);
        Add(out, place, a->text());
        if (QMenu* sub = a->menu())
            AddMenuTexts(out, sub->actions(), place);
    }
}

inline void AddModelTexts(Texts& out, QAbstractItemModel* model, const QModelIndex& parent,
                          const QString& where) {
    for (int r = 0; r < model->rowCount(parent); ++r) {
        for (int c = 0; c < model->columnCount(parent); ++c) {
            const QModelIndex i = model->index(r, c, parent);
            Add(out, QStringLiteral("%1/item%2.%3").arg(where).arg(r).arg(c), i.data().toString());
            if (c == 0 && model->hasChildren(i))
                AddModelTexts(out, model, i, QStringLiteral("%1/%2").arg(where).arg(r));
        }
    }
}

inline void AddHeader(Texts& out, QHeaderView* h, const QString& where) {
    if (h == nullptr || h->isHidden() || h->model() == nullptr)
        return;
    for (int s = 0; s < h->count(); ++s) {
        if (!h->isSectionHidden(s))
            Add(out, where + "/header" + QString::number(s),
                h->model()->headerData(s, h->orientation()).toString());
    }
}

// The texts one widget shows (not those of its children).
inline void AddOwn(Texts& out, QWidget* w, const QString& where) {
    Add(out, where + ":tip", w->toolTip());  // tool-tips are shown texts too
    if (w->isWindow())
        Add(out, where + ":title", w->windowTitle());
    if (auto* m = qobject_cast<QMenu*>(w)) {
        AddMenuTexts(out, m->actions(), where);
    } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
        AddMenuTexts(out, bar->actions(), where);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // A picture button with a word drawn on it names the word.
        Add(out, where, b->text().isEmpty() ? b->accessibleName() : b->text());
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        Add(out, where, l->text());
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        Add(out, where, g->title());
    } else if (auto* t = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < t->count(); ++i)
            Add(out, where + "/tab" + QString::number(i), t->tabText(i));
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < c->count(); ++i)
            Add(out, where + "/item" + QString::number(i), c->itemText(i));
        if (c->lineEdit() != nullptr)
            Add(out, where + ":placeholder", c->lineEdit()->placeholderText());
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        Add(out, where + ":placeholder", e->placeholderText());
    } else if (auto* h = qobject_cast<QHeaderView*>(w)) {
        AddHeader(out, h, where);
    } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        if (v->model() != nullptr)
            AddModelTexts(out, v->model(), QModelIndex(), where);
    } else if (auto* s = qobject_cast<CImageStatic*>(w)) {
        Add(out, where, s->GetText());
    }
}

// Every text window shows: the window and each visible descendant. The window must be shown.
inline Texts Read(QWidget* window) {
    Texts out;
    std::map<QWidget*, QString> paths;
    paths[window] = Step(window);
    AddOwn(out, window, paths[window]);
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    for (QWidget* w : all) {
        QWidget* parent = w->parentWidget();
        const QString base = paths.count(parent) != 0 ? paths[parent] : QString();
        paths[w] = base + "/" + Step(w);
        // Combo lists and completer pop-ups are windows of their own; only what sits in the window.
        if (w->isWindow() || !w->isVisibleTo(window) || qobject_cast<QComboBox*>(parent) != nullptr)
            continue;
        // A spin box's line edit holds the value, no caption.
        if (qobject_cast<QAbstractSpinBox*>(parent) != nullptr)
            continue;
        AddOwn(out, w, paths[w]);
    }
    return out;
}

// The same, for the menu bar's menus and sub-menus (not shown until opened).
inline Texts ReadMenuBar(QMenuBar* bar) {
    Texts out;
    AddMenuTexts(out, bar->actions(), QStringLiteral("menubar"));
    return out;
}

inline bool IsWord(const QString& text) {
    return text.contains(QRegularExpression(QStringLiteral("[A-Za-z\\x{00C0}-\\x{024F}]")));
}

// Texts that are the same word in German and English, or are no words at all.
inline bool SameInBothLanguages(const QString& text, const std::set<QString>& names) {
    // The same words in both languages: names, abbreviations, the PTZ buttons' letters.
    static const QStringList kWords =
        QStringLiteral(
            "PTZ|ONVIF|RTSP|P2P|IP|UDP|TCP|MAC|OK|Name|Port|Live|Index|Online|Gateway|Status|Info|Start|"
            "Pause|Standard|Version|CPU|MB|GB|AF|W|L|Z+|F+|I+|Zoom-|Zoom+|Ostrilane|Ostrilane ZTX "
            "Fenn|https://www.ostrilane.example/")
            .split('|');
    // A field's caption is the same word with its marks: "Name*:", "Port:".
    QString word = text;
    word.remove(QRegularExpression(QStringLiteral("[*:]+$")));
    if (kWords.contains(text) || kWords.contains(word) || names.count(text) != 0)
        return true;
    // Device IDs and MAC addresses.
    if (text.contains(QRegularExpression(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2})+$"))))
        return true;
    // File names.
    if (text.contains(QRegularExpression(QStringLiteral("^\\S+\\.(wav|avi|png|jpg|bmp)$"))))
        return true;
    // Numbers, times, addresses, arrows; and paths, which are the user's.
    if (!IsWord(text))
        return true;
    if (text.startsWith('/') || text.startsWith(QLatin1String("Version ")) ||
        text.contains(QRegularExpression(QStringLiteral("^[a-z]+://"))))
        return true;
    return false;
}

inline std::map<QString, QString> ByPlace(const Texts& texts) {
    std::map<QString, QString> out;
    for (const auto& [where, text] : texts)
        out.emplace(where, text);
    return out;
}

// English selected: the window shows exactly the built-in texts.
inline void ExpectSame(const Texts& builtIn, const Texts& english, const QString& what,
                       const std::set<QString>& names = {}) {
    const std::map<QString, QString> en = ByPlace(english);
    for (const auto& [where, text] : builtIn) {
        const auto it = en.find(where);
        if (it == en.end())
            ADD_FAILURE() << qPrintable(what + ": English shows nothing at " + where + " (built in \"" +
                                        text + "\")");
        else if (IsWord(text) || IsWord(it->second))  // figures (free space, times) may move on
            EXPECT_EQ(it->second, text) << qPrintable(what + " " + where);
    }
    const std::map<QString, QString> own = ByPlace(builtIn);
    for (const auto& [where, text] : english) {
        if (own.count(where) == 0 && names.count(text) == 0)
            ADD_FAILURE() << qPrintable(what + ": English shows \"" + text + "\" at " + where +
                                        ", built in nothing");
    }
}

// German selected: no text the window shows is its English text, unless it is the same word in
// both languages or one of names (the test's cameras, groups and maps).
inline void ExpectTranslated(const Texts& builtIn, const Texts& german, const QString& what,
                             const std::set<QString>& names = {}) {
    const std::map<QString, QString> en = ByPlace(builtIn);
    ASSERT_FALSE(german.empty()) << qPrintable(what);
    for (const auto& [where, text] : german) {
        const auto it = en.find(where);
        if (it != en.end() && it->second == text && !SameInBothLanguages(text, names))
            ADD_FAILURE() << qPrintable(what + ": still English: \"" + text + "\" at " + where);
    }
}

// ---- cut and overlapping texts --------------------------------------------------------------

inline int SpinBoxNeeded(QAbstractSpinBox* s) {
    QStyleOptionSpinBox opt;
    opt.initFrom(s);
    opt.buttonSymbols = s->buttonSymbols();
    opt.frame = s->hasFrame();
    opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    if (s->buttonSymbols() != QAbstractSpinBox::NoButtons)
        opt.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    const QRect field = s->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, s);
    // A line edit keeps a margin of two pixels on each side of its text.
    const int text = s->fontMetrics().horizontalAdvance(s->text()) + 2 * 2;
    return text <= field.width() ? 0 : s->width() + text - field.width();
}

// Sibling captions and fields that cover each other.
inline void ExpectNoOverlap(QWidget* window, const QString& what) {
    auto shows = [](QWidget* w) {
        return qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QAbstractButton*>(w) != nullptr ||
               qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QAbstractSpinBox*>(w) != nullptr ||
               qobject_cast<QLineEdit*>(w) != nullptr;
    };
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    for (QWidget* a : all) {
        if (!shows(a) || !a->isVisibleTo(window) || a->isWindow())
            continue;
        for (QObject* o : a->parent()->children()) {
            auto* b = qobject_cast<QWidget*>(o);
            if (b == nullptr || b <= a || !shows(b) || !b->isVisibleTo(window) || b->isWindow())
                continue;
            // A label's text takes the width it needs, even past its own edge.
            QRect ra = a->geometry(), rb = b->geometry();
            if (auto* l = qobject_cast<QLabel*>(a); l != nullptr && !l->wordWrap())
                ra.setWidth(std::max(ra.width(), l->sizeHint().width()));
            if (auto* l = qobject_cast<QLabel*>(b); l != nullptr && !l->wordWrap())
                rb.setWidth(std::max(rb.width(), l->sizeHint().width()));
            EXPECT_FALSE(ra.intersects(rb))
                << qPrintable(what + ": " + a->metaObject()->className() + " " + Step(a) + " overlaps " +
                              b->metaObject()->className() + " " + Step(b));
        }
    }
}

}  // namespace shown
