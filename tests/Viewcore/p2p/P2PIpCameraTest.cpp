#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "SimProcess.h"
#include "camera/IpCamera.h"
#include "fixtures/Wait.h"
#include "p2p/OvP2PCamera.h"
#include "p2p/P2PSettings.h"

namespace {

const char* kMac = "00E04C680001";

struct Sink {
    std::atomic<int> frames{0}, samples{0};
};

int OnVideo(void*, void* user, unsigned char*, int, int) {
    ++static_cast<Sink*>(user)->frames;
    return 0;
}

int OnAudio(void*, void* user, unsigned short*, int count) {
    static_cast<Sink*>(user)->samples += count;
    return 0;
}

using ztx::fixtures::WaitFor;

TEST(P2PIpCamera, FramesAndSoundReachTheCallbacksAndALostStreamReopens) {
    SimProcess sim(
        {"--video", "h264", "--audio", "pcmu", "--seconds", "2", "--mac", kMac, "--close-after", "75"});
    ASSERT_TRUE(sim.ok());
    ASSERT_EQ(0, P2PSetServerAddress("127.0.0.1", static_cast<unsigned short>(sim.port())));
    ASSERT_EQ(0, P2PSetUidServerHost(("127.0.0.1:" + std::to_string(sim.httpPort())).c_str()));

    Sink sink;
    {
        CIpCamera cam;
        cam.SetInfo(7, "door", kMac, true);
        ASSERT_EQ(0, cam.InitP2pCam(kMac, "admin", "123456"));
        ASSERT_NE(nullptr, cam.GetP2PCamera());
        cam.SetVideoBufCallBack(OnVideo, &sink);
        cam.SetAudioBufCallBack(OnAudio, &sink);
        ASSERT_EQ(0, cam.OpenMainStreamVideo("", false));
        EXPECT_TRUE(WaitFor([&] { return sink.frames >= 5 && sink.samples >= 800; }));

        // The device hangs up after 75 frames: the stream ends and a reopen connects again.
        EXPECT_TRUE(WaitFor([&] { return cam.IsMainVideoFinish(); }));
        sink.frames = 0;
        ASSERT_EQ(0, cam.OpenMainStreamVideo("", false));
        EXPECT_TRUE(WaitFor([&] { return sink.frames >= 5; }));

        // Same identity: nothing happens. A new device ID drops the session and the old UID.
        ASSERT_EQ(0, cam.ReOpenP2pSession(kMac, "admin", "123456"));
        EXPECT_TRUE(cam.IsMainVideoOpenSuc());
        ASSERT_EQ(0, cam.ReOpenP2pSession("00E04C680002", "admin", "123456"));
        EXPECT_FALSE(cam.IsMainVideoOpenSuc());
        EXPECT_STREQ("", cam.GetP2PCamera()->m_szUID);
        EXPECT_EQ(-1, cam.OpenMainStreamVideo("", false));
        EXPECT_EQ(1, cam.GetP2PCamera()->m_bNotActive.load());
    }
    DestroyGlobalP2pRes();
}

TEST(P2PIpCamera, OnlyP2PCamerasGetAP2PObject) {
    CIpCamera cam;
    cam.SetInfo(8, "rtsp", "10.0.0.1", false);
    EXPECT_EQ(0, cam.InitP2pCam(kMac, "admin", "123456"));
    EXPECT_EQ(nullptr, cam.GetP2PCamera());
    EXPECT_EQ(0, cam.ReOpenP2pSession(kMac, "x", "y"));
}

}  // namespace
