// The Playback page driven like a user: ticks in the tree, the search pages' buttons, the page
// controls of the result list, its menu, the time line and the ruler under real mouse input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Viewcore.h"
#include "core/controls/Edits.h"
#include "core/controls/ImageButton.h"
#include "core/controls/Prompt.h"
#include "core/controls/ReportListCtrl.h"
#include "core/controls/Sliders.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/services/Globals.h"
#include "core/services/ShellOpen.h"
#include "fixtures/MediaClips.h"
#include "live/EngineLink.h"
#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"
#include "playback/PlayDlg.h"
#include "playback/PlayToolBar.h"
#include "playback/PlayWindowDlg.h"
#include "playback/PlaybackDialogs.h"
#include "playback/PlaybackTree.h"
#include "playback/SearchPages.h"
#include "playback/TimeRulerCtrl.h"
#include "playback/TimelineListCtrl.h"
#include "settings/storage/StorageSettings.h"
#include "shell/BrenvikView.h"
#include "shell/KTUPropertySheet.h"
#include "tests/fixtures/Wait.h"
#include "tests/playback/PlaybackSupport.h"
#include "tests/playback/RecordTree.h"
#include "tests/support/GermanLanguage.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace fs = std::filesystem;
using ztx::test::Day;
using ztx::test::WriteRecording;

namespace {

int AddCamera(const char* name) {
    return ztx::test::AddPlaybackCamera(name);
}

void Wheel(QWidget* w, QPoint at, int delta) {
    QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Picks the n-th entry (0-based) of the next popup menu with the keyboard.
void PickMenuEntry(int n) {
    QTimer::singleShot(50, [n] {
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr);
        for (int i = 0; i <= n; ++i) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

class PlayPage : public ::testing::Test, protected ztx::test::PlayPageDriver {
protected:
    static void SetUpTestSuite() { EnsureApp("playback_page_test"); }
    void SetUp() override {
        root_ = ztx::fixtures::MakeTempDir("play_page_root");
        UseRoot(root_);
    }
    void TearDown() override {
        EndPage();
        SetPlaybackDialogHooks({});
        fs::remove_all(root_);
    }
    void ClickCheck(QTreeWidgetItem* item) {
        auto* tree = static_cast<CPlaybackTree*>(page_->DeviceTree());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->CheckRect(item).center());
    }
    void ShowAllFiles() {
        QTabBar* bar = page_->SearchSheet()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        ASSERT_EQ(page_->SearchSheet()->currentIndex(), 1);
    }
    void SearchAll(QDate from, QTime t1, QDate to, QTime t2) {
        CAllFilesPage* all = page_->AllFilesPage();
        all->StartDay()->setDate(from);
        all->StartTime()->setTime(t1);
        all->StopDay()->setDate(to);
        all->StopTime()->setTime(t2);
        QTest::mouseClick(all->SearchButton(), Qt::LeftButton);
    }
    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    TempProgramDir home_;
    std::string root_;
};

}  // namespace

TEST_F(PlayPage, TicksAndEachDaySearchFillEightRowsAtMost) {
    std::vector<int> ids;
    for (int i = 0; i < 9; ++i) {
        ids.push_back(AddCamera(i == 1 ? "Str\xC3\xB6m" : ("Cam" + std::to_string(i)).c_str()));
    }
    WriteRecording(root_, "Cam0", ids[0], Day(2024, 1, 1, 10, 0, 0), 1, 300);
    WriteRecording(root_, "Cam0", ids[0], Day(2024, 1, 1, 11, 0, 0), 4, 600);
    WriteRecording(root_, "Str\xC3\xB6m", ids[1], Day(2024, 1, 1, 9, 0, 0), 2, 60);
    WriteRecording(root_, "Cam8", ids[8], Day(2024, 1, 1, 9, 0, 0), 2, 60);
    StartPage();
    CEachDayPage* day = page_->EachDayPage();
    day->DayEdit()->setDate(QDate(2024, 1, 1));

    // Nothing ticked: the search refuses.
    Click(day->SearchButton());
    ASSERT_EQ(prompts_, QStringList{"Please Select a Camera."});

    // A click on a camera's text ticks it; the group's check box hands its state down.
    QTreeWidgetItem* first = page_->FindCameraItem(ids[0]);
    ClickText(first);
    EXPECT_EQ(first->checkState(0), Qt::Checked);
    ClickText(first);
    EXPECT_EQ(first->checkState(0), Qt::Unchecked);
    ClickCheck(first->parent());
    for (int id : ids) {
        EXPECT_EQ(page_->FindCameraItem(id)->checkState(0), Qt::Checked) << id;
    }

    Click(day->SearchButton());
    CTimelineListCtrl* list = page_->Timeline();
    EXPECT_EQ(list->RowLabel(0), "1:Cam0");
    EXPECT_EQ(list->RowFiles(0).size(), 2u);
    EXPECT_EQ(list->RowLabel(1), QString::fromUtf8("2:Str\xC3\xB6m"));
    EXPECT_EQ(list->RowFiles(1).size(), 1u);
    EXPECT_EQ(list->RowLabel(2), "3");  // no folder: keeps its number and stays empty
    EXPECT_TRUE(list->RowFiles(2).empty());
    for (int r = 0; r < kTimelineRows; ++r) {
        for (const auto& f : list->RowFiles(r)) {
            EXPECT_EQ(f.name.find("Cam8"), std::string::npos);  // the ninth camera gets no row
        }
    }
    // Only the Manual type.
    day->TypeCombo()->setCurrentIndex(1);
    Click(day->SearchButton());
    ASSERT_EQ(list->RowFiles(0).size(), 1u);
    EXPECT_EQ(list->RowFiles(0)[0].type, 1);
}

TEST_F(PlayPage, TimelineClickWheelAndRulerDrag) {
    StartPage();
    CTimelineListCtrl* list = page_->Timeline();
    CTimeRulerCtrl* ruler = page_->Ruler();
    std::vector<RecordFileEntry> files;
    for (const char* start : {"100000", "102000", "105000", "111000"}) {
        RecordFileEntry e;
        e.start = start;
        e.duration = 600;
        e.type = 4;
        e.name = std::string("f") + start;
        e.path = "/nonexistent/" + e.name + ".avi";
        files.push_back(e);
    }
    list->SetRowFiles(0, files);
    QSignalSpy spy(list, &CTimelineListCtrl::playSegment);

    // Zoom in with the wheel over the list around 10:00 until the 10:00 file is wide.
    const int w = list->Column1Width();
    ASSERT_GT(w, 0);
    const QPoint at(list->Column0Width() + w * 600 / 1440, list->AxisRect(0).center().y());
    for (int i = 0; i < 4; ++i) {
        Wheel(list, at, 120);
    }
    EXPECT_EQ(ruler->Level(), 0);
    EXPECT_EQ(list->Step(), 5);
    EXPECT_EQ(list->WindowEnd(), ruler->WindowEnd());
    const int minute = MinuteAt(at.x(), list->Column0Width(), w, list->Step(), list->WindowEnd());
    EXPECT_NEAR(minute, 600, 5);  // the time under the mouse stayed there

    // A click in the middle of the 10:00 bar plays it from about its middle.
    const auto bar = DrawnBar(10 * 3600, 600, list->Step(), list->WindowEnd(), w);
    ASSERT_TRUE(bar.has_value());
    const int x = list->Column0Width() + (bar->first + bar->second) / 2;
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(x, list->AxisRect(0).center().y()));
    ASSERT_EQ(spy.count(), 1);
    const auto req = spy.takeFirst().at(0).value<PlayRequest>();
    EXPECT_EQ(req.name, "f100000");
    EXPECT_NEAR(req.offset, 300, 15);
    EXPECT_EQ(list->PlayingRow(), 0);

    // A click where no bar is on screen plays nothing, also at the left edge of the axis when
    // the only earlier file ended before the window.
    list->SetRowFiles(1, {files[0]});
    Wheel(list, at, 120);  // level 0 stays
    ruler->WheelFromList(0, 0);
    QTest::mouseClick(list, Qt::LeftButton, {},
                      QPoint(list->Column0Width() + w - 2, list->AxisRect(1).center().y()));
    EXPECT_EQ(spy.count(), 0);

    // Dragging the ruler right by two major intervals moves the window back ten minutes.
    const int e0 = ruler->WindowEnd();
    const int m = ruler->MinorSpacing();
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(300, 20));
    QTest::mouseMove(ruler, QPoint(300 + 12 * m + 1, 20));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(300 + 12 * m + 1, 20));
    EXPECT_EQ(ruler->WindowEnd(), e0 - 10);
    EXPECT_EQ(list->WindowEnd(), e0 - 10);
    // A click is a drag of no length: the window stays where it is.
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(500, 20));
    EXPECT_EQ(ruler->WindowEnd(), e0 - 10);
    EXPECT_EQ(list->WindowEnd(), e0 - 10);

    // A narrow ruler has no spacing: wheel and drag neither hang nor divide by zero.
    CTimeRulerCtrl narrow;
    narrow.resize(180, 50);
    narrow.show();
    Wheel(&narrow, QPoint(150, 20), 120);
    QTest::mousePress(&narrow, Qt::LeftButton, {}, QPoint(140, 20));
    QTest::mouseRelease(&narrow, Qt::LeftButton, {}, QPoint(175, 20));
    narrow.repaint();
    EXPECT_EQ(narrow.MinorSpacing(), 0);
}

