// End to end: the engine records a camera of the loopback RTSP server (H.264 or H.265, with AAC
// sound); the Playback page finds the files, a click on a bar plays them, the toolbar changes
// speed, steps, seeks and takes a snapshot, and the next file follows on the time line and in the
// result list. Set ZTX_PLAYBACK_SHOT to a .png path to keep a picture of the page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "Viewcore.h"
#include "core/controls/Prompt.h"
#include "core/controls/ReportListCtrl.h"
#include "core/controls/Sliders.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/services/Globals.h"
#include "fixtures/RtspServer.h"
#include "live/EngineLink.h"
#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"
#include "playback/PlayDlg.h"
#include "playback/PlayToolBar.h"
#include "playback/PlayWindowDlg.h"
#include "playback/PlaybackTree.h"
#include "playback/SearchPages.h"
#include "playback/TimelineListCtrl.h"
#include "tests/fixtures/Wait.h"
#include "tests/playback/PlaybackSupport.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string Shell(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p) != nullptr) {
            out += buf;
        }
        pclose(p);
    }
    return out;
}

// What ffprobe says of the first stream of a type ('v' or 'a') in a file: its length in seconds
// and, for video, its rate as the header states it (num/den frames a second).
struct StreamFacts {
    double seconds = -1;
    int rateNum = 0;
    int rateDen = 1;
};
StreamFacts ProbeStream(const fs::path& file, char type) {
    const std::string out = Shell(std::string("ffprobe -v error -select_streams ") + type +
                                  ":0 -show_entries stream=duration,avg_frame_rate -of default=nw=1 '" +
                                  file.string() + "' 2>&1");
    StreamFacts s;
    if (const auto at = out.find("duration="); at != std::string::npos) {
        s.seconds = std::atof(out.c_str() + at + 9);
    }
    if (const auto at = out.find("avg_frame_rate="); at != std::string::npos) {
        std::sscanf(out.c_str() + at + 15, "%d/%d", &s.rateNum, &s.rateDen);
    }
    return s;
}

class PlaybackEndToEnd : public ::testing::TestWithParam<const char*>, protected ztx::test::PlayPageDriver {
protected:
    static void SetUpTestSuite() {
        EnsureApp("playback_e2e_test");
        ztx::fixtures::RtspServer::Options o;
        o.width = 320;
        o.height = 180;
        server_ = new ztx::fixtures::RtspServer(o);
        ASSERT_TRUE(server_->Start());
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        player_ = std::make_unique<CRecordPlayer>();
        live::eng::SetPlayer(player_.get());
        root_ = home_.Path() + "/rec";
        fs::create_directories(root_);
        UseRoot(root_);
    }
    void TearDown() override {
        EndPage();
        live::eng::SetPlayer(nullptr);
        player_.reset();
    }
    int AddCamera(const char* name) { return ztx::test::AddPlaybackCamera(name); }
    // Two manual recordings of 175 frames or more each, made by the engine.
    std::vector<fs::path> Record(int id, const char* name, const char* mount) {
        return ztx::test::RecordWithEngine(*server_, root_, id, name, mount);
    }

    static ztx::fixtures::RtspServer* server_;
    TempProgramDir home_;
    std::unique_ptr<CRecordPlayer> player_;
    std::string root_;
};
ztx::fixtures::RtspServer* PlaybackEndToEnd::server_ = nullptr;

}  // namespace

