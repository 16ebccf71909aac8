#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "TestMain.h"
#include "core/controls/Edits.h"
#include "core/controls/Prompt.h"
#include "tests/support/MenuPaste.h"

TEST(FilterEdit, TypedCharacters) {
    EnsureApp();
    struct Case {
        int flags;
        const char* typed;
        const char* shown;
    } cases[] = {
        {0, "a'b 1", "a'b 1"},
        {CFilterEdit::FILTER_DIGITS, "1a2-3", "123"},
        {CFilterEdit::FILTER_DIAL, "12#*+-ab9", "12#*+-9"},
        {CFilterEdit::FILTER_PRINTABLE, "ab c~", "ab c~"},
        {CFilterEdit::FILTER_DIGITS_MAX, "75", "59"},
        {CFilterEdit::FILTER_DIGITS_MAX, "5x9", "59"},
    };
    for (const auto& c : cases) {
        CFilterEdit e;
        if (c.flags != 0) {
            e.SetFilter(32, c.flags);
        }
        QTest::keyClicks(&e, QString::fromUtf8(c.typed));
        EXPECT_EQ(e.text().toStdString(), c.shown) << c.flags << " " << c.typed;
    }
}

TEST(FilterEdit, PastedTextIsChecked) {
    EnsureApp();
    struct Case {
        int flags;
        const char* pasted;
        const char* result;
    } cases[] = {
        {CFilterEdit::FILTER_DIGITS, "12a", ""},
        {CFilterEdit::FILTER_DIGITS, "123", "123"},
        {CFilterEdit::FILTER_DIAL, "12#x", ""},
        {CFilterEdit::FILTER_PRINTABLE, "a\tb", ""},
        {CFilterEdit::FILTER_DIGITS_MAX, "1a", "00"},
        {CFilterEdit::FILTER_DIGITS_MAX, "60", "59"},
        {CFilterEdit::FILTER_DIGITS_MAX, "59", "59"},
        {CFilterEdit::FILTER_DIGITS_MAX, "99999999999999999999999", "59"},
    };
    for (const auto& c : cases) {
        CFilterEdit e;
        e.SetFilter(64, c.flags);
        e.insert(QString::fromUtf8(c.pasted));
        EXPECT_EQ(e.text().toStdString(), c.result) << c.flags << " " << c.pasted;
    }
    CFilterEdit unset;
    unset.SetFilter(0, CFilterEdit::FILTER_DIGITS);  // ignored
    EXPECT_EQ(unset.GetFilter(), 0);
}

namespace {

const char* const kRefused = "Sth error with the ID of device.";

// The prompts shown while a test runs, answered with OK.
class Prompts {
public:
    Prompts() {
        SetPromptHook([this](const QString& t, bool) {
            shown << t;
            return 1;
        });
    }
    ~Prompts() { SetPromptHook({}); }
    QStringList shown;
};

// The cursor put where a click puts it: left of the character at position, or, past the
// text, into the empty part of the field.
void ClickAt(QLineEdit& e, int position) {
    QPoint at(2, e.height() / 2);
    while (at.x() < e.width() - 3 && e.cursorPositionAt(at) < position) {
        at.rx()++;
    }
    QTest::mouseClick(&e, Qt::LeftButton, {}, at);
}

void Keys(QLineEdit& e, const QString& keys) {
    // '<' Backspace, '>' Delete, '^' Home, '$' End, '}' Right, '+' Shift+Right, '*' Ctrl+A; the
    // rest is typed.
    for (const QChar k : keys) {
        switch (k.unicode()) {
            case '<':
                QTest::keyClick(&e, Qt::Key_Backspace);
                break;
            case '>':
                QTest::keyClick(&e, Qt::Key_Delete);
                break;
            case '^':
                QTest::keyClick(&e, Qt::Key_Home);
                break;
            case '$':
                QTest::keyClick(&e, Qt::Key_End);
                break;
            case '}':
                QTest::keyClick(&e, Qt::Key_Right);
                break;
            case '+':
                QTest::keyClick(&e, Qt::Key_Right, Qt::ShiftModifier);
                break;
            case '*':
                QTest::keyClick(&e, Qt::Key_A, Qt::ControlModifier);
                break;
            default:
                QTest::keyClicks(&e, QString(k));
                break;
        }
    }
}

struct ShownMacEdit {
    ShownMacEdit() {
        edit.resize(360, 30);
        edit.show();
        edit.activateWindow();
        edit.setFocus();
    }
    CMacEdit edit;
};

}  // namespace