// A renamed camera has two folders, and its row lists the old folder's files first. A click on a
// bar plays that bar's file even within 5 pixels of the end of an older one; the margin counts
// only where no bar is, and then for the nearest.
TEST_F(PlayPage, TimelineClickPlaysTheBarUnderTheMouseBeforeANeighbourWithinTheMargin) {
    const int id = AddCamera("Yard");
    const std::string before = WriteRecording(root_, "Gate", id, Day(2024, 1, 1, 10, 0, 0), 1, 600);
    const std::string after = WriteRecording(root_, "Yard", id, Day(2024, 1, 1, 10, 10, 30), 2, 600);
    StartPage();
    ClickText(page_->FindCameraItem(id));
    page_->EachDayPage()->DayEdit()->setDate(QDate(2024, 1, 1));
    Click(page_->EachDayPage()->SearchButton());
    CTimelineListCtrl* list = page_->Timeline();
    ASSERT_EQ(list->RowFiles(0).size(), 2u);
    ASSERT_EQ(list->RowFiles(0)[0].name, before);  // the old folder's file comes first
    const int w = list->Column1Width(), x0 = list->Column0Width(), y = list->AxisRect(0).center().y();
    const auto old = DrawnBar(10 * 3600, 600, list->Step(), list->WindowEnd(), w);
    const auto now = DrawnBar(10 * 3600 + 630, 600, list->Step(), list->WindowEnd(), w);
    ASSERT_TRUE(old && now);
    QSignalSpy spy(list, &CTimelineListCtrl::playSegment);
    auto clickAt = [&](int x) {
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(x0 + x, y));
        return spy.isEmpty() ? std::string() : spy.takeFirst().at(0).value<PlayRequest>().name;
    };
    // Inside the new bar, within 5 pixels of the old one's end.
    const int inside = std::max(old->second + 3, now->first);
    ASSERT_LE(inside, now->second);
    ASSERT_LE(inside - old->second, 5);
    EXPECT_EQ(clickAt(inside), after);
    EXPECT_EQ(clickAt(old->first + 1), before);
    // Past the new bar's end, where no bar is: the margin finds the nearest.
    EXPECT_EQ(clickAt(now->second + 3), after);
    EXPECT_EQ(clickAt(old->first - 3), before);
    EXPECT_EQ(clickAt(now->second + 40), "");
}

