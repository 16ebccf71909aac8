// Playback sound on a private PulseAudio: a recording with AAC sound made by the engine plays its
// tone into the default sink (read back from the monitor) through the playback window's own
// device, while the live pump gives its device up; the toolbar's sound button silences it and
// brings it back, and a pause hands the device back to the pump. A P2P recording's G.711 sound is
// heard to its end.
#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "PrivatePulse.h"
#include "SimProcess.h"
#include "live/EngineLink.h"
#include "live/VideoWnd.h"
#include "live/audio/AudioMixer.h"
#include "live/audio/LiveSound.h"
#include "p2p/OvP2PCamera.h"
#include "p2p/P2PSettings.h"
#include "playback/SearchPages.h"
#include "playback/TimelineListCtrl.h"
#include "tests/fixtures/Wait.h"
#include "tests/playback/PlaybackSupport.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace fs = std::filesystem;

namespace {

constexpr double kTone = 440;  // the server's sine

double Level(const std::vector<int16_t>& s) {
    long long e = 0;
    for (int16_t v : s) {
        e += std::abs(v);
    }
    return s.empty() ? 0 : static_cast<double>(e) / static_cast<double>(s.size());
}

class PlaybackSound : public ::testing::Test, protected ztx::test::PlayPageDriver {
protected:
    void SetUp() override {
        pulse_ = std::make_unique<PrivatePulse>(1000);  // the microphone's tone is never heard here
        ASSERT_TRUE(pulse_->Started()) << pulse_->Log();
        EnsureApp("playback_sound_test");
        ztx::fixtures::RtspServer::Options o;
        o.width = 320;
        o.height = 180;
        server_ = std::make_unique<ztx::fixtures::RtspServer>(o);
        ASSERT_TRUE(server_->Start());
        player_ = std::make_unique<CRecordPlayer>();
        live::eng::SetPlayer(player_.get());
        root_ = home_.Path() + "/rec";
        fs::create_directories(root_);
        UseRoot(root_);
        g_bPlaybackAudio = 0;
        g_bPlaybackRunning = 0;
    }
    void TearDown() override {
        EndPage();
        live::eng::SetPlayer(nullptr);
        player_.reset();
        server_.reset();
        g_bPlaybackAudio = 0;
        g_bPlaybackRunning = 0;
        pulse_.reset();
    }

    std::unique_ptr<PrivatePulse> pulse_;
    std::unique_ptr<ztx::fixtures::RtspServer> server_;
    TempProgramDir home_;
    std::unique_ptr<CRecordPlayer> player_;
    std::string root_;
};

}  // namespace

TEST_F(PlaybackSound, TheSoundButtonSilencesTheRecordingAndBringsItBack) {
    const int id = ztx::test::AddPlaybackCamera("Porch");
    const std::vector<fs::path> files =
        ztx::test::RecordWithEngine(*server_, root_, id, "Porch", "/h264aac", 1, 500);
    ASSERT_EQ(files.size(), 1u);

    CAudioMixer mixer;
    CLiveSound pump(mixer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pump.HasTalkDevice(); }, kDeadlineMs));

    StartPage();
    ClickText(page_->FindCameraItem(id));
    QTest::mouseClick(page_->EachDayPage()->SearchButton(), Qt::LeftButton);
    CTimelineListCtrl* list = page_->Timeline();
    ASSERT_EQ(list->RowFiles(0).size(), 1u);
    ClickBar(0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->FramesShown() > 5; }, kDeadlineMs));

    // Heard through the window's own device; the pump has let go of the shared one.
    std::vector<int16_t> rec;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ToneShare(rec = pulse_->Record(2000), kTone) > 0.2; }, kDeadlineMs))
        << ToneShare(rec, kTone) << " " << rec.size() << " written " << Video()->PlaySound().BytesWritten();
    EXPECT_TRUE(Video()->PlaySound().IsRunning());
    EXPECT_FALSE(pump.HasTalkDevice());

    // Sound off: silence while the picture goes on.
    Press(ID_PLAY_SOUND);
    EXPECT_FALSE(page_->PlayWindow()->ToolBar()->SoundLook());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Level(rec = pulse_->Record(2000)) < 20; }, kDeadlineMs))
        << Level(rec);
    const int frames = Video()->FramesShown();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Video()->FramesShown() > frames + 5; }, kDeadlineMs));
    EXPECT_LT(ToneShare(rec, kTone), 0.01);

    // Sound on again.
    Press(ID_PLAY_SOUND);
    EXPECT_TRUE(page_->PlayWindow()->ToolBar()->SoundLook());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ToneShare(rec = pulse_->Record(2000), kTone) > 0.2; }, kDeadlineMs))
        << ToneShare(rec, kTone);

    // A pause gives the shared device back to the pump.
    Press(ID_PLAY_PAUSE);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pump.HasTalkDevice(); }, kDeadlineMs));
}

// A manual recording of the P2P device (H.264 and G.711 mu-law, the server's tone), played from
// its start: the tone is still heard once three fifths of its pictures have been shown.
TEST_F(PlaybackSound, AP2PRecordingIsHeardToItsEnd) {
    SimProcess sim({"--video", "h264", "--audio", "pcmu", "--seconds", "2", "--mac", "00E04C680001"});
    ASSERT_TRUE(sim.ok()) << sim.output();
    ASSERT_EQ(0, P2PSetServerAddress("127.0.0.1", static_cast<unsigned short>(sim.port())));
    ASSERT_EQ(0, P2PSetUidServerHost(("127.0.0.1:" + std::to_string(sim.httpPort())).c_str()));
    const int id = ztx::test::AddPlaybackCamera("Door");
    constexpr int kFrames = 375;
    {
        CIpCameraManager* manager = CIpCameraManager::GetInstance();
        CIpCamera* cam = manager->AddIpCamera(id, "Door", "00E04C680001", true);
        ASSERT_NE(cam, nullptr);
        cam->SetSaveDir(root_);
        ASSERT_EQ(0, cam->InitP2pCam("00E04C680001", "admin", "123456"));
        ASSERT_EQ(0, cam->OpenMainStreamVideo("", true));
        ASSERT_EQ(0, cam->StartSaveAvi(kRecordManual));
        std::string path;  // made at the file's first picture
        EXPECT_TRUE(ztx::fixtures::WaitFor([&] {
            path = cam->GetAviRecordPath();
            return ztx::fixtures::AviVideoFrames(path) >= kFrames;
        }));
        cam->StopSaveAvi(kRecordManual);
        manager->DelAllCamera();
        CIpCameraManager::DeleteInstance();
    }

    StartPage();
    ClickText(page_->FindCameraItem(id));
    QTest::mouseClick(page_->EachDayPage()->SearchButton(), Qt::LeftButton);
    ASSERT_EQ(page_->Timeline()->RowFiles(0).size(), 1u);
    ClickBar(0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->FramesShown() > 25; }, kDeadlineMs));
    std::vector<int16_t> rec;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ToneShare(rec = pulse_->Record(1000), kTone) > 0.2; }, kDeadlineMs))
        << ToneShare(rec, kTone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->FramesShown() > kFrames * 3 / 5; }, kDeadlineMs));
    // Heard again before the file ends (the sink's recording may be slow to start).
    QTest::qWaitFor(
        [&] { return ToneShare(rec = pulse_->Record(1000), kTone) > 0.2 || Video()->IsPlayFinished(); },
        kDeadlineMs);
    EXPECT_GT(ToneShare(rec, kTone), 0.2)
        << "silent from frame " << Video()->FramesShown() << " of " << kFrames;
    DestroyGlobalP2pRes();
}
