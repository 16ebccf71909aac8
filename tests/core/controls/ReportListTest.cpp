/*
 * Checks CReportListCtrl: its static text, IP and number comparers, sorting by header click or by
 * direct call, the columnSorted signal, sort keys that differ from the text shown, key signals,
 * tooltips and text elision. The fixture builds a shown three-column list, Name, Address and a
 * right-aligned Size, and adds rows at the end. Column reads one column back in the current row
 * order.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "TestMain.h"
#include "core/controls/ReportListCtrl.h"

namespace {
struct ListFixture : ::testing::Test {
    void SetUp() override {
        EnsureApp();
        list = std::make_unique<CReportListCtrl>();
        list->InsertColumnEx(0, "Name", Qt::AlignLeft, 100);
        list->InsertColumnEx(1, "Address", Qt::AlignLeft, 100);
        list->InsertColumnEx(2, "Size", Qt::AlignRight, 60);
        list->resize(400, 200);
        list->show();
    }
    void AddRow(const QString& a, const QString& b, const QString& c) {
        const int r = list->InsertItemEx(list->GetItemCount(), a);
        list->SetItemTextEx(r, 1, b);
        list->SetItemTextEx(r, 2, c);
    }
    QStringList Column(int c) const {
        QStringList out;
        for (int i = 0; i < list->GetItemCount(); ++i) {
            out << list->GetItemText(i, c);
        }
        return out;
    }
    std::unique_ptr<CReportListCtrl> list;
};
}  // namespace

// Mode picks the comparer. The text comparer is expected to ignore surrounding blanks and case.
// IPs are compared octet by octet as numbers, so .9 comes before .10, and an empty IP comes before
// 0.0.0.0. Numbers are compared by value, so "abc" equals "0".
TEST(ReportListCompare, Table) {
    struct Case {
        int mode;  // 0 text, 1 ip, 2 number
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {0, "  abc ", "ABC", 0},
        {0, "a", "B", -1},
        {0, "b", "a", 1},
        {1, "10.0.0.9", "10.0.0.10", -1},
        {1, " 192.168.1.2", "192.168.1.2 ", 0},
        {1, "10.1.0.0", "10.0.255.255", 1},
        {1, "", "0.0.0.0", -1},
        {2, "9", "10", -1},
        {2, " 2.5", "2.50", 0},
        {2, "abc", "0", 0},
        {2, "-1", "0", -1},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        const int got = c.mode == 0   ? CReportListCtrl::CompareText(a, b)
                        : c.mode == 1 ? CReportListCtrl::CompareIp(a, b)
                                      : CReportListCtrl::CompareNumber(a, b);
        EXPECT_EQ(got, c.expected) << c.mode << " '" << c.a << "' '" << c.b << "'";
    }
}

// With column 1 set as IP, the first click sorts it ascending and emits (true, 1); a second click
// on the same column reverses the order. SortByText sorts " A" first, so the leading blank and the
// case are ignored.
TEST_F(ListFixture, ColumnClicksToggleDirectionAndSortByKind) {
    AddRow("b", "10.0.0.10", "10");
    AddRow(" A", "10.0.0.9", "9");
    AddRow("c", "10.0.0.1", "100");
    list->SetIpColumn(1);
    list->SetNumberColumn(2);
    QSignalSpy spy(list.get(), &CReportListCtrl::columnSorted);

    emit list->header()->sectionClicked(1);
    EXPECT_EQ(Column(1), QStringList({"10.0.0.1", "10.0.0.9", "10.0.0.10"}));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 1);

    emit list->header()->sectionClicked(1);
    EXPECT_EQ(Column(1), QStringList({"10.0.0.10", "10.0.0.9", "10.0.0.1"}));
    EXPECT_FALSE(spy.at(1).at(0).toBool());

    list->SortByText(0, true);
    EXPECT_EQ(Column(0), QStringList({" A", "b", "c"}));
    list->SortByValue(2, true, true);
    EXPECT_EQ(Column(2), QStringList({"9", "10", "100"}));
    // Another column starts ascending.
    emit list->header()->sectionClicked(0);
    EXPECT_TRUE(spy.last().at(0).toBool());
}

// SetCellString changes only the sort key: "zzz" now sorts after "y", so "y" comes first and each
// user-data pointer moves with its row. Sorting on column 7 changes nothing, not even the sort
// column.
TEST_F(ListFixture, SortUsesStoredStringsAndKeepsUserData) {
    AddRow("x", "", "");
    AddRow("y", "", "");
    int tag0 = 0, tag1 = 1;
    list->SetItemUserData(0, &tag0);
    list->SetItemUserData(1, &tag1);
    list->SetCellString(0, 0, "zzz");  // display stays "x"
    list->SortByText(0, true);
    EXPECT_EQ(list->GetItemText(0, 0), "y");
    EXPECT_EQ(list->GetItemUserData(0), &tag1);
    EXPECT_EQ(list->GetItemUserData(1), &tag0);
    list->SortByText(7, false);  // outside the list: ignored
    EXPECT_EQ(list->GetFlatHeader()->GetSortColumn(), 0);
}

// Delete with no selection tells nothing. After Ctrl+A selects both rows, Delete reports the
// count, 2. A typed Q arrives as lowercase 'q'. Once single selection is set, Ctrl+A selects
// nothing.
TEST_F(ListFixture, KeysNotifyOnlyWhenTheyShould) {
    AddRow("a", "", "");
    AddRow("b", "", "");
    QSignalSpy del(list.get(), &CReportListCtrl::deleteKeyPressed);
    QSignalSpy chr(list.get(), &CReportListCtrl::characterTyped);
    list->clearSelection();
    QTest::keyClick(list.get(), Qt::Key_Delete);
    EXPECT_EQ(del.count(), 0);
    QTest::keyClick(list.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->GetSelectedCount(), 2);
    QTest::keyClick(list.get(), Qt::Key_Delete);
    ASSERT_EQ(del.count(), 1);
    EXPECT_EQ(del.at(0).at(0).toInt(), 2);
    QTest::keyClick(list.get(), Qt::Key_Q);
    ASSERT_EQ(chr.count(), 1);
    EXPECT_EQ(chr.at(0).at(0).toInt(), int('q'));
    // Control characters reach the owner too; with Ctrl held nothing is told.
    QTest::keyClick(list.get(), Qt::Key_Backspace);
    QTest::keyClick(list.get(), Qt::Key_Return);
    QTest::keyClick(list.get(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(chr.count(), 3);
    EXPECT_EQ(chr.at(1).at(0).toInt(), int('\b'));
    EXPECT_EQ(chr.at(2).at(0).toInt(), int('\r'));

    list->clearSelection();
    list->SetSingleSelection(true);
    QTest::keyClick(list.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->GetSelectedCount(), 0);
}

// The 80-character row tip is expected back as 63 characters for column 1, while column 2 gives
// the item tip. A QTreeWidgetItem added directly has no user data, and ResyncRowStrings returns
// false for it. DeleteItemEx returns false for a row that does not exist.
TEST_F(ListFixture, TipsAndRowsWithoutRecords) {
    AddRow("a", "", "");
    list->SetItemTipText(0, "item tip");
    list->SetRowTipText(0, QString(80, QChar('x')));
    EXPECT_EQ(list->GetToolTipFor(0, 1).size(), 63);
    EXPECT_EQ(list->GetToolTipFor(0, 2), "item tip");
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{"plain"}));
    EXPECT_EQ(list->GetItemUserData(1), nullptr);
    EXPECT_FALSE(list->ResyncRowStrings(1));
    EXPECT_FALSE(list->DeleteItemEx(5));
    EXPECT_TRUE(list->DeleteItemEx(0));
    EXPECT_EQ(list->GetItemCount(), 1);
}

// Text that fits comes back unchanged. A width too narrow for one character still keeps the first
// character plus "...", and a cut text must measure under the width.
TEST(ReportListFitText, CutsWithDots) {
    EnsureApp();
    const QFontMetrics fm(QFont("Sans", 10));
    EXPECT_EQ(CReportListCtrl::FitText(fm, "abc", 1000), "abc");
    EXPECT_EQ(CReportListCtrl::FitText(fm, "", 0), "");
    EXPECT_EQ(CReportListCtrl::FitText(fm, "W", 1), "W...");
    const QString cut = CReportListCtrl::FitText(fm, "a fairly long camera name", 60);
    EXPECT_TRUE(cut.endsWith("..."));
    EXPECT_LT(fm.horizontalAdvance(cut), 60);
}