TEST_F(PlayPage, TimelineHeaderSortsAndKeysSelectAndDelete) {
    const int cam = AddCamera("Cam0");
    const int bravo = AddCamera("Bravo");
    const int alpha = AddCamera("Alpha");
    WriteRecording(root_, "Cam0", cam, Day(2024, 1, 1, 10, 0, 0), 1, 600);
    WriteRecording(root_, "Cam0", cam, Day(2024, 1, 1, 12, 0, 0), 1, -1);  // still being written
    WriteRecording(root_, "Bravo", bravo, Day(2024, 1, 1, 9, 0, 0), 2, 60);
    WriteRecording(root_, "Bravo", bravo, Day(2024, 1, 1, 9, 30, 0), 2, 60);
    WriteRecording(root_, "Alpha", alpha, Day(2024, 1, 1, 8, 0, 0), 4, 60);
    StartPage();
    page_->EachDayPage()->DayEdit()->setDate(QDate(2024, 1, 1));
    ClickCheck(page_->FindCameraItem(cam)->parent());
    Click(page_->EachDayPage()->SearchButton());
    CTimelineListCtrl* list = page_->Timeline();
    ASSERT_EQ(list->RowLabel(0), "1:Cam0");
    ASSERT_EQ(list->RowLabel(2), "3:Alpha");
    const std::string playing = list->RowFiles(0)[0].path;
    const std::string writing = list->RowFiles(0)[1].path;
    const std::string alphaFile = list->RowFiles(2)[0].path;
    ASSERT_EQ(list->RowFiles(1).size(), 2u);
    const std::vector<std::string> bravoFiles{list->RowFiles(1)[0].path, list->RowFiles(1)[1].path};
    // The same day in the result list too.
    ShowAllFiles();
    SearchAll(QDate(2024, 1, 1), QTime(0, 0, 0), QDate(2024, 1, 1), QTime(23, 59, 0));
    ASSERT_EQ(page_->Results()->GetItemCount(), 5);
    QTest::mouseClick(page_->SearchSheet()->tabBar(), Qt::LeftButton, {},
                      page_->SearchSheet()->tabBar()->tabRect(0).center());
    ASSERT_TRUE(list->isVisible());

    // The Cam0 file plays.
    const auto bar = DrawnBar(10 * 3600, 600, list->Step(), list->WindowEnd(), list->Column1Width());
    ASSERT_TRUE(bar.has_value());
    QTest::mouseClick(list, Qt::LeftButton, {},
                      QPoint(list->Column0Width() + bar->first + 1, list->AxisRect(0).center().y()));
    ASSERT_EQ(page_->PlayWindow()->PlayingPath(), playing);

    // Header clicks: ascending first (the order it had), then descending; rows keep their files
    // and the playing marker follows its row.
    const QPoint header(20, list->HeaderHeight() / 2);
    QTest::mouseClick(list, Qt::LeftButton, {}, header);
    EXPECT_EQ(list->SortColumn(), 0);
    EXPECT_TRUE(list->SortAscending());
    EXPECT_EQ(list->RowLabel(0), "1:Cam0");
    QTest::mouseClick(list, Qt::LeftButton, {}, header);
    EXPECT_FALSE(list->SortAscending());
    EXPECT_EQ(list->RowLabel(0), "8");
    EXPECT_EQ(list->RowLabel(5), "3:Alpha");
    EXPECT_EQ(list->RowLabel(6), "2:Bravo");
    EXPECT_EQ(list->RowLabel(7), "1:Cam0");
    ASSERT_EQ(list->RowFiles(7).size(), 2u);
    EXPECT_EQ(list->RowFiles(7)[0].path, playing);
    EXPECT_EQ(list->PlayingRow(), 7);
    EXPECT_TRUE(list->PlayingFlag(7));

    // Delete with a row of no files: nothing to delete.
    auto clickLabel = [&](int row) {
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(20, list->AxisRect(row).center().y()));
    };
    clickLabel(0);
    EXPECT_EQ(list->SelectedCount(), 1);
    prompts_.clear();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(prompts_, QStringList{"Failed!"});

    // One row: its recordings go after the question.
    clickLabel(6);
    EXPECT_FALSE(list->IsRowSelected(0));
    prompts_.clear();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(prompts_, QStringList{"Are you sure to delete these items?"});
    EXPECT_TRUE(list->RowFiles(6).empty());
    for (const std::string& f : bravoFiles) {
        EXPECT_FALSE(fs::exists(f)) << f;
    }
    EXPECT_EQ(page_->Results()->GetItemCount(), 3);  // gone from the result list as well

    // A viewer may not delete.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->SelectedCount(), kTimelineRows);
    g_bAdministrator = 0;
    prompts_.clear();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(prompts_, QStringList{"Insufficient User Permissions."});
    EXPECT_TRUE(fs::exists(alphaFile));
    g_bAdministrator = 1;

    // Every row: the playing file and the one still being written stay, and that is reported.
    prompts_.clear();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(prompts_, (QStringList{"Are you sure to delete these items?", "Failed!"}));
    EXPECT_FALSE(fs::exists(alphaFile));
    EXPECT_TRUE(list->RowFiles(5).empty());
    EXPECT_TRUE(fs::exists(playing));
    EXPECT_TRUE(fs::exists(writing));
    EXPECT_EQ(list->RowFiles(7).size(), 2u);
}

