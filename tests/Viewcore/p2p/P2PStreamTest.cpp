#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SimProcess.h"
#include "fixtures/Wait.h"
#include "media/FFMpegContext.h"
#include "p2p/OvP2PCamera.h"
#include "p2p/P2PSettings.h"
#include "session/VideoSession.h"

namespace {

const char* kMac = "00E04C680001";

struct Counter : CVideoSessionOwner {
    std::atomic<int> frames{0}, samples{0}, width{0}, height{0};
    int DoVideoBuffer(CVideoSession*, unsigned char*, int w, int h) override {
        width = w;
        height = h;
        ++frames;
        return 0;
    }
    int DoAudioBuffer(CVideoSession*, unsigned short*, int count) override {
        samples += count;
        return 0;
    }
};

using ztx::fixtures::WaitFor;

class P2PStream : public ::testing::Test {
protected:
    void Start(std::vector<std::string> args) {
        args.insert(args.end(), {"--seconds", "2", "--mac", kMac});
        sim_ = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim_->ok());
        ASSERT_EQ(0, P2PSetServerAddress("127.0.0.1", static_cast<unsigned short>(sim_->port())));
        ASSERT_EQ(0, P2PSetUidServerHost(("127.0.0.1:" + std::to_string(sim_->httpPort())).c_str()));
        cam_ = std::make_unique<COvP2PCamera>(kMac, "admin", "123456");
        session_.SetP2PCamera(cam_.get());
    }
    void TearDown() override {
        session_.VideoFree();
        if (cam_)
            cam_->closeSession();
        DestroyGlobalP2pRes();
    }
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<COvP2PCamera> cam_;
    CUrlVideoSession session_;
    Counter owner_;
};

TEST_F(P2PStream, CodecsAreSniffedAndFramesAndSoundArrive) {
    struct Case {
        const char* video;
        const char* audio;
        const char* audioValue;
        AVCodecID videoId, audioId;
    } cases[] = {
        {"h264", "pcmu", "-1", AV_CODEC_ID_H264, AV_CODEC_ID_PCM_MULAW},
        {"hevc", "pcma", "-1", AV_CODEC_ID_HEVC, AV_CODEC_ID_PCM_ALAW},
        {"mpeg4", "aac", "-1", AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC},
        {"mjpeg", "pcma", "150", AV_CODEC_ID_MJPEG, AV_CODEC_ID_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.video);
        TearDown();
        owner_.frames = owner_.samples = 0;
        Start({"--video", c.video, "--audio", c.audio, "--audio-codec", c.audioValue});
        ASSERT_EQ(0, session_.VideoInit(&owner_, "", 1));
        FFMpegContext* ctx = session_.GetContext();
        EXPECT_EQ(c.videoId, ctx->nVideoCodecId);
        EXPECT_EQ(c.audioId, ctx->nAudioCodecId);
        EXPECT_EQ(320, ctx->nWidth.load());
        EXPECT_EQ(240, ctx->nHeight.load());
        EXPECT_TRUE(WaitFor([&] { return owner_.frames >= 5; }));
        EXPECT_EQ(320, owner_.width.load());
        if (c.audioId != AV_CODEC_ID_NONE) {
            EXPECT_TRUE(WaitFor([&] { return owner_.samples >= 800; }));
        } else {
            EXPECT_EQ(0, owner_.samples.load());
        }
    }
}

TEST_F(P2PStream, RecordsToAvi) {
    Start({"--video", "h264", "--audio", "pcma"});
    ASSERT_EQ(0, session_.VideoInit(&owner_, "", 0));
    const std::string path = ::testing::TempDir() + "/p2p_record.avi";
    ASSERT_EQ(0, session_.StartSaveAvi(path.c_str()));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    session_.StopSaveAvi();
    const std::string cmd =
        "ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=codec_name,nb_read_packets "
        "-of csv=p=0 '" +
        path + "' > '" + path + ".txt'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    std::ifstream in(path + ".txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(0u, line.rfind("h264,", 0)) << line;
    std::remove(path.c_str());
    std::remove((path + ".txt").c_str());
}

TEST_F(P2PStream, ClosedChannelEndsTheStream) {
    Start({"--video", "h264", "--audio", "none"});
    ASSERT_EQ(0, session_.VideoInit(&owner_, "", 0));
    cam_->closeSession();
    EXPECT_TRUE(WaitFor([&] { return session_.IsPlayFinish(); }));
}

TEST_F(P2PStream, UnknownVideoCodecValueFailsToOpen) {
    Start({"--video", "h264", "--audio", "none", "--video-codec", "81"});
    EXPECT_EQ(-1, session_.VideoInit(&owner_, "", 1));
}

TEST_F(P2PStream, DeviceWithoutVideoFailsToOpen) {
    Start({"--video", "none", "--audio", "pcmu"});
    EXPECT_EQ(-1, session_.VideoInit(&owner_, "", 0));
}

TEST_F(P2PStream, RemoteCloseEndsTheStreamAndItReopens) {
    Start({"--video", "h264", "--audio", "pcmu", "--close-after", "60"});
    ASSERT_EQ(0, session_.VideoInit(&owner_, "", 0));
    EXPECT_TRUE(WaitFor([&] { return session_.IsPlayFinish(); }));
    EXPECT_GT(owner_.frames.load(), 0);
    EXPECT_EQ(-1, cam_->m_nSessionID);

    session_.VideoFree();
    owner_.frames = 0;
    ASSERT_EQ(0, session_.VideoInit(&owner_, "", 0));
    EXPECT_TRUE(WaitFor([&] { return owner_.frames >= 3; }));
}

}  // namespace
