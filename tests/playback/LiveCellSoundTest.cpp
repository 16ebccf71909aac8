// Playback sound on the real main window beside a Live cell whose sound is on, for a P2P device and
// an RTSP camera that cannot be reached and for one that can, on a private PulseAudio read through
// its sink's monitor: every play of the camera's recording is heard, also after the cell's sound
// was switched off and on again with its button; the live sound is off while the recording plays
// and is heard again on the Live page once the camera is back.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <string>

#include "PrivatePulse.h"
#include "SimProcess.h"
#include "Viewcore.h"
#include "live/EngineLink.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LivePageSetup.h"
#include "live/VideoWnd.h"
#include "live/audio/AudioMixer.h"
#include "live/audio/LiveSound.h"
#include "live/toolbar/LiveToolBar.h"
#include "p2p/OvP2PCamera.h"
#include "p2p/P2PSettings.h"
#include "playback/PlaybackSetup.h"
#include "playback/SearchPages.h"
#include "tests/fixtures/MainWindow.h"
#include "tests/fixtures/Wait.h"
#include "tests/playback/PlaybackSupport.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace fs = std::filesystem;

namespace {

constexpr double kTone = 440;  // the RTSP server's and the P2P simulator's sine
constexpr const char* kMac = "00E04C680007";
constexpr int kRecordFrames = 200;  // eight seconds: each play is heard long before its end

enum class Source { P2PGone, RtspGone, RtspThere };

class LiveCellSound : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override {
        pulse_ = std::make_unique<PrivatePulse>(1000);  // the microphone's tone is never heard here
        ASSERT_TRUE(pulse_->Started()) << pulse_->Log();
        EnsureApp("playback_sound_test");
        ztx::test::UseAdminLogin();
        g_bD3DOutput = 0;
        SetPromptHook([](const QString&, bool) { return 1; });
        RegisterLivePage();
        RegisterPlaybackPage();
        root_ = home_.Path() + "/rec";
        fs::create_directories(root_);
        DbSetParamString(kParamRecordDir, root_.c_str());
        live::SetRecordDrive(QString::fromStdString(root_));
        SetAudioMixer(&mixer_);
        pump_ = std::make_unique<CLiveSound>(mixer_);
        live::eng::SetPlayer(&player_);
    }
    void TearDown() override {
        frame_.reset();
        live::eng::SetPlayer(nullptr);
        pump_.reset();
        SetAudioMixer(nullptr);
        CIpCameraManager::DeleteInstance();
        if (GetParam() == Source::P2PGone) {
            DestroyGlobalP2pRes();
        }
        sim_.reset();
        server_.reset();
        CBrenvikView::SetLoginRunner({});
        SetPromptHook({});
        g_bLoggedIn = 0;
        pulse_.reset();
    }

