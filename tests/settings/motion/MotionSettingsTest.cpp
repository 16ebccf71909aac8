// Motion settings on a live picture from the loopback RTSP server, edited with real mouse drags:
// the area drawn is the area stored and pushed, and moving noise inside it raises motion while
// the same noise outside it does not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <atomic>
#include <cstring>
#include <string>

#include <QTimer>
#include <QTreeWidget>
#include "Viewcore.h"
#include "core/controls/DragTreeCtrl.h"
#include "core/controls/Edits.h"
#include "core/controls/Prompt.h"
#include "core/controls/Sliders.h"
#include "core/db/Db.h"
#include "core/schedule/ScheduleModel.h"
#include "core/services/Globals.h"
#include "fixtures/RtspServer.h"
#include "live/EngineLink.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/VideoWnd.h"
#include "settings/motion/MotionDlg.h"
#include "settings/schedule/AlarmSetDlg.h"
#include "tests/fixtures/LiveSession.h"
#include "tests/fixtures/Wait.h"
#include "tests/fixtures/WindowInput.h"
#include "tests/settings/support/SettingsCameras.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace {

// The window is 544 x 264: cells of 17 x 11 pixels.
QPoint CellCentre(int column, int row) {
    return {column * 17 + 8, row * 11 + 5};
}

// Drags a rubber band from one cell to another, as a mouse does.
void DragCells(QWidget* w, int c0, int r0, int c1, int r1) {
    const QPoint a = CellCentre(c0, r0) - QPoint(3, 2);
    const QPoint b = CellCentre(c1, r1) + QPoint(3, 2);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(w, (a + b) / 2);
    QTest::mouseMove(w, b);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, b);
}

// The grid (row-major) with exactly the cells of the rectangle on.
std::string GridOf(int c0, int r0, int c1, int r1) {
    std::string g(kMotionCells, '0');
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            g[static_cast<std::size_t>(r * kMotionColumns + c)] = '1';
    return g;
}

void Click(QWidget* w) {
    ASSERT_TRUE(w->isVisible() && w->isEnabled());
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

std::atomic<int> g_frames{0};
int CountFrame(void*, void*, unsigned char*, int, int) {
    ++g_frames;
    return 0;
}

class MotionSettings : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApp("settings_motion_test"); }
    void SetUp() override {
        g_bAdministrator = 1;
        g_bD3DOutput = 0;
        SetPromptHook([](const QString&, bool) { return 1; });
        CIpCameraManager::GetInstance();
    }
    void TearDown() override {
        CIpCameraManager::DeleteInstance();
        SetPromptHook(nullptr);
        g_bAdministrator = 0;
    }

    // Draws the area in the motion dialog with the mouse and saves it with OK; the stored block.
    std::string DrawArea(int cameraId, int c0, int r0, int c1, int r1) {
        CMotionDlg dlg(cameraId);
        dlg.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        CVideoWnd* wnd = dlg.VideoWnd();
        EXPECT_EQ(wnd->size(), QSize(544, 264));
        EXPECT_TRUE(QTest::qWaitFor([&] { return wnd->FramesShown() > 5; }, kDeadlineMs))
            << "no live picture";
        // A second viewer counts the frames and keeps the stream decoded once the dialog is gone.
        if (!listening_) {
            live::eng::AddCallback(live::eng::GetIpCamera(cameraId), &CountFrame, &g_frames);
            listening_ = true;
        }
        Click(dlg.ClearAllButton());
        DragCells(wnd, c0, r0, c1, r1);
        EXPECT_EQ(std::string(wnd->MotionGrid(), kMotionCells), GridOf(c0, r0, c1, r1));
        dlg.IntervalEdit()->setFocus();
        dlg.IntervalEdit()->selectAll();
        QTest::keyClicks(dlg.IntervalEdit(), "0");
        // Enter and Escape do not close the dialog.
        QTest::keyClick(dlg.IntervalEdit(), Qt::Key_Return);
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_TRUE(dlg.isVisible());
        Click(dlg.OkButton());
        EXPECT_FALSE(dlg.isVisible());
        AlarmRecord a{};
        a.cameraid = cameraId;
        EXPECT_EQ(DbGetAlarmByCameraId(&a), 0);
        EXPECT_EQ(a.motiongap, 0);
        EXPECT_EQ(a.level, 5);
        char grid[kMotionCells];
        std::memset(grid, '0', sizeof grid);
        MotionBlockToGrid(a.block, grid);
        EXPECT_EQ(std::string(grid, kMotionCells), GridOf(c0, r0, c1, r1)) << "stored as drawn";
        return a.block;
    }

    // Pushes the alarm settings as the alarm dialog's Apply does, with decoding forced on so that
    // motion is counted without a view.
    void ApplyAlarm(int cameraId) {
        CAlarmSetDlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        ASSERT_EQ(dlg.CurrentCamera(), cameraId);
        if (!dlg.ForceDecodeCheck()->isChecked())
            QTest::mouseClick(dlg.ForceDecodeCheck(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(8, dlg.ForceDecodeCheck()->height() / 2));
        Click(dlg.ApplyButton());
        Click(dlg.CancelButton());
    }

    TempProgramDir home;
    bool listening_ = false;
};