TEST_F(PlayPage, AllFilesPagesOf200AndGoto) {
    const int id = AddCamera("Gate");
    for (int i = 0; i < 450; ++i) {
        WriteRecording(root_, "Gate", id, Day(2024, 3, 1, 8 + i / 60, i % 60, 0), 1 << (i % 3), 30);
    }
    StartPage();
    ShowAllFiles();
    EXPECT_TRUE(page_->Results()->isVisible());
    EXPECT_FALSE(page_->Timeline()->isVisible());
    ClickText(page_->FindCameraItem(id));

    // Wrong order of the times.
    SearchAll(QDate(2024, 3, 1), QTime(9, 0, 0), QDate(2024, 3, 1), QTime(9, 0, 0));
    EXPECT_EQ(prompts_.takeLast(), "Please check the time!");

    // 08:00 .. 11:19 is exactly 200 files: one page.
    SearchAll(QDate(2024, 3, 1), QTime(8, 0, 0), QDate(2024, 3, 1), QTime(11, 19, 0));
    EXPECT_EQ(page_->ResultSet().size(), 200u);
    EXPECT_EQ(page_->PageCounter()->text(), "1/1");
    // One more minute: 201, two pages.
    SearchAll(QDate(2024, 3, 1), QTime(8, 0, 0), QDate(2024, 3, 1), QTime(11, 20, 0));
    EXPECT_EQ(page_->PageCounter()->text(), "1/2");

    SearchAll(QDate(2024, 2, 28), QTime(0, 0, 0), QDate(2024, 3, 2), QTime(0, 0, 0));
    EXPECT_EQ(page_->PageCounter()->text(), "1/3");
    CReportListCtrl* results = page_->Results();
    EXPECT_EQ(results->GetItemCount(), 200);
    EXPECT_EQ(results->GetItemText(0, 2), "Manual");
    EXPECT_EQ(results->GetItemText(1, 2), "Motion");
    EXPECT_EQ(results->GetItemText(2, 2), "Schedule");
    EXPECT_EQ(results->GetItemText(0, 3), "2024/03/01 08:00:00");
    Click(page_->NextPageButton());
    Click(page_->NextPageButton());
    EXPECT_EQ(page_->PageCounter()->text(), "3/3");
    ASSERT_EQ(results->GetItemCount(), 50);
    EXPECT_EQ(results->GetItemText(0, 0), "401");
    EXPECT_EQ(results->GetItemText(49, 0), "450");
    Click(page_->NextPageButton());
    EXPECT_EQ(page_->PageCounter()->text(), "3/3");
    QTest::keyClicks(page_->PageNumberEdit(), "4");
    Click(page_->GotoButton());
    EXPECT_EQ(prompts_.takeLast(), "The number is invalid!");
    page_->PageNumberEdit()->clear();
    QTest::keyClicks(page_->PageNumberEdit(), "1");
    Click(page_->GotoButton());
    EXPECT_EQ(page_->PageCounter()->text(), "1/3");
    Click(page_->PreviousPageButton());
    EXPECT_EQ(page_->PageCounter()->text(), "1/3");

    // Deleting the whole last page leaves the counter on the new last page.
    Click(page_->NextPageButton());
    Click(page_->NextPageButton());
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {},
                      results->visualItemRect(results->topLevelItem(0)).center());
    QTest::keyClick(results, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(results->GetSelectedCount(), 50);
    PickMenuEntry(1);
    const QPoint at = results->visualItemRect(results->topLevelItem(0)).center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, results->viewport()->mapToGlobal(at));
    QApplication::sendEvent(results->viewport(), &menu);
    EXPECT_EQ(page_->ResultSet().size(), 400u);
    EXPECT_EQ(page_->PageCounter()->text(), "2/2");
    EXPECT_EQ(results->GetItemText(0, 0), "201");
}

TEST_F(PlayPage, DeleteAndDownloadReportFailuresAndSpareLiveFiles) {
    const int id = AddCamera("Gate");
    const std::string done = WriteRecording(root_, "Gate", id, Day(2024, 3, 1, 8, 0, 0), 1, 30);
    const std::string writing = WriteRecording(root_, "Gate", id, Day(2024, 3, 1, 9, 0, 0), 4, -1);
    StartPage();
    ShowAllFiles();
    ClickText(page_->FindCameraItem(id));
    SearchAll(QDate(2024, 3, 1), QTime(0, 0, 0), QDate(2024, 3, 1), QTime(23, 0, 0));
    CReportListCtrl* results = page_->Results();
    ASSERT_EQ(results->GetItemCount(), 2);
    EXPECT_EQ(results->GetItemText(1, 1).toStdString(), writing);
    EXPECT_EQ(results->GetItemText(1, 4), "");

    auto rowPoint = [&](int row) { return results->visualItemRect(results->topLevelItem(row)).center(); };
    auto menuAt = [&](int row, int entry) {
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, rowPoint(row));
        PickMenuEntry(entry);
        QContextMenuEvent e(QContextMenuEvent::Mouse, rowPoint(row),
                            results->viewport()->mapToGlobal(rowPoint(row)));
        QApplication::sendEvent(results->viewport(), &e);
    };

    // Download: a copy lands where the dialog says; a folder that cannot be written reports.
    const std::string out = home_.Path() + "/copy.avi";
    SetPlaybackDialogHooks({nullptr,
                            [&](QWidget*, const QString& name) {
                                EXPECT_EQ(name.toStdString(), done);
                                return QString::fromStdString(out);
                            },
                            nullptr});
    menuAt(0, 0);
    EXPECT_EQ(fs::file_size(out), 16u);
    SetPlaybackDialogHooks(
        {nullptr, [&](QWidget*, const QString&) { return QStringLiteral("/proc/nope.avi"); }, nullptr});
    menuAt(0, 0);
    EXPECT_EQ(prompts_.takeLast(), "Failed!");

    // A recording still being written is never deleted.
    const std::string writingPath = results->GetItemText(1, 5).toStdString();
    menuAt(1, 1);
    EXPECT_EQ(prompts_.takeLast(), "Failed!");
    EXPECT_TRUE(fs::exists(writingPath));
    EXPECT_EQ(results->GetItemCount(), 2);

    // A viewer may not delete.
    g_bAdministrator = 0;
    menuAt(0, 1);
    EXPECT_EQ(prompts_.takeLast(), "Insufficient User Permissions.");
    g_bAdministrator = 1;

    // The file being played is spared too.
    const std::string donePath = results->GetItemText(0, 5).toStdString();
    QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, rowPoint(0));
    EXPECT_EQ(page_->PlayWindow()->PlayingPath(), donePath);
    menuAt(0, 1);
    EXPECT_EQ(prompts_.takeLast(), "Failed!");
    EXPECT_TRUE(fs::exists(donePath));

    // Stopped, it goes; deleting the last one on a page gives 0/0 once the other is gone.
    page_->PlayWindow()->StopPlay();
    prompts_.clear();
    menuAt(0, 1);
    EXPECT_EQ(prompts_, QStringList{"Are you sure to delete these items?"});
    EXPECT_FALSE(fs::exists(donePath));
    EXPECT_EQ(results->GetItemCount(), 1);
    EXPECT_EQ(page_->PageCounter()->text(), "1/1");
    fs::rename(writingPath, writingPath + ".bak");  // pretend it closed under another name
    fs::rename(
        writingPath + ".bak",
        fs::path(writingPath).replace_filename("Gate+" + std::to_string(id) + "_20240301-090000_4_5.avi"));
    Click(page_->AllFilesPage()->SearchButton());
    ASSERT_EQ(results->GetItemCount(), 1);
    menuAt(0, 1);
    EXPECT_EQ(results->GetItemCount(), 0);
    EXPECT_EQ(page_->PageCounter()->text(), "0/0");
}

