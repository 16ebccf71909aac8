// The live toolbar driven by real clicks on a cell that shows a camera of the loopback RTSP
// server: record writes an AVI that ffprobe reads and ffmpeg decodes in full, snapshot a JPEG;
// sound adds and removes the cell's mixer source (heard on a private PulseAudio); the stream
// button switches main and sub; zoom gates the wheel zoom; talk calls the camera (sipp) and
// selecting another camera's cell ends the call; RTSP cameras are refused, and so is a call
// without a microphone.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDate>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "PrivatePulse.h"
#include "SippPeer.h"
#include "Viewcore.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/messages/Messages.h"
#include "fixtures/Ports.h"
#include "fixtures/Process.h"
#include "fixtures/RtspServer.h"
#include "live/EngineLink.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/VideoGeometry.h"
#include "live/VideoWnd.h"
#include "live/audio/AudioMixer.h"
#include "live/audio/LiveSound.h"
#include "live/toolbar/LiveToolBar.h"
#include "sip/OvSipClientManager.h"
#include "tests/fixtures/LiveSession.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace fs = std::filesystem;
using ztx::fixtures::RunProgram;

namespace {

// type "2" (the maker's camera) takes talk-back; type "1" (RTSP server) does not.
int AddCamera(const std::string& url, const char* name, const char* type, const std::string& subUrl = "") {
    return ztx::test::AddTestCamera({.name = name,
                                     .type = type,
                                     .streammode = subUrl.empty() ? "0" : "2",
                                     .url = url,
                                     .liveUrl = subUrl,
                                     .webPorts = true,
                                     .onvifPort = std::to_string(ztx::fixtures::FreeTcpPort())});
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class LiveToolBarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApp("live_toolbar_test"); }
    void SetUp() override {
        ztx::test::BeginLiveState();
        g_bFullScreen = 0;
        live::g_dLiveZoom = 1.0;
        live::g_bMuteAll = false;
        ztx::fixtures::RtspServer::Options options;
        options.width = 320;
        options.height = 180;
        server_ = std::make_unique<ztx::fixtures::RtspServer>(options);
        ASSERT_TRUE(server_->Start());
    }
    void TearDown() override {
        page_.reset();
        CIpCameraManager::DeleteInstance();
        server_.reset();
        SetPromptHook({});
        g_bLoggedIn = 0;
    }
    void StartPage() {
        ASSERT_NO_FATAL_FAILURE(ztx::test::ShowLivePage(page_, 5));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page_->PassCount() >= 1; }, kDeadlineMs));
    }
    // Drops the camera on cell index and waits for its pictures.
    CLiveCellDlg* Show(int id, int index) {
        CLiveCellDlg* cell = page_->CellFromIndex(index);
        const QPoint drop = cell->mapToGlobal(cell->rect().center());
        UwmEvent dropEvent(UWM_TREE_DROP, reinterpret_cast<WPARAM_T>(page_->FindCameraItem(id)),
                           reinterpret_cast<LPARAM_T>(&drop));
        QCoreApplication::sendEvent(page_.get(), &dropEvent);
        EXPECT_EQ(cell->CameraId(), id);
        EXPECT_TRUE(FramesFlow(cell));
        return cell;
    }
    static bool FramesFlow(CLiveCellDlg* cell, int n = 10) {
        const int from = cell->VideoWnd()->FramesShown();
        return QTest::qWaitFor([&] { return cell->VideoWnd()->FramesShown() > from + n; }, kDeadlineMs);
    }
    static void Click(CLiveCellDlg* cell, int command) {
        QToolButton* b = cell->ToolBar()->Button(command);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isVisible());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // A wheel turn over the cell's picture. Qt hands an unhandled wheel up to the page; an event
    // sent by hand does not travel, so it goes to the page at that point.
    void Wheel(CLiveCellDlg* cell, int delta) {
        CVideoWnd* wnd = cell->VideoWnd();
        const QPoint global = wnd->mapToGlobal(wnd->rect().center());
        QWheelEvent e(page_->mapFromGlobal(global), global, QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page_.get(), &e);
    }

    TempProgramDir home_;
    std::unique_ptr<ztx::fixtures::RtspServer> server_;
    std::unique_ptr<CLiveDlg> page_;
};

}  // namespace