TEST_F(MotionSettings, AreaDrawnIsStoredPushedAndOnlyMotionInsideItCounts) {
    ztx::fixtures::RtspServer::Options options;
    options.width = 640;
    options.height = 360;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    const int id = TestCamera(FirstGroup(), "Gate", server.Url("/motion"));
    ASSERT_GT(id, 0);
    // Alarms on all day, every day.
    TestTemplate(kTemplateAlarm, 1, 0, 0, 0, 23, 59, 59);
    const int fullDay[7] = {1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(SaveWeekSchedule(id, kTemplateAlarm, fullDay), 0);
    ASSERT_EQ(DbSetCameraAlarmEnable(id, 1), 0);

    // The noise covers the top-left quarter: columns 0-7, rows 0-5 of the grid.
    DrawArea(id, 1, 1, 5, 4);
    CIpCamera* cam = live::eng::GetIpCamera(id);
    ASSERT_NE(cam, nullptr) << "the dialog added the camera to the engine";
    ApplyAlarm(id);
    EXPECT_GT(cam->GetForceDecode(), 0) << "forced decoding starts at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return live::eng::MotionCount(cam) > 0; }, kDeadlineMs))
        << "no motion inside the area; frames " << g_frames.load();

    // The same noise outside the area: a blue corner far from it.
    DrawArea(id, 20, 14, 30, 22);
    ApplyAlarm(id);
    // Frames decided under the old area may still be in flight: let a few pass, then count from
    // zero.
    const int pushed = g_frames.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return g_frames.load() > pushed + 10; }, kDeadlineMs));
    while (live::eng::TakeMotion(cam)) {
    }
    const int start = g_frames.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return g_frames.load() > start + 150; }, kDeadlineMs))
        << "frames stopped";
    EXPECT_EQ(live::eng::MotionCount(cam), 0) << "motion outside the area was counted";

    // Detection is still running: an area over the noise again raises motion again.
    DrawArea(id, 0, 0, 7, 5);
    ApplyAlarm(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return live::eng::MotionCount(cam) > 0; }, kDeadlineMs));
    live::eng::RemoveCallback(cam, &g_frames);
}

// Without a picture the rubber band draws nothing: the area would be set blind.
TEST_F(MotionSettings, NoAreaIsDrawnWithoutAPicture) {
    const int id = TestCamera(FirstGroup(), "Dark", "rtsp://127.0.0.1:9/none");
    ASSERT_GT(id, 0);
    CMotionDlg dlg(id);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CVideoWnd* wnd = dlg.VideoWnd();
    Click(dlg.ClearAllButton());
    DragCells(wnd, 2, 2, 6, 5);
    EXPECT_EQ(wnd->FramesShown(), 0);
    EXPECT_EQ(std::string(wnd->MotionGrid(), kMotionCells), std::string(kMotionCells, '0'));
    Click(dlg.CancelButton());
}

}  // namespace

// Hovering the level slider names the level under the cursor, not the level set.
TEST_F(MotionSettings, LevelTipNamesTheLevelUnderTheCursor) {
    const int id = TestCamera(FirstGroup(), "Gate");
    ASSERT_GT(id, 0);
    CMotionDlg dlg(id);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CJumpSliderCtrl* slider = dlg.LevelSlider();
    ASSERT_EQ(slider->value(), 5);
    for (const int x : {2, slider->width() - 3}) {
        const QPoint at(x, slider->height() / 2);
        QTest::mouseMove(slider, at);
        QHelpEvent hover(QEvent::ToolTip, at, slider->mapToGlobal(at));
        QApplication::sendEvent(slider, &hover);
        ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, kDeadlineMs));
        EXPECT_EQ(QToolTip::text(), QString::number(slider->PosFromPoint(at)));
        EXPECT_EQ(QToolTip::text(), x < slider->width() / 2 ? QString("1") : QString("10"));
    }
    Click(dlg.CancelButton());
}