TEST_F(PlayPage, OpenFilePlaysOnlyLocalAviFiles) {
    CRecordPlayer player;
    live::eng::SetPlayer(&player);
    ztx::fixtures::ClipOptions mp4;
    mp4.container = "mp4";
    mp4.width = 320;
    mp4.height = 180;
    const std::string mp4Path = ztx::fixtures::MakeClip(mp4);
    ztx::fixtures::ClipOptions avi = mp4;
    avi.container = "avi";
    const std::string aviPath = ztx::fixtures::MakeClip(avi);
    ASSERT_FALSE(mp4Path.empty());
    ASSERT_FALSE(aviPath.empty());
    const std::string disguised = home_.Path() + "/Gate+3_20240101-101500_1_2.avi";
    fs::copy_file(mp4Path, disguised);
    std::string chosen = disguised;
    SetPlaybackDialogHooks({[&](QWidget*) { return QString::fromStdString(chosen); }, nullptr, nullptr});
    StartPage();

    // An MP4 under an AVI name does not open.
    Click(page_->EachDayPage()->OpenFileButton());
    EXPECT_FALSE(player.IsPlaying());
    // A real AVI plays on its own, without continuation.
    chosen = aviPath;
    Click(page_->EachDayPage()->OpenFileButton());
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(page_->SingleFile());

    // On All Files the chosen file is the one result row.
    ShowAllFiles();
    chosen = disguised;
    Click(page_->AllFilesPage()->OpenFileButton());
    CReportListCtrl* results = page_->Results();
    ASSERT_EQ(results->GetItemCount(), 1);
    EXPECT_EQ(results->GetItemText(0, 2), "Manual");
    EXPECT_EQ(results->GetItemText(0, 3), "2024/01/01 10:15:00");
    EXPECT_EQ(page_->PageCounter()->text(), "1/1");
    EXPECT_FALSE(player.IsPlaying());
    page_.reset();
    live::eng::SetPlayer(nullptr);
}

// With German chosen the toolbar's long texts (the speed "Normal abspielen", a long file name)
// keep places of their own beside the buttons and the time, on a wide page and on a narrow one:
// no two widgets overlap, the speed and the time are whole, and a gap parts the texts.
TEST_F(PlayPage, ToolbarTextsKeepTheirOwnPlacesInGerman) {
    const GermanLanguage german(home_);
    ASSERT_TRUE(german.Selected());
    CRecordPlayer player;
    live::eng::SetPlayer(&player);
    ztx::fixtures::ClipOptions avi;
    avi.container = "avi";
    avi.width = 320;
    avi.height = 180;
    const std::string clip = ztx::fixtures::MakeClip(avi);
    ASSERT_FALSE(clip.empty());
    const std::string named = home_.Path() + "/Haupteingang Nordseite+3_20240101-101500_1_2.avi";
    fs::copy_file(clip, named);
    SetPlaybackDialogHooks({[&](QWidget*) { return QString::fromStdString(named); }, nullptr, nullptr});
    StartPage();
    Click(page_->EachDayPage()->OpenFileButton());
    ASSERT_TRUE(player.IsPlaying());
    Press(ID_PLAY_SLOW);
    Press(ID_PLAY_QUICK);
    CPlayToolBar* bar = page_->PlayWindow()->ToolBar();
    ASSERT_EQ(bar->SpeedText()->text(), QString("Normal abspielen"));
    ASSERT_FALSE(bar->NameText()->text().isEmpty());
    for (const QSize size : {QSize(1100, 760), QSize(900, 640)}) {
        page_->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page_->size() == size; }, kDeadlineMs));
        QCoreApplication::processEvents();
        const std::string where = std::to_string(size.width()) + " wide";
        std::vector<QWidget*> parts;
        for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isVisible()) {
                parts.push_back(w);
            }
        }
        ASSERT_EQ(parts.size(), 15u) << where;  // twelve buttons, speed, name, time
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_TRUE(bar->rect().contains(parts[i]->geometry())) << where << " " << i;
            for (size_t k = i + 1; k < parts.size(); ++k) {
                EXPECT_FALSE(parts[i]->geometry().intersects(parts[k]->geometry()))
                    << where << ": " << parts[i]->objectName().toStdString() << " and "
                    << parts[k]->objectName().toStdString();
            }
        }
        for (QLabel* whole : {bar->SpeedText(), bar->TimeText()}) {
            EXPECT_GE(whole->contentsRect().width(), whole->fontMetrics().horizontalAdvance(whole->text()))
                << where << " \"" << whole->text().toStdString() << "\"";
        }
        EXPECT_GE(bar->NameText()->x() - bar->SpeedText()->geometry().right(), 6) << where;
        EXPECT_GE(bar->TimeText()->x() - bar->NameText()->geometry().right(), 6) << where;
    }
    page_.reset();
    live::eng::SetPlayer(nullptr);
}

