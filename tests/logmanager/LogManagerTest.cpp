/*
 * Tests the log manager's row helpers and its dialog against a temporary program directory's log
 * database. The free-function tests check that a search range entered end-first is swapped, and
 * that each CSV cell wraps its text as a quoted ="..." formula; Python's csv module reads the
 * written file back to confirm it. The fixture replaces prompts and the save-file picker with
 * hooks that record each call and return preset values. The dialog tests then insert log rows,
 * drive the dialog with real mouse clicks and context-menu events, and compare the saved file byte
 * for byte.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <cstring>
#include <set>

#include "core/controls/Prompt.h"
#include "core/controls/ReportListCtrl.h"
#include "core/db/Db.h"
#include "logmanager/LogManagerDlg.h"
#include "logmanager/LogRows.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

namespace {

// The cases cover a start later than the end (the two bounds must swap), an already ordered range,
// a same-day range whose end time is earlier, and a three-digit year that must come out padded to
// four digits with equal bounds unchanged.
TEST(LogRows, RangeEnteredBackwardsIsTurnedRound) {
    struct Case {
        QDate sd;
        QTime st;
        QDate ed;
        QTime et;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {{2025, 3, 2}, {10, 0, 0}, {2025, 3, 1}, {9, 0, 0}, "2025-03-01 09:00:00", "2025-03-02 10:00:00"},
        {{2025, 3, 1}, {9, 0, 0}, {2025, 3, 2}, {10, 0, 0}, "2025-03-01 09:00:00", "2025-03-02 10:00:00"},
        {{2025, 3, 1}, {23, 59, 59}, {2025, 3, 1}, {0, 0, 0}, "2025-03-01 00:00:00", "2025-03-01 23:59:59"},
        {{999, 1, 2}, {3, 4, 5}, {999, 1, 2}, {3, 4, 5}, "0999-01-02 03:04:05", "0999-01-02 03:04:05"},
    };
    for (const Case& c : cases) {
        // SearchRange returns the formatted lower bound first and the upper second, whatever order
        // the inputs came in.
        const auto [from, to] = logmgr::SearchRange(c.sd, c.st, c.ed, c.et);
        EXPECT_EQ(c.from, from);
        EXPECT_EQ(c.to, to);
    }
}

// Byte for byte, and read back by a real CSV reader: each field is the formula ="text" whose
// literal is the escaped text, and nothing leaks into another cell.
TEST(LogRows, CsvCellsStayTextInTheirCell) {
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"Front door", R"("=""Front door""")"},
        {"", R"("=""""")"},
        {"say \"hi\"", R"("=""say """"hi""""""")"},
        {"=1+1", R"("=""=1+1""")"},
        {"\",=HYPERLINK(\"http://x\"),\"", R"("="""""",=HYPERLINK(""""http://x""""),""""""")"},
        {"C:\\x", R"("=""C:\\x""")"},
        {"it's", R"("=""it\'s""")"},
        {"Caf\xC3\xA9 S\xC3\xBC"
         "d \xE6\x9D\xB1",
         "\"=\"\"Caf\xC3\xA9 S\xC3\xBC"
         "d \xE6\x9D\xB1\"\"\""},
        {"a,b\r\nc", "\"=\"\"a,b\r\nc\"\"\""},
    };
    // Each cell becomes its own CR LF-terminated line, so the reader should see one single-field
    // row per case; formulas holds what that field should read back as.
    std::string file;
    std::vector<std::string> formulas;
    for (const auto& c : cases) {
        const std::string cell = logmgr::CsvCell(QString::fromUtf8(c.text));
        EXPECT_EQ(c.bytes, cell) << c.text;
        file += cell + "\r\n";
        // Rebuilds the expected formula text from the raw case: a backslash or apostrophe gains a
        // preceding backslash and a double quote is doubled, so it's turns into it\'s, as the
        // bytes column shows.
        std::string escaped;
        for (const char* p = c.text; *p; ++p) {
            if (*p == '\\' || *p == '\'')
                escaped += '\\';
            escaped += *p;
            if (*p == '"')
                escaped += '"';
        }
        formulas.push_back("=\"" + escaped + "\"");
    }
    // CsvLine joins its cells with a comma and ends the line with CR LF.
    EXPECT_EQ("\"=\"\"1\"\"\",\"=\"\"a\"\"\"\r\n", logmgr::CsvLine({"1", "a"}));

    QTemporaryDir dir;
    QFile f(dir.filePath("cells.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file.data(), static_cast<qint64>(file.size()));
    f.close();
    // For each parsed row the script prints its field count and first field, ended by the ASCII
    // unit and record separators, so commas, quotes or line breaks inside a field cannot be
    // mistaken for row boundaries.
    QProcess py;
    py.start("/usr/bin/python3", {"-c",
                                  "import csv,sys\n"
                                  "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')):\n"
                                  "    sys.stdout.write(str(len(row)) + '\\x1f' + row[0] + '\\x1e')\n",
                                  f.fileName()});
    ASSERT_TRUE(py.waitForFinished(30000));
    const QList<QByteArray> rows = py.readAllStandardOutput().split('\x1e');
    // Output ends with a record separator, so the split yields one empty element beyond the case
    // count. A count of 1 on every row shows that even the case holding a comma and CR LF stayed
    // in one field.
    ASSERT_EQ(static_cast<qsizetype>(formulas.size()) + 1, rows.size());
    for (size_t i = 0; i < formulas.size(); ++i) {
        const QByteArray& r = rows[static_cast<qsizetype>(i)];
        EXPECT_EQ("1\x1f" + formulas[i], r.toStdString()) << i;
    }
}

// The record starts zeroed and strncpy copies at most size minus one bytes, so an over-long text
// is cut short but its last byte stays the terminating zero.
LogRecord Row(int type, const char* date, const char* time, int event, int object, const char* detail,
              const char* user = "admin") {
    LogRecord r{};
    r.type = type;
    r.event = event;
    r.object = object;
    std::strncpy(r.detail, detail, sizeof r.detail - 1);
    std::strncpy(r.user, user, sizeof r.user - 1);
    std::strncpy(r.date, date, sizeof r.date - 1);
    std::strncpy(r.time, time, sizeof r.time - 1);
    return r;
}

// The bounds "0000" and "9999" span every stored date; -1 comes back if DbCountLogs never writes
// n.
int CountAll(int type) {
    int n = -1;
    DbCountLogs(type, "0000", "9999", &n);
    return n;
}

class LogManager : public ::testing::Test {
protected:
    // Every prompt is recorded and answered with answer, and every save request is counted and
    // answered with savePath. An empty path stands for a cancelled picker. TearDown clears both
    // hooks so later tests see the real dialogs.
    void SetUp() override {
        EnsureApp("users_logmanager_test");
        SetPromptHook([this](const QString& text, bool yesNo) {
            prompts << text;
            return answer;
        });
        CLogManagerDlg::SetSavePathHook([this](QWidget*) {
            ++saveAsked;
            return savePath;
        });
    }
    void TearDown() override {
        SetPromptHook(nullptr);
        CLogManagerDlg::SetSavePathHook(nullptr);
    }

    void Show(CLogManagerDlg& dlg) {
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    // The row is scrolled into view first because visualItemRect gives no usable rectangle for a
    // row off screen.
    void ClickRow(CLogManagerDlg& dlg, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        CReportListCtrl* list = dlg.List();
        list->scrollToItem(list->topLevelItem(row));
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, QPoint(r.left() + 10, r.center().y()));
    }
    // Right-clicks the list and picks the command from its pop-up menu; false when the menu did
    // not offer it enabled.
    bool Choose(CLogManagerDlg& dlg, int cmdId) {
        // The pop-up menu runs modally inside sendEvent, so the zero-delay timer queued beforehand
        // fires within the menu's own loop. It clicks the first enabled action whose cmdId
        // matches, or closes the menu so that sendEvent returns.
        bool found = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr)
                return;
            for (QAction* a : menu->actions()) {
                if (a->property("cmdId").toInt() == cmdId && a->isEnabled()) {
                    found = true;
                    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
                    return;
                }
            }
            menu->close();
        });
        QWidget* vp = dlg.List()->viewport();
        const QPoint at(30, 5);
        // A mouse-reason context event near the top of the viewport, delivered synchronously, so
        // found is settled by the time sendEvent returns.
        QContextMenuEvent ev(QContextMenuEvent::Mouse, at, vp->mapToGlobal(at));
        QApplication::sendEvent(vp, &ev);
        return found;
    }
    QByteArray Saved() const {
        QFile f(savePath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Each test gets its own program directory and therefore its own log database; savePath
    // defaults to a file in a fresh temporary folder.
    TempProgramDir home;
    QTemporaryDir dir;
    QString savePath = dir.filePath("log.csv");
    QStringList prompts;
    int answer = 1;
    int saveAsked = 0;
};

// The ten event rows fall on two days at minutes 0 to 9. Their details carry quotes, a formula, a
// backslash, non-ASCII bytes and a comma to exercise the CSV escaping. The outside row lies one
// second past the search end, and the alarm is of the other log type.
TEST_F(LogManager, BackwardsRangeDeleteRenumbersAndExportWritesTheListedRows) {
    const char* details[] = {"cam \"1\"", "=SUM(A1)", "C:\\x", "Caf\xC3\xA9", "a,b",
                             "cam 6",     "cam 7",    "cam 8", "cam 9",       "cam 10"};
    for (int i = 0; i < 10; ++i) {
        const std::string time = "09:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00";
        const LogRecord r = Row(0, i < 5 ? "2025-03-01" : "2025-03-02", time.c_str(), 4, 0, details[i]);
        ASSERT_EQ(0, DbInsertLog(&r));
    }
    const LogRecord outside = Row(0, "2025-03-02", "10:00:01", 0, -1, "");
    const LogRecord alarm = Row(1, "2025-03-01", "12:00:00", 7, 0, "Yard");
    ASSERT_EQ(0, DbInsertLog(&outside));
    ASSERT_EQ(0, DbInsertLog(&alarm));

    CLogManagerDlg dlg;
    Show(dlg);
    // Start after end: the range is turned round.
    dlg.StartDate()->setDate({2025, 3, 2});
    dlg.StartTime()->setTime({10, 0, 0});
    dlg.EndDate()->setDate({2025, 3, 1});
    dlg.EndTime()->setTime({9, 0, 0});
    QTest::mouseClick(dlg.SearchButton(), Qt::LeftButton);
    CReportListCtrl* list = dlg.List();
    // Only the ten rows qualify. Newest first, row 0 is minute 9 of the second day, whose detail
    // is cam 10; event 4 is shown as Add and its detail is prefixed with Add Camera.
    ASSERT_EQ(10, list->GetItemCount());
    EXPECT_EQ("1", list->GetItemText(0, 0));
    EXPECT_EQ("2025-03-02 09:09:00", list->GetItemText(0, 1));  // newest first
    EXPECT_EQ("admin", list->GetItemText(0, 2));
    EXPECT_EQ("Add", list->GetItemText(0, 3));
    EXPECT_EQ("Add Camera cam 10", list->GetItemText(0, 4));
    EXPECT_EQ("10", list->GetItemText(9, 0));

    // Nothing selected: the Export button does nothing.
    QTest::mouseClick(dlg.ExportButton(), Qt::LeftButton);
    EXPECT_EQ(0, saveAsked);
    EXPECT_FALSE(Choose(dlg, CLogManagerDlg::ID_LOG_DELETE));  // disabled without a selection

    // Rows 2 and 5 go: eight rows numbered 1 to 8 remain.
    ClickRow(dlg, 1);
    ClickRow(dlg, 4, Qt::ControlModifier);
    ASSERT_EQ(2, list->GetSelectedCount());
    answer = 0;  // No keeps them
    EXPECT_TRUE(Choose(dlg, CLogManagerDlg::ID_LOG_DELETE));
    // With the prompt answered No, the list keeps all ten rows.
    EXPECT_EQ(10, list->GetItemCount());
    answer = 1;
    EXPECT_TRUE(Choose(dlg, CLogManagerDlg::ID_LOG_DELETE));
    EXPECT_EQ(prompts.back(), "Are you sure to delete these items?");
    ASSERT_EQ(8, list->GetItemCount());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(QString::number(i + 1), list->GetItemText(i, 0));
    }
    EXPECT_EQ("Add Camera cam 10", list->GetItemText(0, 4));
    EXPECT_EQ("Add Camera cam 8", list->GetItemText(1, 4));
    EXPECT_EQ("Add Camera a,b", list->GetItemText(3, 4));
    // Eleven type-0 rows, counting the outside one, minus the two deleted leave nine.
    EXPECT_EQ(9, CountAll(0));

    // The Export button writes every listed row, whatever is selected.
    ClickRow(dlg, 7);
    QTest::mouseClick(dlg.ExportButton(), Qt::LeftButton);
    EXPECT_EQ(1, saveAsked);
    EXPECT_EQ(prompts.back(), "Successfully.");
    // A title line, then all eight listed rows in display order with their new numbers, even
    // though only one row is selected.
    const std::string expected =
        R"("=""Index""","=""Datetime""","=""User""","=""Event/Alarm""","=""Detail""")"
        "\r\n"
        R"("=""1""","=""2025-03-02 09:09:00""","=""admin""","=""Add""","=""Add Camera cam 10""")"
        "\r\n"
        R"("=""2""","=""2025-03-02 09:07:00""","=""admin""","=""Add""","=""Add Camera cam 8""")"
        "\r\n"
        R"("=""3""","=""2025-03-02 09:06:00""","=""admin""","=""Add""","=""Add Camera cam 7""")"
        "\r\n"
        R"("=""4""","=""2025-03-01 09:04:00""","=""admin""","=""Add""","=""Add Camera a,b""")"
        "\r\n"
        R"("=""5""","=""2025-03-01 09:03:00""","=""admin""","=""Add""","=""Add Camera Caf)"
        "\xC3\xA9"
        R"(""")"
        "\r\n"
        R"("=""6""","=""2025-03-01 09:02:00""","=""admin""","=""Add""","=""Add Camera C:\\x""")"
        "\r\n"
        R"x("=""7""","=""2025-03-01 09:01:00""","=""admin""","=""Add""","=""Add Camera =SUM(A1)""")x"
        "\r\n"
        R"("=""8""","=""2025-03-01 09:00:00""","=""admin""","=""Add""","=""Add Camera cam """"1""""""")"
        "\r\n";
    EXPECT_EQ(expected, Saved().toStdString());

    // The menu's Export writes only the selected rows.
    ClickRow(dlg, 2);
    ClickRow(dlg, 4, Qt::ControlModifier);
    // A plain click on index 2 replaces the earlier selection, and the control-click adds index 4,
    // so only rows 3 and 5 are written. Splitting on LF leaves an empty element after the final
    // line break.
    EXPECT_TRUE(Choose(dlg, CLogManagerDlg::ID_LOG_EXPORT));
    const QList<QByteArray> lines = Saved().split('\n');
    ASSERT_EQ(4, lines.size());  // titles, two rows, and nothing after the last CR LF
    EXPECT_TRUE(lines[1].startsWith(R"("=""3""")"));
    EXPECT_TRUE(lines[2].startsWith(R"("=""5""")"));

    // Delete All removes the listed rows only.
    EXPECT_TRUE(Choose(dlg, CLogManagerDlg::ID_LOG_DELETE_ALL));
    EXPECT_EQ(prompts.back(), "Are you sure to clear all items?");
    EXPECT_EQ(0, list->GetItemCount());
    // The outside row survives as type 0 and the alarm as type 1, since neither was listed.
    EXPECT_EQ(1, CountAll(0));
    EXPECT_EQ(1, CountAll(1));
    EXPECT_FALSE(Choose(dlg, CLogManagerDlg::ID_LOG_DELETE_ALL));  // nothing listed
}

TEST_F(LogManager, AlarmLogAndCancelledOrFailedExport) {
    const LogRecord alarm = Row(1, "2025-01-02", "00:00:05", 7, 0,
                                "S\xC3\xBC"
                                "d");
    ASSERT_EQ(0, DbInsertLog(&alarm));
    CLogManagerDlg dlg;
    Show(dlg);
    dlg.StartDate()->setDate({2025, 1, 2});
    dlg.EndDate()->setDate({2025, 1, 2});
    QTest::mouseClick(dlg.SearchButton(), Qt::LeftButton);
    // The alarm is type 1 and does not appear until the type combo selects index 1.
    EXPECT_EQ(0, dlg.List()->GetItemCount());  // the event log has none
    dlg.TypeCombo()->setCurrentIndex(1);
    QTest::mouseClick(dlg.SearchButton(), Qt::LeftButton);
    ASSERT_EQ(1, dlg.List()->GetItemCount());
    EXPECT_EQ(QString::fromUtf8("Motion Detection Camera S\xC3\xBC"
                                "d"),
              dlg.List()->GetItemText(0, 4));

    ClickRow(dlg, 0);
    savePath.clear();  // cancelled: nothing written, no message
    QTest::mouseClick(dlg.ExportButton(), Qt::LeftButton);
    EXPECT_TRUE(prompts.isEmpty());
    savePath = dir.filePath("no-such-folder/log.csv");
    QTest::mouseClick(dlg.ExportButton(), Qt::LeftButton);
    // A path inside a missing folder makes the write fail, and exactly one prompt reports it.
    ASSERT_EQ(1, prompts.size());
    EXPECT_NE(prompts[0], "Successfully.");  // the failure is reported, not success
}

}  // namespace