    // The camera's row (its cell is the first) and a manual recording of it made by the engine.
    void AddCameraWithRecording() {
        if (GetParam() == Source::P2PGone) {
            sim_ = std::make_unique<SimProcess>(
                std::vector<std::string>{"--video", "h264", "--audio", "pcmu", "--seconds", "2", "--mac",
                                         kMac, "--user", "u", "--password", "p@ss"});
            ASSERT_TRUE(sim_->ok()) << sim_->output();
            p2pPort_ = sim_->port();
            p2pHttpPort_ = sim_->httpPort();
            ASSERT_EQ(0, P2PSetServerAddress("127.0.0.1", static_cast<unsigned short>(p2pPort_)));
            ASSERT_EQ(0, P2PSetUidServerHost(("127.0.0.1:" + std::to_string(p2pHttpPort_)).c_str()));
            id_ = ztx::test::AddTestCamera(
                {.name = "Door", .type = "3", .viewindex = 1, .ip = kMac, .credentials = true});
            CIpCameraManager* manager = CIpCameraManager::GetInstance();
            CIpCamera* cam = manager->AddIpCamera(id_, "Door", kMac, true);
            ASSERT_NE(cam, nullptr);
            cam->SetSaveDir(root_);
            ASSERT_EQ(0, cam->InitP2pCam(kMac, "u", "p@ss"));
            ASSERT_EQ(0, cam->OpenMainStreamVideo("", true));
            ASSERT_EQ(0, cam->StartSaveAvi(kRecordManual));
            std::string path;  // made at the file's first picture
            EXPECT_TRUE(ztx::fixtures::WaitFor([&] {
                path = cam->GetAviRecordPath();
                return ztx::fixtures::AviVideoFrames(path) >= kRecordFrames;
            }));
            cam->StopSaveAvi(kRecordManual);
            manager->DelAllCamera();
            CIpCameraManager::DeleteInstance();
            return;
        }
        ztx::fixtures::RtspServer::Options o;
        o.width = 320;
        o.height = 180;
        server_ = std::make_unique<ztx::fixtures::RtspServer>(o);
        ASSERT_TRUE(server_->Start());
        id_ = ztx::test::AddTestCamera({.name = "Porch", .viewindex = 1, .url = server_->Url("/h264pcmu")});
        ASSERT_EQ(
            ztx::test::RecordWithEngine(*server_, root_, id_, "Porch", "/h264pcmu", 1, kRecordFrames).size(),
            1u);
    }
    bool Reachable() const { return GetParam() == Source::RtspThere; }
    void TakeCameraAway() {
        if (GetParam() == Source::P2PGone) {
            sim_.reset();
        } else if (GetParam() == Source::RtspGone) {
            server_->Stop();
        }
    }
    // The same device again, on the same ports.
    void BringCameraBack() {
        if (GetParam() == Source::P2PGone) {
            sim_ = std::make_unique<SimProcess>(std::vector<std::string>{
                "--video", "h264", "--audio", "pcmu", "--seconds", "2", "--mac", kMac, "--user", "u",
                "--password", "p@ss", "--port", std::to_string(p2pPort_), "--http-port",
                std::to_string(p2pHttpPort_)});
            ASSERT_TRUE(sim_->ok()) << sim_->output();
        } else if (GetParam() == Source::RtspGone) {
            ASSERT_TRUE(server_->Start());
        }
    }

    void ShowMainWindow() {
        CIpCameraManager::GetInstance();
        frame_ = std::make_unique<CMainFrame>();
        frame_->resize(1280, 800);
        frame_->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return g_bLoggedIn.load() != 0; }, kDeadlineMs));
        live_ = dynamic_cast<CLiveDlg*>(frame_->GetView()->LivePage());
        play_ = dynamic_cast<CPlayDlg*>(frame_->GetView()->Page(1));
        ASSERT_NE(live_, nullptr);
        ASSERT_NE(play_, nullptr);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (cell_ = live_->CellFromCamera(id_)) != nullptr; }, kDeadlineMs));
        if (Reachable()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return cell_->VideoWnd()->FramesShown() > 5; }, kDeadlineMs));
        } else {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return cell_->VideoWnd()->State() == CVideoWnd::kStateDisconnect; }, kDeadlineMs));
        }
    }
    // The cell's sound button, on the Live page.
    void SwitchCellSound(bool on) {
        ztx::test::ClickPageTab(frame_.get(), 0);
        QToolButton* b = cell_->ToolBar()->Button(CLiveToolBar::kCmdAudio);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_EQ(cell_->ToolBar()->IsAudio(), on);
        ASSERT_EQ(cell_->IsMuted(), !on);
    }
    // On the Playback page: the camera ticked and its day searched.
    void FindRecording() {
        ztx::test::ClickPageTab(frame_.get(), 1);
        ztx::test::ClickText(play_, play_->FindCameraItem(id_));
        QTest::mouseClick(play_->EachDayPage()->SearchButton(), Qt::LeftButton);
        ASSERT_EQ(play_->Timeline()->RowFiles(0).size(), 1u);
    }
    // A click on the recording's bar: pictures, the tone on the sink, and no live sound meanwhile.
    void PlayAndHear(int play) {
        ztx::test::ClickPageTab(frame_.get(), 1);
        CVideoWnd* video = play_->PlayWindow()->Video();
        const int shown = video->FramesShown();
        ztx::test::ClickBar(play_, 0, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return video->FramesShown() > shown + 5; }, kDeadlineMs)) << play;
        std::vector<int16_t> rec;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ToneShare(rec = pulse_->Record(1000), kTone) > 0.2 || video->IsPlayFinished(); },
            kDeadlineMs));
        EXPECT_GT(ToneShare(rec, kTone), 0.2)
            << "play " << play << " silent, " << video->PlaySound().BytesWritten() << " bytes written";
        EXPECT_TRUE(video->PlaySound().IsRunning()) << play;
        EXPECT_FALSE(pump_->HasTalkDevice()) << "live sound beside play " << play;
    }

    std::unique_ptr<PrivatePulse> pulse_;
    TempProgramDir home_;
    std::string root_;
    CAudioMixer mixer_;
    std::unique_ptr<CLiveSound> pump_;
    CRecordPlayer player_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<ztx::fixtures::RtspServer> server_;
    int p2pPort_ = 0, p2pHttpPort_ = 0;
    int id_ = 0;
    std::unique_ptr<CMainFrame> frame_;
    CLiveDlg* live_ = nullptr;
    CPlayDlg* play_ = nullptr;
    CLiveCellDlg* cell_ = nullptr;
};

}  // namespace