TEST_F(LiveToolBarTest, RecordWritesAnAviThatDecodesAndSnapshotWritesAJpeg) {
    const int id = AddCamera(server_->Url("/h264pcmu"), "Door", "1");
    StartPage();
    CLiveCellDlg* cell = Show(id, 0);
    const std::string root = home_.Path() + "/rec";
    fs::create_directories(root);
    live::SetRecordDrive(QString::fromStdString(root));

    Click(cell, CLiveToolBar::kCmdSnapshot);
    Click(cell, CLiveToolBar::kCmdRecord);
    ASSERT_TRUE(cell->ToolBar()->IsRecording());
    EXPECT_TRUE(cell->IsRecording());
    EXPECT_EQ(cell->ToolBar()->StripId(), 287);
    ASSERT_TRUE(FramesFlow(cell, 60));  // a little over two seconds of pictures
    Click(cell, CLiveToolBar::kCmdRecord);
    EXPECT_FALSE(cell->ToolBar()->IsRecording());
    EXPECT_FALSE(cell->IsRecording());

    const fs::path cameraDir = fs::path(root) / "ZTX" / ("Door+" + std::to_string(id));
    const fs::path dayDir =
        cameraDir / "OV_Record" / QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    fs::path avi;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!fs::exists(dayDir)) {
                return false;
            }
            for (const auto& f : fs::directory_iterator(dayDir)) {
                avi = f.path();
            }
            return !avi.empty() && avi.extension() == ".avi";
        },
        kDeadlineMs))
        << dayDir;
    const std::string log = home_.Path() + "/probe.txt";
    ASSERT_EQ(
        RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,nb_read_frames", "-of", "csv=p=0", avi.string()},
                   log),
        0);
    const std::string probe = ReadAll(log);
    EXPECT_EQ(probe.rfind("h264,", 0), 0u) << probe;
    EXPECT_GE(std::atoi(probe.c_str() + 5), 25) << probe;
    EXPECT_EQ(RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", avi.string(), "-f", "null", "-"}, log),
              0);
    EXPECT_EQ(ReadAll(log), "");

    const fs::path snapDir = cameraDir / "IMAGE-MANUAL";
    fs::path jpeg;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!fs::exists(snapDir)) {
                return false;
            }
            for (const auto& f : fs::recursive_directory_iterator(snapDir)) {
                if (f.is_regular_file()) {
                    jpeg = f.path();
                }
            }
            return !jpeg.empty();
        },
        kDeadlineMs))
        << snapDir;
    const std::string bytes = ReadAll(jpeg);
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    const QImage shot(QString::fromStdString(jpeg.string()), "JPEG");
    EXPECT_EQ(shot.size(), QSize(320, 180));
}

TEST_F(LiveToolBarTest, SoundButtonAddsAndRemovesTheCellsMixerSource) {
    PrivatePulse pulse(440);
    ASSERT_TRUE(pulse.Started()) << pulse.Log();
    CAudioMixer mixer;
    CLiveSound sound(mixer);
    const int id = AddCamera(server_->Url("/h264pcmu"), "Porch", "1");
    StartPage();
    CLiveCellDlg* cell = Show(id, 0);
    ASSERT_FALSE(cell->ToolBar()->IsAudio());
    CameraRecord row{};
    // The stored flag counts too: a click with the flag set switches off, whatever the icon says.
    ASSERT_EQ(DbSetCameraAudio(id, 1), 0);
    Click(cell, CLiveToolBar::kCmdAudio);
    EXPECT_FALSE(cell->ToolBar()->IsAudio());
    ASSERT_EQ(DbGetCameraById(id, &row), 0);
    EXPECT_EQ(row.audio, 0);

    Click(cell, CLiveToolBar::kCmdAudio);
    EXPECT_TRUE(cell->ToolBar()->IsAudio());
    EXPECT_FALSE(cell->IsMuted());
    std::vector<int16_t> rec;
    ASSERT_TRUE(QTest::qWaitFor([&] { return mixer.SourceCount() == 1; }, kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ToneShare(rec = pulse.Record(4000), 440) > 0.2; }, kDeadlineMs))
        << ToneShare(rec, 440);
    ASSERT_EQ(DbGetCameraById(id, &row), 0);
    EXPECT_EQ(row.audio, 1);

    Click(cell, CLiveToolBar::kCmdAudio);
    EXPECT_FALSE(cell->ToolBar()->IsAudio());
    EXPECT_TRUE(cell->IsMuted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return mixer.SourceCount() == 0; }, kDeadlineMs));
    ASSERT_EQ(DbGetCameraById(id, &row), 0);
    EXPECT_EQ(row.audio, 0);
}

