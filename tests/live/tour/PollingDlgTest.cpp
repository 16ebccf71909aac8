// The carousel setup dialog driven with the mouse and keyboard.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <vector>

#include "core/controls/Prompt.h"
#include "core/controls/ReportListCtrl.h"
#include "live/tour/PollingDlg.h"
#include "tests/fixtures/Wait.h"
#include "tests/live/tour/TourTestSupport.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace {

class PollingDlg : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApp("live_tour_test"); }
    void SetUp() override {
        SetPromptHook([this](const QString& text, bool) {
            prompts_.push_back(text.toStdString());
            return 1;
        });
        for (int i = 1; i <= 12; ++i) {
            ids_.push_back(AddTourCamera("Cam" + std::to_string(i), 1));
        }
    }
    void TearDown() override { SetPromptHook({}); }

    std::unique_ptr<CPollingDlg> Open(int roundId) {
        auto dlg = std::make_unique<CPollingDlg>();
        dlg->SetRoundId(roundId);
        dlg->SetViewIndex(2);
        dlg->SetViewNum(4);
        dlg->resize(640, 480);
        dlg->show();
        dlg->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        tree_ = Ctrl<QTreeWidget>(dlg.get(), 1033);
        list_ = Ctrl<CReportListCtrl>(dlg.get(), 1239);
        return dlg;
    }
    void Click(QWidget* dlg, unsigned id) {
        QAbstractButton* b = Ctrl<QAbstractButton>(dlg, id);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Types into an edit and leaves it with Tab.
    void Type(QWidget* dlg, unsigned id, const char* text) {
        auto* e = Ctrl<QLineEdit>(dlg, id);
        QTest::mouseClick(e, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([e] { return e->hasFocus(); }, kDeadlineMs));
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, QString::fromUtf8(text));
        QTest::keyClick(e, Qt::Key_Tab);
    }
    QString Text(QWidget* dlg, unsigned id) { return Ctrl<QLineEdit>(dlg, id)->text(); }
    QTreeWidgetItem* CameraItem(int index) { return tree_->topLevelItem(0)->child(index); }
    std::vector<std::pair<int, int>> Rows(const CPollingDlg& d) {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < d.RowCount(); ++i) {
            out.emplace_back(d.RowCamera(i), d.RowSeconds(i));
            EXPECT_EQ(list_->GetItemText(i, 1).toInt(), d.RowSeconds(i)) << "row " << i;
        }
        return out;
    }

    TempProgramDir home_;
    std::vector<int> ids_;
    std::vector<std::string> prompts_;
    QTreeWidget* tree_ = nullptr;
    CReportListCtrl* list_ = nullptr;
};

}  // namespace

TEST_F(PollingDlg, TimeTextsAreBounded) {
    EXPECT_EQ(CPollingDlg::BoundSeconds(""), 10);
    EXPECT_EQ(CPollingDlg::BoundSeconds("3"), 5);
    EXPECT_EQ(CPollingDlg::BoundSeconds("5"), 5);
    EXPECT_EQ(CPollingDlg::BoundSeconds("3600"), 3600);
    EXPECT_EQ(CPollingDlg::BoundSeconds("4000"), 3600);
    auto dlg = Open(0);
    for (auto [typed, shown] : {std::pair{"3", "5"}, {"", "10"}, {"4000", "3600"}, {"20", "20"}}) {
        Type(dlg.get(), 1246, typed);
        EXPECT_EQ(Text(dlg.get(), 1246).toStdString(), shown) << typed;
    }
}