TEST_F(PlayPage, TreeMenuQueuesTheWebPageOfMakerCamerasOnly) {
    const int rtsp = AddCamera("Door");
    CameraRecord cam{};
    std::strcpy(cam.ip, "10.0.0.7");
    std::strcpy(cam.status, "1");
    std::strcpy(cam.type, "2");
    DeviceRecord device{};
    std::strcpy(device.name, "Maker");
    ASSERT_EQ(DbAddCamera(&cam, &device, nullptr, nullptr, 1), 0);
    live::TakeOpenUrl();
    StartPage();
    QTreeWidget* tree = page_->DeviceTree();
    auto menuOn = [&](int id) {
        const QPoint at = tree->visualItemRect(page_->FindCameraItem(id)).center();
        PickMenuEntry(0);  // the first enabled entry
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &e);
    };
    // Queued for the Live page's poll turn, which opens it through the shell's checks.
    menuOn(cam.id);
    EXPECT_TRUE(live::HasPendingShellOpen());
    EXPECT_EQ(live::TakeOpenUrl(), "http://10.0.0.7");
    EXPECT_TRUE(prompts_.isEmpty());
    // An RTSP server has no web page to offer: the entry is greyed.
    bool webEnabled = true;
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            if (a->property("cmdId").toUInt() == 32841) {
                webEnabled = a->isEnabled();
            }
        }
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    const QPoint at = tree->visualItemRect(page_->FindCameraItem(rtsp)).center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &e);
    EXPECT_FALSE(webEnabled);
    EXPECT_FALSE(live::HasPendingShellOpen());

    // An address that is no plain host is never queued; the user is told.
    std::strcpy(cam.ip, "10.0.0.7/x@evil");
    ASSERT_EQ(DbUpdateCamera(&cam), 0);
    menuOn(cam.id);
    EXPECT_FALSE(live::HasPendingShellOpen());
    EXPECT_EQ(prompts_, QStringList{"Failed!"});
}

TEST_F(PlayPage, SearchAndPageButtonsArePicturesWithTheirTextsAsTips) {
    StartPage();
    ShowAllFiles();
    page_->ShowListMode();
    const struct {
        CImageButton* button;
        const char* tip;
    } buttons[] = {{page_->EachDayPage()->OpenFileButton(), "Open File"},
                   {page_->EachDayPage()->SearchButton(), "Search"},
                   {page_->AllFilesPage()->OpenFileButton(), "Open File"},
                   {page_->AllFilesPage()->FolderBar()->Button(), "Open Folder"},
                   {page_->AllFilesPage()->SearchButton(), "Search"},
                   {page_->PreviousPageButton(), "Previous"},
                   {page_->NextPageButton(), "Next"},
                   {page_->GotoButton(), "Goto"}};
    for (const auto& b : buttons) {
        EXPECT_TRUE(b.button->text().isEmpty()) << b.tip;
        EXPECT_EQ(b.button->toolTip(), b.tip);
        const QImage picture = b.button->CurrentPicture().toImage();
        ASSERT_FALSE(picture.isNull()) << b.tip;
        EXPECT_EQ(picture.size(), b.button->size()) << b.tip;
        // White is see-through: the corner shows the page, the middle the picture.
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << b.tip;
        EXPECT_EQ(qAlpha(picture.pixel(picture.width() / 2, 3)), 255) << b.tip;
    }
}

TEST_F(PlayPage, SearchPagesReachThePageThroughTheView) {
    const int id = AddCamera("Gate");
    WriteRecording(root_, "Gate", id, Day(2024, 1, 1, 10, 0, 0), 1, 300);
    CBrenvikView::SetPageFactory(1, [](QWidget* parent) { return new CPlayDlg(parent); });
    auto view = std::make_unique<CBrenvikView>();
    CBrenvikView::SetPageFactory(1, nullptr);
    view->resize(1200, 800);
    view->show();
    view->GetSheet()->SetActivePage(1);
    auto* page = qobject_cast<CPlayDlg*>(view->PlayPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    auto* tree = static_cast<CPlaybackTree*>(page->DeviceTree());
    const QRect r = tree->visualItemRect(page->FindCameraItem(id));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 10, r.center().y()));
    page->EachDayPage()->DayEdit()->setDate(QDate(2024, 1, 1));
    QTest::mouseClick(page->EachDayPage()->SearchButton(), Qt::LeftButton);
    EXPECT_EQ(page->Timeline()->RowFiles(0).size(), 1u);
    QTabBar* bar = page->SearchSheet()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_TRUE(page->Results()->isVisible());
    page->AllFilesPage()->StartDay()->setDate(QDate(2024, 1, 1));
    page->AllFilesPage()->StartTime()->setTime(QTime(0, 0, 0));
    page->AllFilesPage()->StopDay()->setDate(QDate(2024, 1, 2));
    QTest::mouseClick(page->AllFilesPage()->SearchButton(), Qt::LeftButton);
    EXPECT_EQ(page->PageCounter()->text(), "1/1");
    EXPECT_EQ(view->CheckCameraSelected(), 1);
}

TEST_F(PlayPage, ToolbarIdleWithoutAFileAndFullScreenEndsWithEscape) {
    StartPage();
    CPlayWindowDlg* wnd = page_->PlayWindow();
    QToolButton* quick = wnd->ToolBar()->Button(ID_PLAY_QUICK);
    QTest::mouseClick(quick, Qt::LeftButton, {}, QPoint(6, quick->height() / 2));
    EXPECT_EQ(wnd->ToolBar()->SpeedCode(), 0);
    EXPECT_FALSE(wnd->Slider()->isEnabled());
    EXPECT_EQ(wnd->ActiveTimer(), 0);

    QTest::mouseDClick(wnd->Video(), Qt::LeftButton, {}, wnd->Video()->rect().center());
    ASSERT_TRUE(wnd->IsFullScreen());
    EXPECT_EQ(wnd->parentWidget(), nullptr);
    QTest::keyClick(wnd, Qt::Key_Escape);
    EXPECT_FALSE(wnd->IsFullScreen());
    EXPECT_EQ(wnd->parentWidget(), page_.get());
    QTest::mouseDClick(wnd->Video(), Qt::LeftButton, {}, wnd->Video()->rect().center());
    QTest::keyClick(wnd, Qt::Key_Return);
    EXPECT_FALSE(wnd->IsFullScreen());
}