TEST_P(PlaybackEndToEnd, SearchPlayControlAndContinue) {
    const bool hevc = std::strcmp(GetParam(), "/h265aac") == 0;
    const int id = AddCamera("Gate");
    const std::vector<fs::path> files = Record(id, "Gate", GetParam());
    ASSERT_EQ(files.size(), 2u);
    for (const fs::path& f : files) {
        const std::string streams =
            Shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + f.string() + "' 2>&1");
        // A recording without its codec tag is one no reader can play: it fails here.
        ASSERT_NE(streams.find(hevc ? "hevc" : "h264"), std::string::npos) << f << ": " << streams;
        EXPECT_NE(streams.find("aac"), std::string::npos) << streams;
        // The source stamps its pictures 1/fps apart however slowly a starved machine lets it
        // send them, and the file plays at the pace of those stamps, each picture in its 10 ms
        // slot. (Its sound is no measure here: the loopback sound encoder falls behind the
        // pictures by seconds under load.)
        const StreamFacts video = ProbeStream(f, 'v');
        ASSERT_GT(video.rateNum, 0) << f;
        EXPECT_EQ(100.0, static_cast<double>(video.rateNum) / video.rateDen) << f;
    }
    const StreamFacts first = ProbeStream(files[0], 'v');
    ASSERT_GT(first.rateDen, 0);

    StartPage();
    ClickText(page_->FindCameraItem(id));
    QTest::mouseClick(page_->EachDayPage()->SearchButton(), Qt::LeftButton);
    CTimelineListCtrl* list = page_->Timeline();
    ASSERT_EQ(list->RowFiles(0).size(), 2u);
    EXPECT_EQ(list->RowFiles(0)[0].path, files[0].string());

    // A click on the first bar plays it.
    ClickBar(0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->FramesShown() > 5; }, kDeadlineMs));
    EXPECT_EQ(page_->PlayWindow()->PlayingPath(), files[0].string());
    CRecordPlayer* player = live::eng::Player();
    // Normal speed is the file's own (whole) frame rate: a picture each frame time, on 2 ms ticks.
    const int interval = 1000 / (first.rateNum / first.rateDen);
    EXPECT_EQ(player->GetFrameInterval(), interval) << first.rateNum << "/" << first.rateDen;
    const int normal = (interval + 1) / 2;
    EXPECT_EQ(player->GetTicksPerFrame(), normal);

    // Speeds from the toolbar.
    Press(ID_PLAY_QUICK);
    EXPECT_EQ(player->GetTicksPerFrame(), interval / 4);
    EXPECT_EQ(page_->PlayWindow()->ToolBar()->SpeedText()->text(), "Quick*1");
    Press(ID_PLAY_SLOW);  // 101 -> 100, normal again
    EXPECT_EQ(player->GetTicksPerFrame(), normal);
    Press(ID_PLAY_SLOW);  // 100 -> 0
    Press(ID_PLAY_SLOW);  // 0 -> 4, two times slower
    EXPECT_EQ(player->GetTicksPerFrame(), interval);
    EXPECT_EQ(page_->PlayWindow()->ToolBar()->SpeedText()->text(), "Slow*1");
    Press(ID_PLAY_QUICK);  // 4 -> 0
    EXPECT_EQ(player->GetTicksPerFrame(), normal);
    EXPECT_EQ(page_->PlayWindow()->ToolBar()->SpeedText()->text(), "Play normal");

    // A step pauses first; frames forward and back are shown one at a time.
    Press(ID_PLAY_STEPFORWARD);
    EXPECT_TRUE(player->IsPaused());
    EXPECT_TRUE(page_->PlayWindow()->ToolBar()->PausedLook());
    QTest::qWait(300);
    int shown = Video()->FramesShown();
    Press(ID_PLAY_STEPFORWARD);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->FramesShown() > shown; }, kDeadlineMs));
    shown = Video()->FramesShown();
    Press(ID_PLAY_STEPBACK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->FramesShown() > shown; }, kDeadlineMs));
    Press(ID_PLAY_PAUSE);
    EXPECT_FALSE(player->IsPaused());

    // Seek with the slider: a click near its right end.
    CColorSliderCtrl* slider = page_->PlayWindow()->Slider();
    ASSERT_TRUE(slider->isEnabled());
    ASSERT_GE(slider->maximum(), 5);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 5 / 7, slider->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->GetCurrTime() >= 4; }, kDeadlineMs))
        << player->GetCurrTime();

    // A snapshot lands in PLAY-IMAGE-MANUAL and that folder is queued for the shell.
    const fs::path shots = fs::path(root_) / "ZTX" / "PLAY-IMAGE-MANUAL";
    Press(ID_PLAY_SNAPSHOT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(shots) && !fs::is_empty(shots); }, kDeadlineMs));
    EXPECT_EQ(fs::directory_iterator(shots)->path().extension(), ".jpg");
    EXPECT_EQ(live::TakeOpenFolder().toStdString(), shots.string());

    if (const char* shot = std::getenv("ZTX_PLAYBACK_SHOT")) {
        QTest::qWait(300);
        page_->grab().save(QString::fromUtf8(shot));
    }

    // Seeking to the very end: the player finishes before its clock reaches the seek target,
    // and the end still counts, so the next file of the row follows.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, slider->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_->PlayWindow()->PlayingPath() == files[1].string(); },
                                kDeadlineMs));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return player->IsPlaying() && player->GetFrameCount() > 3; }, kDeadlineMs));
    EXPECT_EQ(list->PlayingRow(), 0);
    EXPECT_TRUE(list->PlayingFlag(0));

    // List mode: a double click on the first result plays it, the second follows on the page.
    QTabBar* tabs = page_->SearchSheet()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QTest::mouseClick(page_->AllFilesPage()->SearchButton(), Qt::LeftButton);
    CReportListCtrl* results = page_->Results();
    ASSERT_EQ(results->GetItemCount(), 2);
    const QPoint row0 = results->visualItemRect(results->topLevelItem(0)).center();
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, row0);
    QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, row0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_->PlayWindow()->PlayingPath() == files[0].string(); },
                                kDeadlineMs));
    Press(ID_PLAY_QUICK);
    Press(ID_PLAY_QUICK);
    Press(ID_PLAY_QUICK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_->PlayingRow() == 1; }, kDeadlineMs));
    EXPECT_EQ(page_->PlayWindow()->PlayingPath(), files[1].string());
    // The last row ends playback.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page_->PlayWindow()->IsPlaying(); }, kDeadlineMs));
    EXPECT_FALSE(page_->PlayWindow()->ToolBar()->m_bFileActive);
}