namespace {

// Clicks the button of the modal motion dialog once it runs and its preview shows pictures.
class CancelMotionDialog {
public:
    CancelMotionDialog() {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* dlg = qobject_cast<CMotionDlg*>(QApplication::activeModalWidget());
            if (dlg == nullptr || !dlg->isVisible() || dlg->VideoWnd()->FramesShown() < 3) {
                return;
            }
            m_poll.stop();
            previewShown = true;
            QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton, Qt::NoModifier,
                              dlg->CancelButton()->rect().center());
        });
        m_poll.start(20);
    }
    bool previewShown = false;

private:
    QTimer m_poll;
};

}  // namespace

// Alarm Schedule on a camera the Live page shows: Enable, Set Motion Blocks, Cancel, Cancel, with
// the mouse. The motion dialog's preview shares the cell's picture: the cell keeps showing new
// frames afterwards, and so does the cell the camera is dragged to.
TEST_F(MotionSettings, SetMotionBlocksLeavesTheLiveCellRunning) {
    ztx::test::BeginLiveState();
    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    const int id = ztx::test::AddTestCamera({.name = "Porch",
                                             .group = FirstGroup(),
                                             .viewindex = 1,
                                             .url = server.Url("/h264"),
                                             .webPorts = true});
    std::unique_ptr<CLiveDlg> page;
    ztx::test::ShowLivePage(page, 20);
    CLiveCellDlg* cell = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (cell = page->CellFromCamera(id)) != nullptr && cell->VideoWnd()->FramesShown() > 5; },
        kDeadlineMs));

    {
        CAlarmSetDlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        QTreeWidget* tree = dlg.Tree();
        QTreeWidgetItem* item = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
            if ((*it)->text(0) == QStringLiteral("Porch")) {
                item = *it;
            }
        }
        ASSERT_NE(item, nullptr);
        tree->scrollToItem(item);
        const QRect r = tree->visualItemRect(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(r.left() + 40, r.center().y()));
        ASSERT_EQ(dlg.CurrentCamera(), id);
        ASSERT_FALSE(dlg.EnableCheck()->isChecked());
        QTest::mouseClick(dlg.EnableCheck(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(8, dlg.EnableCheck()->height() / 2));
        ASSERT_TRUE(dlg.EnableCheck()->isChecked());
        CancelMotionDialog cancel;
        Click(dlg.MotionButton());  // runs the modal motion dialog until it is cancelled
        EXPECT_TRUE(cancel.previewShown);
        Click(dlg.CancelButton());
        EXPECT_FALSE(dlg.isVisible());
    }

    // The cell goes on: new frames keep arriving.
    const int shown = cell->VideoWnd()->FramesShown();
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell->VideoWnd()->FramesShown() > shown + 10; }, kDeadlineMs))
        << "the cell froze at " << shown << " frames";

    // Dragged with the mouse to the next cell, the camera shows there.
    CLiveCellDlg* target = page->CellFromIndex(1);
    ASSERT_NE(target, nullptr);
    CDragTreeCtrl* tree = page->DeviceTree();
    QTreeWidgetItem* item = page->FindCameraItem(id);
    ASSERT_NE(item, nullptr);
    tree->scrollToItem(item);
    const QPoint start = tree->visualItemRect(item).center();
    const QPoint at = target->rect().center();
    ztx::test::WindowMouse(QTest::MousePress, tree->viewport(), start);
    ztx::test::WindowMouse(QTest::MouseMove, tree->viewport(), start + QPoint(10, 0), 100);
    ztx::test::WindowMouse(QTest::MouseMove, target, at + QPoint(3, 3), 30);
    ztx::test::WindowMouse(QTest::MouseRelease, target, at, 30);
    CLiveCellDlg* moved = page->CellFromIndex(1);
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(moved->CameraId(), id);
    const int before = moved->VideoWnd()->FramesShown();
    EXPECT_TRUE(QTest::qWaitFor([&] { return moved->VideoWnd()->FramesShown() > before + 10; }, kDeadlineMs))
        << "the dragged camera's cell stays blank";
    page.reset();
    g_bLoggedIn = 0;
}