TEST_P(LiveCellSound, EveryPlayIsHeardAndTheLiveSoundReturns) {
    ASSERT_NO_FATAL_FAILURE(AddCameraWithRecording());
    TakeCameraAway();
    ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
    ASSERT_NO_FATAL_FAILURE(SwitchCellSound(true));
    ASSERT_NO_FATAL_FAILURE(FindRecording());

    // Played again and again; the sound follows the window's device whatever the cell's says.
    for (int play = 0; play < 4; ++play) {
        ASSERT_NO_FATAL_FAILURE(PlayAndHear(play));
    }
    ASSERT_NO_FATAL_FAILURE(SwitchCellSound(false));
    ASSERT_NO_FATAL_FAILURE(PlayAndHear(4));
    ASSERT_NO_FATAL_FAILURE(SwitchCellSound(true));
    for (int play = 5; play < 8; ++play) {
        ASSERT_NO_FATAL_FAILURE(PlayAndHear(play));
    }

    // Back on Live, the camera (back again) is heard through the live pump.
    ASSERT_NO_FATAL_FAILURE(BringCameraBack());
    ztx::test::ClickPageTab(frame_.get(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell_->VideoWnd()->FramesShown() > 5; }, 2 * kDeadlineMs))
        << "camera not back";
    EXPECT_TRUE(cell_->ToolBar()->IsAudio());
    // The cell takes its mixer slot with its first sound block, which may come after its pictures.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return mixer_.SourceCount() == 1 && pump_->HasTalkDevice(); }, kDeadlineMs))
        << "sources " << mixer_.SourceCount() << ", device " << pump_->HasTalkDevice();
    std::vector<int16_t> rec;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ToneShare(rec = pulse_->Record(1000), kTone) > 0.2; }, kDeadlineMs))
        << "live sound not back: " << ToneShare(rec, kTone);
}

INSTANTIATE_TEST_SUITE_P(Cameras, LiveCellSound,
                         ::testing::Values(Source::P2PGone, Source::RtspGone, Source::RtspThere),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             switch (info.param) {
                                 case Source::P2PGone:
                                     return std::string("P2PDeviceGone");
                                 case Source::RtspGone:
                                     return std::string("RtspCameraGone");
                                 case Source::RtspThere:
                                     return std::string("RtspCameraThere");
                             }
                             return std::string();
                         });