// Keys on the address edit: typing overwrites and steps over the colons, Backspace and Delete
// blank places without moving the others, a selection goes as a whole. A digit for which there
// is no place left is refused with the message, and the field says so until it changes.
TEST(MacEdit, Keys) {
    EnsureApp();
    struct Case {
        const char* what;
        const char* start;
        int click;  // where a click puts the cursor, -1: no click
        const char* keys;
        const char* shown;
        int cursor;
        int prompts;   // refusals seen
        bool refused;  // the field says so at the end
    };
    const char* full = "5A:E2:90:00:00:01";
    const Case cases[] = {
        {"typed into the empty field", "", -1, "001a2B3c4D5e", "00:1a:2B:3c:4D:5e", 17, 0, false},
        {"typed with colons", "", -1, "5A:E2:90:00:00:05", "5A:E2:90:00:00:05", 17, 0, false},
        {"a letter that is no digit", "5AE290", -1, "g-", "5A:E2:90:__:__:__", 9, 0, false},
        {"fourteen digits typed", "", -1, "5ae29000000011", "5a:e2:90:00:00:00", 17, 2, true},
        {"one key after a whole address", full, -1, "$7", full, 17, 1, true},
        {"a whole address typed over a refused key", full, -1, "$7*5A:E2:90:00:00:02", "5A:E2:90:00:00:02",
         17, 1, false},
        {"two Backspaces across a colon", full, 9, "<<", "5A:E2:__:00:00:01", 6, 0, false},
        {"and the pair typed again", full, 9, "<<91", "5A:E2:91:00:00:01", 9, 0, false},
        {"Delete", full, 3, ">", "5A:_2:90:00:00:01", 3, 0, false},
        {"Delete, then a digit", full, 3, ">F", "5A:F2:90:00:00:01", 4, 0, false},
        {"Delete of a selection", full, 3, "+++>", "5A:__:_0:00:00:01", 3, 0, false},
        {"Backspace of a selection", full, 3, "+++<", "5A:__:_0:00:00:01", 3, 0, false},
        {"a selection typed over", full, 3, "++77", "5A:77:90:00:00:01", 6, 0, false},
        {"Ctrl+A, a part", full, -1, "*5A:E2", "5A:E2:__:__:__:__", 6, 0, false},
        {"Home, a digit", "5AE290", -1, "^F", "FA:E2:90:__:__:__", 1, 0, false},
        {"a click into the empty part", "5AE290", 17, "0", "5A:E2:90:0_:__:__", 10, 0, false},
        {"End in a part, digits", "5AE290", -1, "$000006", "5A:E2:90:00:00:06", 17, 0, false},
        {"Right past the entry, a digit", "5AE290", 0, "}}}}}}}}}}}}0", "5A:E2:90:0_:__:__", 10, 0, false},
    };
    for (const Case& c : cases) {
        Prompts prompts;
        ShownMacEdit shown;
        CMacEdit& e = shown.edit;
        e.SetText(QString::fromLatin1(c.start));
        if (c.click >= 0) {
            ClickAt(e, c.click);
        }
        Keys(e, QString::fromLatin1(c.keys));
        EXPECT_EQ(e.displayText().toStdString(), c.shown) << c.what;
        EXPECT_EQ(e.EntryRefused(), c.refused) << c.what;
        EXPECT_EQ(prompts.shown, QStringList(c.prompts, QString::fromLatin1(kRefused))) << c.what;
        EXPECT_EQ(e.cursorPosition(), c.cursor) << c.what;
    }
}

