#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <functional>

#include "TestMain.h"
#include "core/controls/Edits.h"
#include "core/controls/Prompt.h"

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

TEST(MacEdit, FormatsTypedDigits) {
    EnsureApp();
    CMacEdit e;
    QTest::keyClicks(&e, "001a2B3c4D5e");
    EXPECT_EQ(e.text(), "00:1a:2B:3c:4D:5e");
    QTest::keyClicks(&e, "7g");
    EXPECT_EQ(e.text(), "00:1a:2B:3c:4D:5e");
    QString digits;
    EXPECT_EQ(e.GetHexDigits(digits), 12);

    CMacEdit b;
    QTest::keyClicks(&b, "abc");
    EXPECT_EQ(b.text(), "ab:c");
    QTest::keyClick(&b, Qt::Key_Backspace);
    QTest::keyClick(&b, Qt::Key_Backspace);
    EXPECT_EQ(b.text(), "ab");  // the colon went and nothing was re-formatted
    QTest::keyClicks(&b, "d");
    EXPECT_EQ(b.text(), "ab:d");

    EXPECT_EQ(CMacEdit::FormatMac(" 00-11-22-33-44-55-66 "), "00:11:22:33:44:55");
    CMacEdit s;
    s.SetText("001122", 0);
    EXPECT_EQ(s.text(), "001122");
    s.SetText("001122", 1);
    EXPECT_EQ(s.text(), "00:11:22");
}

// Ctrl+A selects the whole field in the edits that filter what is typed; a whole address typed
// onto a full one replaces it, digit by digit.
TEST(MacEdit, SelectAllAndAnAddressTypedOverAFullOne) {
    EnsureApp();
    CMacEdit mac;
    CFilterEdit digits;
    digits.SetFilter(8, CFilterEdit::FILTER_DIGITS);
    for (QLineEdit* e : {static_cast<QLineEdit*>(&mac), static_cast<QLineEdit*>(&digits)}) {
        QTest::keyClicks(e, "1234");
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(e->selectedText(), e->text());
        QTest::keyClicks(e, "56");
        EXPECT_EQ(e->text().remove(':'), "56");
    }
    CMacEdit full;
    full.setMaxLength(17);
    full.SetText("00:11:22:33:44:55", 1);
    QTest::keyClick(&full, Qt::Key_End);
    QTest::keyClicks(&full, "66:77:88:99:AA:BB");
    EXPECT_EQ(full.text(), "66:77:88:99:AA:BB");
    QTest::keyClicks(&full, "C");  // one digit too many in one entry: dropped
    EXPECT_EQ(full.text(), "66:77:88:99:AA:BB");
}

// Digits entered inside an address take the places of those there, and a pair cut short by a
// deletion is filled where it is: nothing else moves and the cursor stays behind what came in.
// What does not fit after a whole address starts a new one: never a whole address moved along.
TEST(MacEdit, EnteredDigitsKeepTheirPlaces) {
    EnsureApp();
    auto keys = [](CMacEdit& e, int rights, int shiftRights, int backspaces) {
        QTest::keyClick(&e, Qt::Key_Home);
        for (int i = 0; i < rights; ++i) {
            QTest::keyClick(&e, Qt::Key_Right);
        }
        for (int i = 0; i < shiftRights; ++i) {
            QTest::keyClick(&e, Qt::Key_Right, Qt::ShiftModifier);
        }
        for (int i = 0; i < backspaces; ++i) {
            QTest::keyClick(&e, Qt::Key_Backspace);
        }
    };
    struct Case {
        const char* what;
        const char* start;
        std::function<void(CMacEdit&)> place;
        const char* typed;  // starting with "^V": pasted
        const char* shown;
        int cursor;
    };
    const char* full = "5A:E2:90:00:00:05";
    const Case cases[] = {
        {"at the start", "5A:E2:90", [&](CMacEdit& e) { keys(e, 0, 0, 0); }, "F", "FA:E2:90", 1},
        {"before a colon", full, [&](CMacEdit& e) { keys(e, 2, 0, 0); }, "C", "5A:C2:90:00:00:05", 4},
        {"a pair running into the next", full, [&](CMacEdit& e) { keys(e, 4, 0, 0); }, "77",
         "5A:E7:70:00:00:05", 7},
        {"a deleted digit", full, [&](CMacEdit& e) { keys(e, 4, 0, 1); }, "F", "5A:F2:90:00:00:05", 4},
        {"a deleted pair", full, [&](CMacEdit& e) { keys(e, 5, 0, 2); }, "3C", "5A:3C:90:00:00:05", 5},
        {"half of a deleted pair", full, [&](CMacEdit& e) { keys(e, 5, 0, 2); }, "3", "5A:3:90:00:00:05", 4},
        {"a selected pair", full, [&](CMacEdit& e) { keys(e, 3, 2, 0); }, "77", "5A:77:90:00:00:05", 5},
        {"a selection to the end", "5A:E2:90", [&](CMacEdit& e) { keys(e, 3, 5, 0); }, "1", "5A:1", 4},
        {"pasted inside", full, [&](CMacEdit& e) { keys(e, 4, 0, 0); }, "^V7-7", "5A:E7:70:00:00:05", 7},
        {"a digit after a whole address", full, [&](CMacEdit& e) { keys(e, 17, 0, 0); }, "7", "7", 1},
        {"a whole address pasted inside", full, [&](CMacEdit& e) { keys(e, 4, 0, 0); }, "^V00:11:22:33:44:55",
         "00:11:22:33:44:55", 17},
    };
    for (const Case& c : cases) {
        CMacEdit e;
        e.setMaxLength(17);
        e.SetText(QString::fromLatin1(c.start), 1);
        c.place(e);
        const QString typed = QString::fromLatin1(c.typed);
        if (typed.startsWith(QLatin1String("^V"))) {
            QGuiApplication::clipboard()->setText(typed.mid(2));
            QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(&e, typed);
        }
        EXPECT_EQ(e.text().toStdString(), c.shown) << c.what;
        EXPECT_EQ(e.cursorPosition(), c.cursor) << c.what;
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