// Each click takes the next choice; the window decodes what the choice names (1 main, 2 sub) and
// pictures keep coming.
TEST_F(LiveToolBarTest, StreamButtonSwitchesBetweenMainAndSub) {
    const int id = AddCamera(server_->Url("/h264pcmu"), "Yard", "1", server_->Url("/h264"));
    StartPage();
    CLiveCellDlg* cell = Show(id, 0);
    CIpCamera* cam = live::eng::GetIpCamera(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return live::eng::IsSubVideoOpenSuc(cam); }, kDeadlineMs));
    ASSERT_LT(cell->VideoWnd()->width(), 480);  // automatic picks the sub stream at this size
    struct Step {
        int mode, stream;
    };
    for (const Step& s : {Step{0, 1}, Step{1, 2}, Step{2, 2}, Step{0, 1}}) {
        Click(cell, CLiveToolBar::kCmdStream);
        EXPECT_EQ(cell->StreamMode(), s.mode);
        EXPECT_EQ(cell->VideoWnd()->CurrentStream(), s.stream) << s.mode;
        EXPECT_TRUE(FramesFlow(cell, 5)) << s.mode;
    }
    CameraRecord row{};
    ASSERT_EQ(DbGetCameraById(id, &row), 0);
    EXPECT_STREQ(row.streammode, "2");  // the stored choice stays
}

TEST_F(LiveToolBarTest, ZoomButtonGatesTheWheelZoom) {
    const int id = AddCamera(server_->Url("/h264"), "Gate", "1");
    StartPage();
    CLiveCellDlg* cell = Show(id, 0);
    QTest::mouseClick(cell->VideoWnd(), Qt::LeftButton);  // selects the cell
    Wheel(cell, 120);
    EXPECT_EQ(live::g_dLiveZoom.load(), 1.0);

    Click(cell, CLiveToolBar::kCmdZoom);
    EXPECT_TRUE(cell->ToolBar()->IsZoom());
    EXPECT_EQ(cell->ToolBar()->StripId(), 432);
    Wheel(cell, 120);
    Wheel(cell, 120);
    EXPECT_NEAR(live::g_dLiveZoom.load(), 1.44, 1e-9);

    Click(cell, CLiveToolBar::kCmdZoom);
    EXPECT_EQ(live::g_dLiveZoom.load(), 1.0);
    Wheel(cell, 120);
    EXPECT_EQ(live::g_dLiveZoom.load(), 1.0);

    // A new camera in the cell starts with zoom off; the next click switches it on.
    Click(cell, CLiveToolBar::kCmdZoom);
    cell->ResetRecordState();
    EXPECT_FALSE(cell->ToolBar()->IsZoom());
    Click(cell, CLiveToolBar::kCmdZoom);
    EXPECT_TRUE(cell->ToolBar()->IsZoom());
}