// Everything but Enable waits for Enable; then Add, Add All, the ten-camera cap, moves, times,
// removal, and Cancel leaves the table as it was.
TEST_F(PollingDlg, EditingWithTheMouseAndCancel) {
    auto dlg = Open(0);
    EXPECT_EQ(tree_->topLevelItemCount(), 1);
    ASSERT_EQ(tree_->topLevelItem(0)->childCount(), 12);
    EXPECT_TRUE(tree_->topLevelItem(0)->isExpanded());
    ClickRow(tree_, CameraItem(0));
    EXPECT_FALSE(Ctrl<QPushButton>(dlg.get(), 1124)->isEnabled());
    ClickCheck(Ctrl<QCheckBox>(dlg.get(), 1119));
    ASSERT_TRUE(Ctrl<QCheckBox>(dlg.get(), 1119)->isChecked());

    Click(dlg.get(), 1124);  // Add the camera item
    Type(dlg.get(), 1246, "3");
    ClickRow(tree_, CameraItem(1));
    Click(dlg.get(), 1124);  // at the raised default time
    // A double-click on a camera adds it too; one already listed is not added twice.
    ClickRow(tree_, CameraItem(2), true);
    ClickRow(tree_, CameraItem(0), true);
    EXPECT_EQ(Rows(*dlg), (std::vector<std::pair<int, int>>{{ids_[0], 10}, {ids_[1], 5}, {ids_[2], 5}}));

    // Add All fills up to ten and then says so once.
    Type(dlg.get(), 1246, "30");
    Click(dlg.get(), 1236);
    ASSERT_EQ(dlg->RowCount(), 10);
    EXPECT_EQ(dlg->RowCamera(9), ids_[9]);
    EXPECT_EQ(dlg->RowSeconds(9), 30);
    ASSERT_EQ(prompts_, std::vector<std::string>{"The number of polling devices is more than 10."});
    ClickRow(tree_, CameraItem(11));
    Click(dlg.get(), 1124);
    EXPECT_EQ(dlg->RowCount(), 10);
    EXPECT_EQ(prompts_.size(), 2u);

    // The first row selected: its time shows, Move Up waits, Move Down takes it one lower.
    ClickRow(list_, list_->topLevelItem(0));
    EXPECT_EQ(Text(dlg.get(), 1251), QStringLiteral("10"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Ctrl<QPushButton>(dlg.get(), 1248)->isEnabled(); }, kDeadlineMs));
    Click(dlg.get(), 1249);
    EXPECT_EQ(dlg->RowCamera(0), ids_[1]);
    EXPECT_EQ(dlg->RowCamera(1), ids_[0]);
    EXPECT_TRUE(list_->IsItemSelected(1));
    Click(dlg.get(), 1248);
    EXPECT_EQ(dlg->RowCamera(0), ids_[0]);
    // The last row: Move Down waits.
    ClickRow(list_, list_->topLevelItem(9));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Ctrl<QPushButton>(dlg.get(), 1249)->isEnabled(); }, kDeadlineMs));

    // The selected camera's time: typed and bounded, then one step of the spin.
    ClickRow(list_, list_->topLevelItem(1));
    Type(dlg.get(), 1251, "4000");
    EXPECT_EQ(dlg->RowSeconds(1), 3600);
    QTest::mouseClick(Ctrl<QWidget>(dlg.get(), 1250)->findChildren<QToolButton*>()[1], Qt::LeftButton);
    EXPECT_EQ(dlg->RowSeconds(1), 3599);
    EXPECT_EQ(Text(dlg.get(), 1251), QStringLiteral("3599"));

    // Remove the selected row, then a double-click removes another.
    Click(dlg.get(), 1237);
    EXPECT_EQ(dlg->RowCount(), 9);
    EXPECT_EQ(dlg->RowCamera(1), ids_[2]);
    ClickRow(list_, list_->topLevelItem(0), true);
    EXPECT_EQ(dlg->RowCount(), 8);
    EXPECT_EQ(dlg->RowCamera(0), ids_[2]);

    Click(dlg.get(), 2);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    RoundRecord row{};
    EXPECT_EQ(DbGetRound(4, 2, &row), 1);  // nothing stored
}

// OK stores the row; opening it again shows it; a second OK updates the same row.
TEST_F(PollingDlg, OkStoresAndReopens) {
    {
        auto dlg = Open(0);
        ClickCheck(Ctrl<QCheckBox>(dlg.get(), 1119));
        Type(dlg.get(), 1246, "20");
        ClickRow(tree_, CameraItem(4));
        Click(dlg.get(), 1124);
        Type(dlg.get(), 1246, "10");
        ClickRow(tree_, CameraItem(3));
        Click(dlg.get(), 1124);
        Click(dlg.get(), 1);
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
    }
    RoundRecord row{};
    ASSERT_EQ(DbGetRound(4, 2, &row), 0);
    EXPECT_EQ(row.enable, 1);
    EXPECT_EQ(row.camera[0], ids_[4]);
    EXPECT_EQ(row.duration[0], 20);
    EXPECT_EQ(row.camera[1], ids_[3]);
    EXPECT_EQ(row.duration[1], 10);
    EXPECT_EQ(row.camera[2], 0);
    {
        auto dlg = Open(row.id);
        EXPECT_TRUE(Ctrl<QCheckBox>(dlg.get(), 1119)->isChecked());
        EXPECT_EQ(Rows(*dlg), (std::vector<std::pair<int, int>>{{ids_[4], 20}, {ids_[3], 10}}));
        Click(dlg.get(), 1238);  // Remove All
        ClickCheck(Ctrl<QCheckBox>(dlg.get(), 1119));
        Click(dlg.get(), 1);
    }
    RoundRecord again{};
    ASSERT_EQ(DbGetRound(4, 2, &again), 0);
    EXPECT_EQ(again.id, row.id);
    EXPECT_EQ(again.enable, 0);
    EXPECT_EQ(again.camera[0], 0);
}