// A recording still being written, played from its bar, and the same bar once the engine has
// closed the file under its finished name; then the file is gone.
TEST_F(PlaybackEndToEnd, ABarOfARecordingBeingWrittenPlaysAndFollowsItsClosing) {
    const int id = AddCamera("Gate");
    CIpCameraManager* manager = CIpCameraManager::GetInstance();
    CIpCamera* cam = manager->AddIpCamera(id, "Gate", "127.0.0.1", false);
    ASSERT_NE(cam, nullptr);
    cam->SetSaveDir(root_);
    ASSERT_EQ(cam->OpenMainStreamVideo(server_->Url("/h264aac", true), true), 0);
    ASSERT_EQ(cam->StartSaveAvi(kRecordManual), 0);
    // The file is made at its first picture, after the wait for the sender's reports.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cam->GetAviRecordPath().empty(); }, kDeadlineMs));
    std::this_thread::sleep_for(4s);  // a few flushed seconds to play

    StartPage();
    ClickText(page_->FindCameraItem(id));
    QTest::mouseClick(page_->EachDayPage()->SearchButton(), Qt::LeftButton);
    CTimelineListCtrl* list = page_->Timeline();
    ASSERT_EQ(list->RowFiles(0).size(), 1u);
    const std::string writing = list->RowFiles(0)[0].path;
    ASSERT_TRUE(list->RowFiles(0)[0].unfinished);

    // While it is written it plays what it holds, and the time says why it does not move.
    ClickBar(0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->FramesShown() > 5; }, kDeadlineMs));
    CPlayWindowDlg* wnd = page_->PlayWindow();
    QTest::qWait(1500);  // a turn of the window's timer
    EXPECT_EQ(wnd->ToolBar()->TimeText()->text(), "Still recording");
    EXPECT_FALSE(wnd->ToolBar()->TimeText()->toolTip().isEmpty());
    EXPECT_FALSE(wnd->Slider()->isEnabled());
    {
        QTabBar* tabs = page_->SearchSheet()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QTest::mouseClick(page_->AllFilesPage()->SearchButton(), Qt::LeftButton);
        ASSERT_EQ(page_->Results()->GetItemCount(), 1);
        EXPECT_EQ(page_->Results()->GetItemText(0, 5).toStdString(), writing);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    }

    // The engine closes it: the same bar plays the finished file, with its time and length.
    cam->StopSaveAvi(kRecordManual);
    manager->DelAllCamera();
    CIpCameraManager::DeleteInstance();
    ASSERT_FALSE(fs::exists(writing));
    Video()->ResetFramesShown();
    ClickBar(0, 0);
    const std::string finished = wnd->PlayingPath();
    EXPECT_NE(finished, writing);
    EXPECT_TRUE(fs::exists(finished)) << finished;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->FramesShown() > 5; }, kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return wnd->ToolBar()->TimeText()->text().startsWith("00:00:0") && wnd->Slider()->maximum() > 0;
        },
        kDeadlineMs))
        << wnd->ToolBar()->TimeText()->text().toStdString();
    EXPECT_TRUE(wnd->Slider()->isEnabled());
    const RecordFileEntry& bar = list->RowFiles(0)[0];
    EXPECT_EQ(bar.path, finished);
    EXPECT_FALSE(bar.unfinished);
    EXPECT_GE(bar.duration, 3);

    // The result list, searched while the file was written, shows it as it is now and plays it.
    QTabBar* tabs = page_->SearchSheet()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    CReportListCtrl* results = page_->Results();
    ASSERT_EQ(results->GetItemCount(), 1);
    EXPECT_EQ(results->GetItemText(0, 5).toStdString(), finished);
    EXPECT_EQ(results->GetItemText(0, 4).toInt(), bar.duration);
    const QPoint row0 = results->visualItemRect(results->topLevelItem(0)).center();
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, row0);
    QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, row0);
    EXPECT_EQ(wnd->PlayingPath(), finished);

    // Gone (the clean-up took it): the bar says so and plays nothing.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    wnd->StopPlay();
    ASSERT_TRUE(fs::remove(finished));
    prompts_.clear();
    ClickBar(0, 0);
    ASSERT_EQ(prompts_.size(), 1);
    EXPECT_TRUE(prompts_[0].startsWith("The recording is no longer there:")) << prompts_[0].toStdString();
    EXPECT_FALSE(wnd->IsPlaying());
}

INSTANTIATE_TEST_SUITE_P(Codecs, PlaybackEndToEnd, ::testing::Values("/h264aac", "/h265aac"),
                         [](const auto& info) {
                             return std::string(info.param[1] == 'h' && info.param[4] == '5' ? "H265"
                                                                                             : "H264");
                         });