// Wheel zoom over a small cell (its pictures are scaled on the decoder's thread, which reads the
// zoom the wheel sets): each turn at another point while pictures keep arriving. Run under
// ThreadSanitizer this shows that the window's zoom state changes under the window lock only.
TEST_F(LiveToolBarTest, WheelZoomOnASmallCellWhilePicturesArrive) {
    const int id = AddCamera(server_->Url("/h264"), "Lane", "1");
    StartPage();
    page_->SetLayout(16, 0);
    page_->RebuildGrid();
    CLiveCellDlg* cell = Show(id, 0);
    CVideoWnd* wnd = cell->VideoWnd();
    ASSERT_LT(wnd->width() * wnd->height(), 320 * 180);
    QTest::mouseClick(wnd, Qt::LeftButton);
    Click(cell, CLiveToolBar::kCmdZoom);
    ASSERT_TRUE(cell->ToolBar()->IsZoom());
    // Turns in quick succession, as a fast wheel gives them, while frames go on arriving.
    const int from = wnd->FramesShown();
    for (int i = 0; wnd->FramesShown() < from + 25; ++i) {
        const QPoint at(wnd->width() / 4 + (i * 7) % (wnd->width() / 2),
                        wnd->height() / 4 + (i * 5) % (wnd->height() / 2));
        const QPoint global = wnd->mapToGlobal(at);
        QWheelEvent e(page_->mapFromGlobal(global), global, QPoint(), QPoint(0, i % 8 < 5 ? 120 : -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page_.get(), &e);
        if (i % 200 == 199) {
            QCoreApplication::processEvents();
        }
    }
    EXPECT_GT(live::g_dLiveZoom.load(), 1.0);
    EXPECT_TRUE(FramesFlow(cell));
}

// The wheel turned over a bar beside the picture cannot zoom around that point: the frames then
// show the zoom around the wheel point scaled to the window, not the picture from before.
TEST_F(LiveToolBarTest, WheelOverABarZoomsAroundTheWheelPoint) {
    const int id = AddCamera(server_->Url("/h264"), "Drive", "1");
    StartPage();
    CLiveCellDlg* cell = Show(id, 0);
    CVideoWnd* wnd = cell->VideoWnd();
    wnd->m_nAspectMode = 4;  // 9:16 in a wide cell: bars left and right
    ASSERT_TRUE(FramesFlow(cell));
    ASSERT_GT(wnd->PictureRect().left(), 10);
    QTest::mouseClick(wnd, Qt::LeftButton);
    Click(cell, CLiveToolBar::kCmdZoom);
    const QPoint global = wnd->mapToGlobal(QPoint(3, wnd->height() / 3));
    for (int turn = 0; turn < 3; ++turn) {
        QWheelEvent e(page_->mapFromGlobal(global), global, QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page_.get(), &e);
    }
    const double z = live::g_dLiveZoom.load();
    ASSERT_GT(z, 1.7);
    ASSERT_TRUE(FramesFlow(cell));
    const QRect expected =
        live::WheelZoomCrop(z, cell->mapFromGlobal(global), wnd->width(), wnd->height(), 320, 180);
    EXPECT_EQ(expected.size(), QSize(int(320 / z), int(180 / z)));
    EXPECT_EQ(wnd->LiveCrop(), expected);
}

TEST_F(LiveToolBarTest, StopDisplayDisplayAndFullScreen) {
    const int id = AddCamera(server_->Url("/h264"), "Hall", "1");
    StartPage();
    CLiveCellDlg* cell = Show(id, 0);
    Click(cell, CLiveToolBar::kCmdStopDisplay);
    EXPECT_TRUE(cell->IsStopped());
    Click(cell, CLiveToolBar::kCmdDisplay);
    EXPECT_FALSE(cell->IsStopped());
    EXPECT_TRUE(FramesFlow(cell));

    Click(cell, CLiveToolBar::kCmdFullScreen);
    EXPECT_TRUE(g_bFullScreen);
    Click(cell, CLiveToolBar::kCmdFullScreen);
    EXPECT_FALSE(g_bFullScreen);
}

TEST_F(LiveToolBarTest, TalkCallsTheCameraAndEndsWhenAnotherCameraIsSelected) {
    if (!SippPeer::Available()) {
        GTEST_SKIP() << "sipp is not installed";
    }
    PrivatePulse pulse(440);  // with a microphone
    ASSERT_TRUE(pulse.Started()) << pulse.Log();
    int mediaPort = 0;
    const int media = ztx::fixtures::BindLoopback(SOCK_DGRAM, 0, &mediaPort);
    ASSERT_GE(media, 0);
    SippPeer sipp("uas_answer.xml", mediaPort);
    ASSERT_TRUE(sipp.Started());
    COvSipClient* client =
        COvSipClientManager::GetInstance()->AddClient(7, 0, "127.0.0.1", "", nullptr, nullptr, 5060);
    ASSERT_NE(client, nullptr);
    client->InitClient(0);
    g_nSipClientId = 7;
    CLiveToolBar::SetTalkPort(sipp.Port());
    std::vector<QString> prompts;
    SetPromptHook([&](const QString& text, bool) {
        prompts.push_back(text);
        return 1;
    });

    const int maker = AddCamera(server_->Url("/h264"), "Intercom", "2");
    const int rtsp = AddCamera(server_->Url("/h264"), "Shed", "1");
    StartPage();
    CLiveCellDlg* talker = Show(maker, 0);
    CLiveCellDlg* other = Show(rtsp, 1);

    Click(other, CLiveToolBar::kCmdTalk);
    EXPECT_EQ(prompts, std::vector<QString>{"RTSP devices can't support Sip Talk!"});
    EXPECT_FALSE(other->ToolBar()->IsTalking());
    EXPECT_EQ(client->GetCallState(), COvSipClient::kIdle);

    Click(talker, CLiveToolBar::kCmdTalk);
    EXPECT_TRUE(talker->ToolBar()->IsTalking());
    EXPECT_EQ(talker->ToolBar()->StripId(), 476);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client->GetCallState() == COvSipClient::kEstablished; }, kDeadlineMs))
        << sipp.Log();

    QTest::mouseClick(other->VideoWnd(), Qt::LeftButton);
    EXPECT_EQ(page_->SelectedCell(), other);
    EXPECT_FALSE(talker->ToolBar()->IsTalking());
    EXPECT_EQ(sipp.Wait(10000), 0) << sipp.Log();  // the peer saw the call end with BYE
    EXPECT_EQ(prompts.size(), 1u);

    CLiveToolBar::SetTalkPort(5060);
    g_nSipClientId = 0;
    COvSipClientManager::DeleteInstance();
    close(media);
}

