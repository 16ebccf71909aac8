// Live sound end to end on a private PulseAudio: windows' audio goes through the mixer and the
// 40 ms pump to the default sink (read back from its monitor); muting silences a window. Talk-back:
// during an established call the sine source arrives as PCMU RTP at 50 packets a second, and the
// microphone is open only during the call.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <cmath>
#include <thread>

#include "PrivatePulse.h"
#include "SippPeer.h"
#include "Viewcore.h"
#include "fixtures/OpenDeadline.h"
#include "fixtures/Ports.h"
#include "fixtures/Process.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"
#include "live/EngineLink.h"
#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"
#include "live/audio/AudioMixer.h"
#include "live/audio/DirectSoundAudio.h"
#include "live/audio/LiveSound.h"
#include "live/audio/MuLaw.h"
#include "sip/OvSipClientManager.h"
#include "tests/support/TestApp.h"

using namespace std::chrono;
using ztx::fixtures::WaitFor;

namespace {

// An engine decoder thread delivering a tone to a window: 320 samples every 40 ms.
class ToneFeeder {
public:
    ToneFeeder(CVideoWnd* wnd, double hz)
        : m_thread([this, wnd, hz] {
              auto next = steady_clock::now();
              long long n = 0;
              while (m_run) {
                  unsigned short block[320];
                  for (auto& s : block) {
                      s = static_cast<unsigned short>(
                          static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * n++ / 8000)));
                  }
                  CVideoWnd::AudioCallback(nullptr, wnd, block, 320);
                  next += milliseconds(40);
                  std::this_thread::sleep_until(next);
              }
          }) {}
    ~ToneFeeder() {
        m_run = false;
        m_thread.join();
    }

private:
    std::atomic<bool> m_run{true};
    std::thread m_thread;
};

class LiveSound : public ::testing::Test {
protected:
    void SetUp() override {
        pulse_ = std::make_unique<PrivatePulse>(440);
        ASSERT_TRUE(pulse_->Started()) << pulse_->Log();
        EnsureApp("live_sound_test");
        g_bPlaybackAudio = 0;
        g_bPlaybackRunning = 0;
        g_bD3DOutput = 0;
    }
    void TearDown() override { pulse_.reset(); }

    std::unique_ptr<PrivatePulse> pulse_;
};

bool Has(const std::vector<int16_t>& s, double hz) {
    return s.size() >= 2000 && ToneShare(s, hz) > 0.2;
}

}  // namespace

TEST_F(LiveSound, TwoWindowsMixIntoTheSinkAndMutingOneSilencesIt) {
    CAudioMixer mixer;
    CLiveSound sound(mixer);
    CVideoWnd door, yard;
    door.SetLiveAudio(true);
    yard.SetLiveAudio(true);
    {
        ToneFeeder a(&door, 1000), b(&yard, 1800);
        std::vector<int16_t> rec;
        ASSERT_TRUE(WaitFor([&] { return Has(rec = pulse_->Record(4000), 1000) && Has(rec, 1800); }))
            << ToneShare(rec, 1000) << " " << ToneShare(rec, 1800) << " " << rec.size();
        EXPECT_TRUE(sound.HasTalkDevice());
        EXPECT_FALSE(sound.IsCaptureOpen());  // playing opens no microphone
        EXPECT_EQ(2, mixer.SourceCount());

        yard.SetLiveAudio(false);
        ASSERT_TRUE(WaitFor([&] {
            return Has(rec = pulse_->Record(4000), 1000) && ToneShare(rec, 1800) < 0.01;
        })) << ToneShare(rec, 1800);
        door.SetLiveAudio(false);
        ASSERT_TRUE(WaitFor([&] {
            rec = pulse_->Record(4000);
            long long e = 0;
            for (int16_t s : rec) {
                e += std::abs(s);
            }
            return rec.size() == 4000 && e / 4000 < 20;
        }));
        EXPECT_EQ(0, mixer.SourceCount());  // muted windows give up their slots
    }
    // A window that stops its display or goes away leaves no source behind.
    {
        CVideoWnd gone;
        gone.SetLiveAudio(true);
        {
            ToneFeeder f(&gone, 600);
            ASSERT_TRUE(WaitFor([&] { return mixer.SourceCount() == 1; }));
        }
    }
    EXPECT_EQ(0, mixer.SourceCount());
}

TEST_F(LiveSound, RecordingWithSoundTakesTheDeviceAwayAndGivesItBack) {
    CAudioMixer mixer;
    CLiveSound sound(mixer);
    ASSERT_TRUE(WaitFor([&] { return sound.HasTalkDevice(); }));
    g_bPlaybackAudio = 1;
    EXPECT_TRUE(WaitFor([&] { return !sound.HasTalkDevice(); }));
    g_bPlaybackAudio = 0;
    EXPECT_TRUE(WaitFor([&] { return sound.HasTalkDevice(); }));
}

