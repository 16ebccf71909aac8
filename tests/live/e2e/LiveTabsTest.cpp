// The Live tab of the real main window left for Playback and taken again with the mouse: behind
// another page no cell decodes or plays sound; back on Live every cell shows and sounds again.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <mutex>
#include <set>

#include "Viewcore.h"
#include "core/controls/ColorTabCtrl.h"
#include "core/controls/Prompt.h"
#include "core/services/Globals.h"
#include "core/services/MemoryServices.h"
#include "fixtures/RtspServer.h"
#include "live/EngineLink.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/LivePageSetup.h"
#include "live/VideoWnd.h"
#include "live/toolbar/LiveToolBar.h"
#include "shell/BrenvikView.h"
#include "shell/KTUPropertySheet.h"
#include "shell/MainFrame.h"
#include "tests/fixtures/MainWindow.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"
#include "users/login/LoginDlg.h"

using ztx::fixtures::kDeadlineMs;

namespace {

// Sound blocks that reached the outlet, by window.
struct SoundCounter {
    // The outlet lambda and Of both take this lock, so counting and reading the blocks never
    // overlap.
    std::mutex lock;
    std::map<CVideoWnd*, int> blocks;
    // Uses operator[], which inserts a zero entry for a window not yet counted, so the answer is 0
    // before that window's first block.
    int Of(CVideoWnd* w) {
        std::lock_guard<std::mutex> l(lock);
        return blocks[w];
    }
};

// Logs in through the real main frame and waits for two live cells. It turns on sound in the first
// cell, moves to Playback and checks that both cells stop and their counts freeze. It then goes
// through Map back to Live and checks that frames and sound grow again.
TEST(LiveTabs, LeavingTheLiveTabStopsEveryCellAndComingBackStartsThem) {
    EnsureApp("live_e2e_test");
    TempProgramDir home;
    ztx::test::UseAdminLogin();
    g_bD3DOutput = 0;
    // Answers every prompt with 1.
    SetPromptHook([](const QString&, bool) { return 1; });
    RegisterLivePage();
    CIpCameraManager::GetInstance();
    SoundCounter sound;
    // A call adds nothing if it has no samples, a zero count or active false, so only blocks meant
    // to be heard are counted.
    CVideoWnd::SetAudioOutlet([&sound](CVideoWnd* w, const unsigned short* samples, int count, bool active) {
        if (samples != nullptr && count > 0 && active) {
            std::lock_guard<std::mutex> l(sound.lock);
            ++sound.blocks[w];
        }
    });

    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    // Two cameras in cells; the sound of one is switched on with its cell's sound button.
    const int loud =
        ztx::test::AddTestCamera({.name = "Loud", .viewindex = 1, .url = server.Url("/h264pcmu")});
    const int quiet = ztx::test::AddTestCamera({.name = "Quiet", .viewindex = 2, .url = server.Url("/h264")});

    // Held in a unique_ptr so the frame can be destroyed at a chosen point in the cleanup, before
    // the outlet is cleared.
    auto frame = std::make_unique<CMainFrame>();
    frame->resize(1280, 800);
    frame->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return g_bLoggedIn.load() != 0; }, kDeadlineMs));
    auto* page = dynamic_cast<CLiveDlg*>(frame->GetView()->LivePage());
    ASSERT_NE(page, nullptr);
    std::vector<CLiveCellDlg*> cells;
    // The vector is filled only once both cells have shown at least 5 frames. cells[0] is then the
    // Loud camera and cells[1] the Quiet one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            CLiveCellDlg* a = page->CellFromCamera(loud);
            CLiveCellDlg* b = page->CellFromCamera(quiet);
            if (a == nullptr || b == nullptr || a->VideoWnd()->FramesShown() < 5 ||
                b->VideoWnd()->FramesShown() < 5) {
                return false;
            }
            cells = {a, b};
            return true;
        },
        kDeadlineMs))
        << "cells not live";
    // The sound button is pressed only on the Loud cell, the one whose stream path has sound.
    QToolButton* soundButton = cells[0]->ToolBar()->Button(CLiveToolBar::kCmdAudio);
    ASSERT_NE(soundButton, nullptr);
    QTest::mouseClick(soundButton, Qt::LeftButton);
    ASSERT_FALSE(cells[0]->IsMuted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sound.Of(cells[0]->VideoWnd()) > 5; }, kDeadlineMs))
        << "no sound";

    ztx::test::ClickPageTab(frame.get(), 1);  // Playback
    for (CLiveCellDlg* c : cells) {
        EXPECT_TRUE(c->IsStopped());
        EXPECT_FALSE(live::eng::HasPrimaryCallback(c->VideoWnd()->Camera())) << "still decoding for the cell";
    }
    // Frames and sound already on their way may land; after that nothing arrives.
    QTest::qWait(300);
    // These counts are taken after the 300 ms grace period, and the 1.5 s wait below must leave
    // them equal. For example, 120 frames must still be 120.
    const int framesA = cells[0]->VideoWnd()->FramesShown(), framesB = cells[1]->VideoWnd()->FramesShown();
    const int blocks = sound.Of(cells[0]->VideoWnd());
    QTest::qWait(1500);
    EXPECT_EQ(cells[0]->VideoWnd()->FramesShown(), framesA);
    EXPECT_EQ(cells[1]->VideoWnd()->FramesShown(), framesB);
    EXPECT_EQ(sound.Of(cells[0]->VideoWnd()), blocks) << "sound behind the Playback page";

    // Moving from one non-live page to another must not restart the cells; only the Live tab does.
    ztx::test::ClickPageTab(frame.get(), 2);  // Map: still nothing
    ztx::test::ClickPageTab(frame.get(), 0);  // Live again
    for (CLiveCellDlg* c : cells) {
        EXPECT_FALSE(c->IsStopped());
        // Each cell's count is taken on return to Live, so a cell that had shown 130 frames must
        // pass 135.
        const int shown = c->VideoWnd()->FramesShown();
        EXPECT_TRUE(QTest::qWaitFor([&] { return c->VideoWnd()->FramesShown() > shown + 5; }, kDeadlineMs));
    }
    // The baseline is the count frozen behind Playback, so more than 5 new blocks are needed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sound.Of(cells[0]->VideoWnd()) > blocks + 5; }, kDeadlineMs))
        << "no sound after coming back";

    frame.reset();
    // Drops the lambda, which holds a reference to the local counter, before that counter goes out
    // of scope.
    CVideoWnd::SetAudioOutlet({});
    CIpCameraManager::DeleteInstance();
    // These globals and hooks live on in the process, so they are reset for the tests that run
    // after this one.
    CBrenvikView::SetLoginRunner({});
    SetPromptHook({});
    g_bLoggedIn = 0;
}

}  // namespace
