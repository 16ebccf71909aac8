// A camera that lowers its rate while the scene is still (1 fps, a key frame every 10 pictures)
// recorded into files of one second: the files split only at key frames, so they meet picture for
// picture and keep all the sound, and each file is named by the time of its first picture.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "../media/AviProbe.h"
#include "Viewcore.h"
#include "fixtures/AviTimeline.h"
#include "fixtures/MediaClips.h"
#include "fixtures/OpenDeadline.h"
#include "fixtures/RecordNames.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"

namespace {

using namespace ztx::fixtures;

constexpr int kKeyInterval = 10;

int Step(int from, int to) {
    return ((to - from) % 100 + 100) % 100;
}

struct Source {
    const char* name;
    const char* mount;
    double packetSeconds;  // the length of one of its sound packets
};

class CameraSplit : public ::testing::TestWithParam<Source> {
protected:
    void TearDown() override { CIpCameraManager::DeleteInstance(); }
    LongOpenDeadline longOpen;
};

TEST_P(CameraSplit, FilesSplitOnlyAtKeyFramesAndAreNamedByTheirFirstPicture) {
    ClipOptions opts;
    opts.audio = ClipOptions::Audio::kPcm16;
    opts.audioRate = 16000;
    opts.width = 320;
    opts.height = 192;
    opts.fps = 1;
    opts.keyInterval = kKeyInterval;
    opts.seconds = 52;
    opts.container = "mkv";
    RtspServer::Options o;
    o.clip = MakeClip(opts);
    ASSERT_FALSE(o.clip.empty());
    RtspServer server(o);
    ASSERT_TRUE(server.IsRunning());
    const std::string root = MakeTempDir("camera_split");
    CIpCameraManager* manager = CIpCameraManager::GetInstance();
    CIpCamera* cam = manager->AddIpCamera(7, "Still", "127.0.0.1", false);
    ASSERT_NE(cam, nullptr);
    cam->SetSaveDir(root);
    cam->m_nMaxFileSec = 1;
    ASSERT_EQ(0, cam->OpenMainStreamVideo(server.Url(GetParam().mount, true), true));
    ASSERT_EQ(0, cam->StartSaveAvi(kRecordManual));
    // Key frames at pictures 0, 10, 20, ...: three files ended at splits. (On a busy machine the
    // stream's first key frame may pass before the recording starts: then the first file begins
    // at the second.)
    ASSERT_TRUE(WaitFor([&] { return FinishedFiles(root).size() >= 2; }));
    ASSERT_TRUE(WaitFor([&] { return FinishedFiles(root).size() >= 3; }));
    cam->StopSaveAvi(kRecordManual);
    const std::vector<FinishedFile> files = FinishedFiles(root);
    ASSERT_GE(files.size(), 3u);

    AviTimeline previous;
    double previousVideo = 0;
    time_t previousStart = 0;
    for (const FinishedFile& f : files) {
        SCOPED_TRACE(f.path);
        const AviTimeline t = ReadAviTimeline(f.path);
        ASSERT_FALSE(t.pictures.empty());
        EXPECT_EQ(0, t.pictures.front().marker % kKeyInterval) << "starts at a key frame";
        for (size_t i = 1; i < t.pictures.size(); ++i) {
            ASSERT_EQ(1, Step(t.pictures[i - 1].marker, t.pictures[i].marker)) << "a picture lost";
        }
        const double video = StreamDurations(f.path).first;
        if (!previous.pictures.empty()) {
            // The file before holds every picture up to this one's first, and lasts until it.
            const int gap = Step(previous.pictures.back().marker, t.pictures.front().marker);
            EXPECT_EQ(1, gap) << "pictures lost at the split";
            EXPECT_NEAR(previousVideo - previous.pictures.back().t, 1.0, 0.05);
            // Every file is named by its first picture, the key frame it opened at: two of them are
            // as far apart as those pictures.
            {
                const int apart = Step(previous.pictures.front().marker, t.pictures.front().marker);
                EXPECT_NEAR(static_cast<double>(f.start - previousStart), apart, 1.0);
            }
        }
        if (&f != &files.back()) {
            EXPECT_NEAR(video, t.soundSeconds, GetParam().packetSeconds) << "sound lost";
            // Around the splits (an AAC decoder fades in over its first frames).
            for (const auto& [at, length] : t.gaps) {
                if ((at >= 0.2 && at < 1.0) || at > video - 1.0) {
                    EXPECT_LT(length, 0.01) << "sound missing at " << at << " s";
                }
            }
        }
        previous = t;
        previousVideo = video;
        previousStart = f.start;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, CameraSplit,
                         ::testing::Values(Source{"G711", "/clip", 0.064}, Source{"Aac", "/clipaac", 0.128}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