TEST_F(PlayPage, OpenFolderListsEveryAviAndAnEmptyFolderGivesNone) {
    const std::string folder = home_.Path() + "/copies";
    fs::create_directories(folder);
    std::ofstream(folder + "/holiday.avi") << "x";
    std::ofstream(folder + "/Gate+3_20240101-101500_2_300.avi") << "x";
    std::ofstream(folder + "/notes.txt") << "x";
    const std::string empty = home_.Path() + "/empty";
    fs::create_directories(empty);
    std::string chosen = folder;
    SetPlaybackDialogHooks(
        {nullptr, nullptr, [&](QWidget*, const QString&) { return QString::fromStdString(chosen); }});
    StartPage();
    ShowAllFiles();
    Click(page_->AllFilesPage()->FolderBar()->Button());
    CReportListCtrl* results = page_->Results();
    ASSERT_EQ(results->GetItemCount(), 2);
    EXPECT_EQ(results->GetItemText(0, 1), "Gate+3_20240101-101500_2_300.avi");
    EXPECT_EQ(results->GetItemText(0, 2), "Motion");
    EXPECT_EQ(results->GetItemText(0, 4), "300");
    EXPECT_EQ(results->GetItemText(1, 1), "holiday.avi");
    EXPECT_EQ(results->GetItemText(1, 2), "");
    EXPECT_EQ(results->GetItemText(1, 3), "");
    EXPECT_EQ(page_->PageCounter()->text(), "1/1");
    chosen = empty;
    Click(page_->AllFilesPage()->FolderBar()->Button());
    EXPECT_EQ(results->GetItemCount(), 0);
    EXPECT_EQ(page_->PageCounter()->text(), "0/0");
}

TEST_F(PlayPage, CameraNamesWithDashesAndUnderscoresKeepTheirTimesTypesAndRange) {
    const int door = AddCamera("Front-Door");
    const int yard = AddCamera("Back_Yard 2");
    WriteRecording(root_, "Front-Door", door, Day(2024, 1, 1, 10, 10, 10), 4, 300);
    WriteRecording(root_, "Front-Door", door, Day(2024, 1, 1, 11, 0, 0), 2, 60);
    WriteRecording(root_, "Back_Yard 2", yard, Day(2024, 1, 1, 9, 0, 0), 1, 30);
    StartPage();
    ClickCheck(page_->FindCameraItem(door)->parent());
    CEachDayPage* day = page_->EachDayPage();
    day->DayEdit()->setDate(QDate(2024, 1, 1));
    CTimelineListCtrl* list = page_->Timeline();

    // Schedule only: the door's 10:10:10 file with its five minutes.
    day->TypeCombo()->setFocus();
    QTest::keyClick(day->TypeCombo(), Qt::Key_End);
    ASSERT_EQ(day->TypeCombo()->currentText(), "Schedule");
    Click(day->SearchButton());
    ASSERT_EQ(list->RowLabel(0), "1:Front-Door");
    ASSERT_EQ(list->RowFiles(0).size(), 1u);
    EXPECT_EQ(list->RowFiles(0)[0].start, "101010");
    EXPECT_EQ(list->RowFiles(0)[0].duration, 300);
    EXPECT_TRUE(list->RowFiles(1).empty());

    // All types: each file where it was recorded, and its bar there.
    QTest::keyClick(day->TypeCombo(), Qt::Key_Home);
    Click(day->SearchButton());
    ASSERT_EQ(list->RowFiles(0).size(), 2u);
    EXPECT_EQ(list->RowFiles(0)[1].start, "110000");
    EXPECT_EQ(list->RowFiles(0)[1].type, 2);
    ASSERT_EQ(list->RowFiles(1).size(), 1u);
    EXPECT_EQ(list->RowFiles(1)[0].start, "090000");
    EXPECT_EQ(list->RowFiles(1)[0].duration, 30);
    QSignalSpy spy(list, &CTimelineListCtrl::playSegment);
    ClickBar(0, 0);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).value<PlayRequest>().name,
              "Front-Door+" + std::to_string(door) + "_20240101-101010_4_300.avi");

    // The range search finds them by their start.
    ShowAllFiles();
    SearchAll(QDate(2024, 1, 1), QTime(10, 0, 0), QDate(2024, 1, 1), QTime(10, 30, 0));
    CReportListCtrl* results = page_->Results();
    ASSERT_EQ(results->GetItemCount(), 1);
    EXPECT_EQ(results->GetItemText(0, 2), "Schedule");
    EXPECT_EQ(results->GetItemText(0, 3), "2024/01/01 10:10:10");
    EXPECT_EQ(results->GetItemText(0, 4), "300");
    SearchAll(QDate(2024, 1, 1), QTime(8, 0, 0), QDate(2024, 1, 1), QTime(9, 30, 0));
    ASSERT_EQ(results->GetItemCount(), 1);
    EXPECT_EQ(results->GetItemText(0, 3), "2024/01/01 09:00:00");
}