// Without a microphone (the sound server offers only its sink's monitor) talk-back says so and
// places no call: nothing would be sent while the button showed talking.
TEST_F(LiveToolBarTest, TalkWithoutAMicrophoneSaysSoAndPlacesNoCall) {
    PrivatePulse pulse(440, false);
    ASSERT_TRUE(pulse.Started()) << pulse.Log();
    int sipPort = 0;
    const int camera = ztx::fixtures::BindLoopback(SOCK_DGRAM, 0, &sipPort);
    ASSERT_GE(camera, 0);
    COvSipClient* client =
        COvSipClientManager::GetInstance()->AddClient(7, 0, "127.0.0.1", "", nullptr, nullptr, 5060);
    ASSERT_NE(client, nullptr);
    client->InitClient(0);
    g_nSipClientId = 7;
    CLiveToolBar::SetTalkPort(sipPort);
    std::vector<QString> prompts;
    SetPromptHook([&](const QString& text, bool) {
        prompts.push_back(text);
        return 1;
    });

    const int maker = AddCamera(server_->Url("/h264"), "Intercom", "2");
    StartPage();
    CLiveCellDlg* talker = Show(maker, 0);
    Click(talker, CLiveToolBar::kCmdTalk);
    EXPECT_EQ(prompts,
              std::vector<QString>{"No sound input device was found: talk-back needs a microphone."});
    EXPECT_FALSE(talker->ToolBar()->IsTalking());
    EXPECT_NE(talker->ToolBar()->StripId(), 476);
    EXPECT_EQ(client->GetCallState(), COvSipClient::kIdle);
    pollfd p{camera, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 500), 0);  // no INVITE reached the camera

    CLiveToolBar::SetTalkPort(5060);
    g_nSipClientId = 0;
    COvSipClientManager::DeleteInstance();
    close(camera);
}