TEST_F(LiveSound, TalkBackSendsTheMicrophoneAsPcmuOnlyDuringTheCall) {
    if (!SippPeer::Available()) {
        GTEST_SKIP() << "sipp is not installed";
    }
    int mediaPort = 0;
    const int media = ztx::fixtures::BindLoopback(SOCK_DGRAM, 0, &mediaPort);
    ASSERT_GE(media, 0);
    SippPeer sipp("uas_answer.xml", mediaPort);
    ASSERT_TRUE(sipp.Started());

    CAudioMixer mixer;
    CLiveSound sound(mixer);
    ASSERT_TRUE(WaitFor([&] { return sound.HasTalkDevice(); }));
    COvSipClient* client =
        COvSipClientManager::GetInstance()->AddClient(1, 0, "127.0.0.1", "", nullptr, nullptr, 5060);
    ASSERT_NE(nullptr, client);
    client->InitClient(0);
    EXPECT_FALSE(sound.IsCaptureOpen());

    ASSERT_EQ(0, client->MakeACall("508", "127.0.0.1", sipp.Port()));
    ASSERT_TRUE(WaitFor([&] { return client->GetCallState() == COvSipClient::kEstablished; })) << sipp.Log();
    ASSERT_TRUE(WaitFor([&] { return sound.IsCaptureOpen(); }));

    auto take = [&](int timeoutMs) -> std::string {
        pollfd p{media, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) {
            return {};
        }
        char buf[2048];
        const ssize_t n = ::recv(media, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    };
    // Skip the start-up, then take a hundred packets (two seconds of sound): 20 ms of PCMU each,
    // numbered one after another and stamped 160 samples apart; a gap in the sound (the microphone
    // late on a loaded machine) moves the stamp on by whole packets and marks the next one.
    ASSERT_TRUE(WaitFor([&] { return !take(50).empty(); }));
    for (int i = 0; i < 10; ++i) {
        take(100);
    }
    std::vector<int16_t> heard;
    std::vector<std::string> packets;
    WaitFor([&] {
        for (std::string p; packets.size() < 100 && !(p = take(0)).empty();) {
            if (p.size() == 172 && (p[1] & 0x7F) == 0) {
                packets.push_back(p);
                for (size_t i = 12; i < p.size(); ++i) {
                    heard.push_back(MuLawDecode(static_cast<uint8_t>(p[i])));
                }
            }
        }
        return packets.size() >= 100;
    });
    ASSERT_EQ(packets.size(), 100u);
    const auto u16 = [](const std::string& p, size_t at) {
        return (static_cast<uint8_t>(p[at]) << 8) | static_cast<uint8_t>(p[at + 1]);
    };
    const auto u32 = [&](const std::string& p, size_t at) {
        return (static_cast<uint32_t>(u16(p, at)) << 16) | static_cast<uint32_t>(u16(p, at + 2));
    };
    for (size_t i = 1; i < packets.size(); ++i) {
        ASSERT_EQ(static_cast<uint16_t>(u16(packets[i - 1], 2) + 1), u16(packets[i], 2)) << i;
        const uint32_t step = u32(packets[i], 4) - u32(packets[i - 1], 4);
        const bool marked = (packets[i][1] & 0x80) != 0;
        ASSERT_TRUE(marked ? step > 160 && step % 160 == 0 : step == 160) << i << ": " << step;
    }
    EXPECT_GT(ToneShare(heard, 440), 0.5);

    client->CancelACall();
    EXPECT_TRUE(WaitFor([&] { return !sound.IsCaptureOpen(); }));
    EXPECT_EQ(0, sipp.Wait(ztx::fixtures::kDeadlineMs)) << sipp.Log();
    // No capture stream of a client is left on the server.
    int fd = -1;
    const pid_t pid =
        ztx::fixtures::SpawnWithPipe({"/usr/bin/pactl", "list", "short", "source-outputs"}, &fd);
    ASSERT_GT(pid, 0);
    std::string listing;
    char buf[512];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
        listing.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    ztx::fixtures::StopProcess(pid);
    EXPECT_EQ(std::string::npos, listing.find("protocol-native")) << listing;  // only the test's own remap
    COvSipClientManager::DeleteInstance();
    close(media);
}

TEST_F(LiveSound, DeviceOpensOnlyWhatMatchesAndRefusesOutOfOrderCalls) {
    {
        CDirectSoundAudio none(nullptr, nullptr);
        EXPECT_EQ(0, none.Open("no such mic", "no such speaker", &TalkCaptureCallback, 0));
        EXPECT_FALSE(none.IsOpen());
        EXPECT_EQ(-1, none.Start());
        const unsigned char frame[640] = {};
        EXPECT_EQ(-1, none.WritePlayback(frame, 640));
        EXPECT_EQ(-1, none.OpenCapture());
    }
    CDirectSoundAudio dev(nullptr, nullptr);
    ASSERT_EQ(0, dev.Open("", "", &TalkCaptureCallback, 0));
    EXPECT_TRUE(dev.IsPlaybackOpen());
    EXPECT_FALSE(dev.IsCaptureOpen());  // playback never opens the microphone
    EXPECT_EQ(-1, dev.Open("", "", &TalkCaptureCallback, 0));
    EXPECT_EQ(-1, dev.Stop());
    ASSERT_EQ(0, dev.Start());
    EXPECT_EQ(-1, dev.Start());
    // Nothing written plays as silence; the ring takes blocks only while it has room.
    ASSERT_TRUE(WaitFor([&] { return dev.BytesPulled() > 3200; }));
    EXPECT_EQ(0, dev.BytesPlayed());
    int taken = 0;
    const unsigned char frame[640] = {1};
    while (dev.HasRoom() && taken < 100) {
        taken += dev.WritePlayback(frame, 640) == 0 ? 1 : 0;
    }
    EXPECT_LT(taken, 100);
    EXPECT_FALSE(dev.HasRoom());
    EXPECT_EQ(0, dev.Stop());
    EXPECT_EQ(0, dev.Close());
    EXPECT_EQ(-1, dev.Close());
}

// A device stopped and started again, as the playback window's is for every file, pause and sound
// button: PulseAudio grants a little less buffer than asked for, and the sink must not carry that
// over until its buffer is too small to be fed. Each start is fed again.
TEST_F(LiveSound, ARestartedDeviceIsFedAtEveryStart) {
    CDirectSoundAudio dev(nullptr, nullptr);
    ASSERT_EQ(0, dev.Open("", "", &TalkCaptureCallback, 0));
    for (int start = 0; start < 8; ++start) {
        ASSERT_EQ(0, dev.Start());
        const long long from = dev.BytesPulled();
        ASSERT_TRUE(WaitFor([&] { return dev.BytesPulled() > from + 3200; }))
            << "start " << start << ": " << dev.BytesPulled() - from << " bytes pulled";
        ASSERT_EQ(0, dev.Stop());
    }
}

// Without any sound server the pump runs, plays nothing and stops cleanly.
TEST(LiveSoundNoServer, NoDeviceMeansSilenceNotACrash) {
    setenv("PULSE_SERVER", "unix:/nonexistent/ztx-no-pulse", 1);
    EnsureApp("live_sound_test");
    CAudioMixer mixer;
    CLiveSound sound(mixer);
    CVideoWnd wnd;
    wnd.SetLiveAudio(true);
    ToneFeeder feed(&wnd, 1000);
    ASSERT_TRUE(WaitFor([&] { return sound.Ticks() > 10 && mixer.SourceCount() == 1; }));
    EXPECT_TRUE(sound.HasTalkDevice());
    EXPECT_FALSE(sound.IsCaptureOpen());
}

// A camera's own sound, G.711 or AAC from the loopback RTSP server (a 440 Hz tone), reaches the
// sink through its window, the mixer and the pump; muting the window silences it.
class CameraSound : public LiveSound, public ::testing::WithParamInterface<const char*> {};

TEST_P(CameraSound, CameraToneIsHeardAndMutingStopsIt) {
    const ztx::fixtures::LongOpenDeadline longOpen;
    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    CIpCameraManager* manager = CIpCameraManager::GetInstance();
    CIpCamera* cam = manager->AddIpCamera(41, "Porch", "127.0.0.1", false);
    ASSERT_NE(nullptr, cam);
    const std::string url = server.Url(GetParam(), true);

    CAudioMixer mixer;
    CLiveSound sound(mixer);
    {
        CVideoWnd wnd;
        wnd.resize(320, 180);
        wnd.SetLiveAudio(true);
        ASSERT_EQ(0, wnd.StartLive(url.c_str(), cam, false));
        ASSERT_EQ(0, cam->OpenMainStreamVideo(url, false));
        live::eng::SetDecodeEnable(cam, true, true);
        std::vector<int16_t> rec;
        ASSERT_TRUE(WaitFor([&] {
            QCoreApplication::processEvents();
            return Has(rec = pulse_->Record(4000), 440);
        })) << ToneShare(rec, 440)
            << " " << rec.size();
        wnd.SetLiveAudio(false);
        ASSERT_TRUE(WaitFor([&] {
            QCoreApplication::processEvents();
            rec = pulse_->Record(4000);
            return rec.size() == 4000 && ToneShare(rec, 440) < 0.01;
        }));
        wnd.StopLive();
    }
    EXPECT_EQ(0, mixer.SourceCount());
    manager->DelAllCamera();
    CIpCameraManager::DeleteInstance();
}

INSTANTIATE_TEST_SUITE_P(Codecs, CameraSound, ::testing::Values("/h264pcmu", "/h264aac"),
                         [](const auto& info) { return std::string(info.param).substr(1); });