// The All Files range the page offers ends when the page is shown, not when it was made: a
// recording made meanwhile is found by the default search. A range the user chose stays.
TEST_F(PlayPage, AllFilesDefaultRangeEndsWhenThePageIsShown) {
    const int id = AddCamera("Gate");
    StartPage();
    ShowAllFiles();
    CAllFilesPage* all = page_->AllFilesPage();
    const QDateTime shown(all->StopDay()->date(), all->StopTime()->time());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QDateTime::currentDateTime() > shown.addSecs(1); }, kDeadlineMs));
    // A recording started after the page was shown.
    const QDateTime now = QDateTime::currentDateTime();
    const std::string name = WriteRecording(root_, "Gate", id,
                                            Day(now.date().year(), now.date().month(), now.date().day(),
                                                now.time().hour(), now.time().minute(), now.time().second()),
                                            1, 60);
    ClickText(page_->FindCameraItem(id));
    QTabBar* bar = page_->SearchSheet()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    const QString iso = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    EXPECT_GE(QDateTime(all->StopDay()->date(), all->StopTime()->time()).toString(iso).toStdString(),
              now.toString(iso).toStdString());
    Click(all->SearchButton());
    ASSERT_EQ(page_->Results()->GetItemCount(), 1) << page_->PageCounter()->text().toStdString();
    EXPECT_EQ(page_->Results()->GetItemText(0, 1).toStdString(), name);

    // The user steps the start a year back: showing the page again keeps it.
    all->StartDay()->setFocus();
    const QDate chosen = all->StartDay()->date().addYears(-1);
    QTest::keyClick(all->StartDay(), Qt::Key_Down);
    ASSERT_EQ(all->StartDay()->date(), chosen);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(all->StartDay()->date(), chosen);
}

TEST_F(PlayPage, RangeSearchOffersARecordingFolderChosenAfterTheStart) {
    const int id = AddCamera("Gate");
    WriteRecording(root_, "Gate", id, Day(2024, 1, 1, 10, 0, 0), 1, 300);
    StartPage();
    ShowAllFiles();
    CAllFilesPage* all = page_->AllFilesPage();
    ASSERT_EQ(all->LastDrive()->count(), 1);

    // A second folder is added in the record settings while the program runs.
    const std::string second = ztx::fixtures::MakeTempDir("play_page_root2");
    WriteRecording(second, "Gate", id, Day(2024, 1, 1, 12, 0, 0), 2, 60);
    const StorageSettings before = LoadStorageSettings();
    StorageSettings after = before;
    after.roots = {root_, second};
    ASSERT_EQ(SaveStorageSettings(after, before), 0);
    ApplyStorageToEngine(after, before);

    // Back on the page: both folders are offered; from the first to the second finds both files.
    QTabBar* bar = page_->SearchSheet()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    ASSERT_EQ(all->LastDrive()->count(), 2);
    EXPECT_EQ(all->LastDrive()->itemText(1).toStdString(), second);
    all->LastDrive()->setFocus();
    QTest::keyClick(all->LastDrive(), Qt::Key_End);
    ClickText(page_->FindCameraItem(id));
    SearchAll(QDate(2024, 1, 1), QTime(0, 0, 0), QDate(2024, 1, 1), QTime(23, 0, 0));
    CReportListCtrl* results = page_->Results();
    ASSERT_EQ(results->GetItemCount(), 2);
    EXPECT_EQ(results->GetItemText(1, 3), "2024/01/01 12:00:00");

    // The choice stays while its folder does; a folder taken out of the settings is no longer
    // searched, even when the page was not left in between.
    StorageSettings fewer = after;
    fewer.roots = {second};
    ASSERT_EQ(SaveStorageSettings(fewer, after), 0);
    ApplyStorageToEngine(fewer, after);
    SearchAll(QDate(2024, 1, 1), QTime(0, 0, 0), QDate(2024, 1, 1), QTime(23, 0, 0));
    ASSERT_EQ(results->GetItemCount(), 1);
    EXPECT_EQ(results->GetItemText(0, 3), "2024/01/01 12:00:00");
    EXPECT_EQ(all->FirstDrive()->count(), 1);
    fs::remove_all(second);
}

TEST_F(PlayPage, WheelZoomsThePictureOnlyNotItsBars) {
    CRecordPlayer player;
    live::eng::SetPlayer(&player);
    ztx::fixtures::ClipOptions o;
    o.width = 240;  // 4:3 in a wide window: bars left and right
    o.height = 180;
    o.seconds = 20.0;
    const std::string clip = ztx::fixtures::MakeClip(o);
    ASSERT_FALSE(clip.empty());
    SetPlaybackDialogHooks({[&](QWidget*) { return QString::fromStdString(clip); }, nullptr, nullptr});
    StartPage();
    Click(page_->EachDayPage()->OpenFileButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->FramesShown() > 2; }, kDeadlineMs));
    const QRect picture = Video()->PictureRect();
    ASSERT_GT(picture.left(), 20);
    ASSERT_EQ(picture.height(), Video()->height());
    // The window gets the wheel over its video window (Qt hands it up; the video window lies at
    // its top left, so the points are the same).
    ASSERT_EQ(Video()->pos(), QPoint(0, 0));
    const QPoint overBar(picture.left() / 2, picture.center().y());
    const QPoint overPicture = picture.center() + QPoint(picture.width() / 4, 0);

    // Without the zoom tool the wheel does nothing; with it, only over the picture.
    Wheel(page_->PlayWindow(), overPicture, 120);
    EXPECT_EQ(live::g_dPlayZoom.load(), 1.0);
    Press(ID_PLAY_ZOOM);
    ASSERT_TRUE(page_->PlayWindow()->ZoomMode());
    Wheel(page_->PlayWindow(), overBar, 120);
    EXPECT_EQ(live::g_dPlayZoom.load(), 1.0);
    Wheel(page_->PlayWindow(), overPicture, 120);
    EXPECT_DOUBLE_EQ(live::g_dPlayZoom.load(), 1.2);

    // Twenty steps in at most; back out never below none.
    for (int i = 0; i < 25; ++i) {
        Wheel(page_->PlayWindow(), overPicture, 120);
    }
    EXPECT_NEAR(live::g_dPlayZoom.load(), std::pow(1.2, 20), 1e-6);
    for (int i = 0; i < 25; ++i) {
        Wheel(page_->PlayWindow(), overPicture + QPoint(0, 10), -120);
    }
    EXPECT_EQ(live::g_dPlayZoom.load(), 1.0);
    page_.reset();
    live::eng::SetPlayer(nullptr);
}
