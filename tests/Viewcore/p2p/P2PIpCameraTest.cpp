#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SimProcess.h"
#include "camera/IpCamera.h"
#include "fixtures/AviTimeline.h"
#include "fixtures/Wait.h"
#include "manager/IpCameraManager.h"
#include "p2p/OvP2PCamera.h"
#include "p2p/P2PSettings.h"
#include "record/RecordPaths.h"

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
        {"--video", "h264", "--audio", "pcmu", "--seconds", "2", "--mac", kMac, "--close-after", "250"});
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

        // The device hangs up after 250 frames (10 s: an open on a slow machine takes seconds of them):
        // the stream ends and a reopen connects again.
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

// The recordings in a camera's folders, in name (start) order.
std::vector<std::string> RecordedFiles(const std::string& root) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() == ".avi")
            out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(P2PIpCamera, RecordingSplitsAtKeyFramesAndEachFileKeepsItsSound) {
    // 25 pictures and one key frame a second, sound without a break.
    SimProcess sim({"--video", "h264", "--audio", "pcmu", "--seconds", "2", "--mac", kMac});
    ASSERT_TRUE(sim.ok());
    ASSERT_EQ(0, P2PSetServerAddress("127.0.0.1", static_cast<unsigned short>(sim.port())));
    ASSERT_EQ(0, P2PSetUidServerHost(("127.0.0.1:" + std::to_string(sim.httpPort())).c_str()));
    const std::string root = ::testing::TempDir() + "/p2p_split";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);

    CIpCameraManager* manager = CIpCameraManager::GetInstance();
    CIpCamera* cam = manager->AddIpCamera(9, "Porch", kMac, true);
    ASSERT_NE(nullptr, cam);
    cam->SetSaveDir(root);
    ASSERT_EQ(0, cam->InitP2pCam(kMac, "admin", "123456"));
    ASSERT_EQ(0, cam->OpenMainStreamVideo("", false));
    cam->m_nMaxFileSec = 2;
    ASSERT_EQ(0, cam->StartSaveAvi(kRecordManual));
    // Four splits: five files, the last one still being written.
    EXPECT_TRUE(WaitFor([&] { return RecordedFiles(root).size() >= 5; }));
    cam->StopSaveAvi(kRecordManual);
    manager->DelAllCamera();
    CIpCameraManager::DeleteInstance();
    DestroyGlobalP2pRes();

    const std::vector<std::string> files = RecordedFiles(root);
    ASSERT_GE(files.size(), 5u);
    // The first file starts when asked; the last ends at the stop, which may come before the one
    // before it had its late sound. The others began at a split and ended at the next: whole key
    // intervals, none lost, as long in sound as in pictures.
    for (size_t i = 1; i + 2 < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const ztx::fixtures::AviTimeline t = ztx::fixtures::ReadAviTimeline(files[i]);
        ASSERT_FALSE(t.pictures.empty());
        EXPECT_EQ(0u, t.pictures.size() % 25) << t.pictures.size();
        EXPECT_NEAR(0.0, t.pictures.front().t, 1e-6);
        const double span = t.pictures.back().t + 0.04;
        EXPECT_NEAR(span, t.soundSeconds, 0.041);
        EXPECT_TRUE(t.gaps.empty());
        EXPECT_LT(t.quietAtEnd, 0.041);
    }
    std::filesystem::remove_all(root);
}

TEST(P2PIpCamera, OnlyP2PCamerasGetAP2PObject) {
    CIpCamera cam;
    cam.SetInfo(8, "rtsp", "10.0.0.1", false);
    EXPECT_EQ(0, cam.InitP2pCam(kMac, "admin", "123456"));
    EXPECT_EQ(nullptr, cam.GetP2PCamera());
    EXPECT_EQ(0, cam.ReOpenP2pSession(kMac, "x", "y"));
}

}  // namespace