namespace {

// The ways a text is pasted into the field.
enum class PasteWay { CtrlV, ShiftInsert, Menu, MiddleClick, Drop };

const char* NameOf(PasteWay way) {
    switch (way) {
        case PasteWay::CtrlV:
            return "Ctrl+V";
        case PasteWay::ShiftInsert:
            return "Shift+Insert";
        case PasteWay::Menu:
            return "menu Paste";
        case PasteWay::MiddleClick:
            return "middle click";
        case PasteWay::Drop:
            return "drop";
    }
    return "";
}

// Text dragged from another program and dropped onto the field at point.
void DropText(QLineEdit& e, const QString& text, QPoint point) {
    QMimeData data;
    data.setText(text);
    const QPointF at(point);
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&e, &enter);
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&e, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&e, &drop);
}

void PasteInto(QLineEdit& e, PasteWay way, const QString& text) {
    const QPoint end(e.width() - 4, e.height() / 2);
    switch (way) {
        case PasteWay::CtrlV:
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
            break;
        case PasteWay::ShiftInsert:
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(&e, Qt::Key_Insert, Qt::ShiftModifier);
            break;
        case PasteWay::Menu:
            QGuiApplication::clipboard()->setText(text);
            EXPECT_TRUE(PasteFromMenu(e)) << "no Paste in the menu";
            break;
        case PasteWay::MiddleClick:
            // Pastes where the pointer is: here the empty part of the field, behind the text.
            QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
            QTest::mouseClick(&e, Qt::MiddleButton, {}, end);
            break;
        case PasteWay::Drop:
            DropText(e, text, end);
            break;
    }
}

}  // namespace

// Every way of pasting lets go of colons, dashes and blanks first; a whole address takes the
// whole field wherever the cursor is, a part goes in at the cursor. What cannot be part of a
// 12-digit address (too many digits, a letter, more than there is room for) is refused with
// the message and the field keeps what it had, never a shortened paste.
TEST(MacEdit, Pastes) {
    EnsureApp();
    struct Case {
        const char* what;
        const char* start;
        const char* before;  // keys before the paste
        const char* pasted;
        const char* second;  // pasted again straight after, or nullptr
        const char* shown;
        bool refused;
    };
    const char* full = "5A:E2:90:00:00:01";
    const Case cases[] = {
        {"a whole address into the empty field", "", "", "5A:E2:90:00:00:0C", nullptr, "5A:E2:90:00:00:0C",
         false},
        {"dashes and blanks", "5AE290", "", "5ae290 00000c ", nullptr, "5a:e2:90:00:00:0c", false},
        {"a second address straight after one", "5AE290", "", "5A-E2-90-00-00-0C", "5ae290-00000d",
         "5a:e2:90:00:00:0d", false},
        {"a whole address behind a whole one", full, "$", "5A E2 90 00 00 0C", nullptr, "5A:E2:90:00:00:0C",
         false},
        {"the rest behind the preset", "5AE290", "$", "00:00:0C", nullptr, "5A:E2:90:00:00:0C", false},
        {"thirteen digits over a selection", full, "*", "5AE29000000EF", nullptr, full, true},
        {"thirteen digits into the preset", "5AE290", "", "5AE29000000EF", nullptr, "5A:E2:90:__:__:__",
         true},
        {"a letter that is no digit", "5AE290", "", "5A:E2:90:00:00:0G", nullptr, "5A:E2:90:__:__:__", true},
        {"a part with no room behind a whole address", full, "$", "0C", nullptr, full, true},
        {"no digits at all", "5AE290", "", " - ", nullptr, "5A:E2:90:__:__:__", false},
    };
    const bool selection = QGuiApplication::clipboard()->supportsSelection();
    for (PasteWay way :
         {PasteWay::CtrlV, PasteWay::ShiftInsert, PasteWay::Menu, PasteWay::MiddleClick, PasteWay::Drop}) {
        if (way == PasteWay::MiddleClick && !selection) {
            continue;  // the test below says so
        }
        for (const Case& c : cases) {
            const std::string what = std::string(NameOf(way)) + ", " + c.what;
            Prompts prompts;
            ShownMacEdit shown;
            CMacEdit& e = shown.edit;
            e.SetText(QString::fromLatin1(c.start));
            Keys(e, QString::fromLatin1(c.before));
            PasteInto(e, way, QString::fromLatin1(c.pasted));
            if (c.second != nullptr) {
                PasteInto(e, way, QString::fromLatin1(c.second));
            }
            EXPECT_EQ(e.displayText().toStdString(), c.shown) << what;
            EXPECT_EQ(e.EntryRefused(), c.refused) << what;
            EXPECT_EQ(prompts.shown, c.refused ? QStringList{kRefused} : QStringList{}) << what;
        }
    }
}

TEST(MacEdit, MiddleClickPastesTheSelection) {
    EnsureApp();
    if (!QGuiApplication::clipboard()->supportsSelection()) {
        GTEST_SKIP() << "the platform " << QGuiApplication::platformName().toStdString()
                     << " has no X selection; the run under Xvfb covers middle clicks";
    }
    ShownMacEdit shown;
    CMacEdit& e = shown.edit;
    e.SetText(QStringLiteral("5A:E2:90:00:00:01"));
    QGuiApplication::clipboard()->setText(QStringLiteral("5ae290 00000c "), QClipboard::Selection);
    QTest::mouseClick(&e, Qt::MiddleButton, {}, QPoint(e.width() - 4, e.height() / 2));
    EXPECT_EQ(e.displayText(), "5a:e2:90:00:00:0c");
    QTest::mouseClick(&e, Qt::MiddleButton, {}, QPoint(4, e.height() / 2));
    EXPECT_EQ(e.displayText(), "5a:e2:90:00:00:0c");
    QString digits;
    EXPECT_EQ(e.GetHexDigits(digits), 12);
}

// What the field is given to show: a stored address with or without separators; one that is
// not a 12-digit address is shown in part and never taken for whole.
TEST(MacEdit, SetText) {
    EnsureApp();
    const struct {
        const char* given;
        const char* shown;
        int digits;
        bool refused;
    } cases[] = {
        {"5AE290010203", "5A:E2:90:01:02:03", 12, false},
        {"5a-e2-90-01-02-03", "5a:e2:90:01:02:03", 12, false},
        {"5A:E2:90:", "5A:E2:90:__:__:__", 6, false},
        {"", "__:__:__:__:__:__", 0, false},
        {"5AE29001020304", "5A:E2:90:01:02:03", 12, true},
        {"5AE29001020X", "5A:E2:90:01:02:0_", 11, true},
    };
    for (const auto& c : cases) {
        CMacEdit e;
        e.SetText(QString::fromLatin1(c.given));
        EXPECT_EQ(e.displayText().toStdString(), c.shown) << c.given;
        QString digits;
        EXPECT_EQ(e.GetHexDigits(digits), c.digits) << c.given;
        EXPECT_EQ(e.EntryRefused(), c.refused) << c.given;
    }
}

TEST(NoQuoteEdit, TypedApostropheIsRefusedWithPrompt) {
    EnsureApp();
    QStringList prompts;
    SetPromptHook([&](const QString& t, bool) {
        prompts << t;
        return 1;
    });
    CNoQuoteEdit e;
    QTest::keyClicks(&e, "it's");
    EXPECT_EQ(e.text(), "its");
    EXPECT_EQ(prompts, QStringList({"Not support!"}));
    e.insert("'");  // pasted text passes
    EXPECT_EQ(e.text(), "its'");
    SetPromptHook({});
}
