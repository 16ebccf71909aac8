// The first file of a recording is named by the time of its first picture, as a file a split
// opens is: with pre-record that picture is the buffer's first key frame, seconds before the
// start; without, it is the next key frame, which may come seconds after the start. The length
// in its finished name is its span, so name and length end where the recording stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../media/AviProbe.h"
#include "Viewcore.h"
#include "fixtures/MediaClips.h"
#include "fixtures/OpenDeadline.h"
#include "fixtures/ProbedFrames.h"
#include "fixtures/RecordNames.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"

namespace {

namespace fs = std::filesystem;
using namespace ztx::fixtures;

double WallNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000.0;
}

struct Case {
    const char* name;
    int preSave;      // seconds of pre-record, 0 for none
    int keyInterval;  // pictures between key frames at 5 fps
    // Where the first picture lies against the start, in seconds.
    double firstFrom;
    double firstTo;
};

class FirstFileName : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { CIpCameraManager::DeleteInstance(); }
    LongOpenDeadline longOpen;
};

TEST_P(FirstFileName, IsTheTimeOfItsFirstPicture) {
    const Case& c = GetParam();
    RtspServer::Options o;
    o.width = 320;
    o.height = 192;
    o.fps = 5;
    o.keyInterval = c.keyInterval;
    RtspServer server(o);
    ASSERT_TRUE(server.Start());
    const std::string root = MakeTempDir("first_file_name");
    CIpCamera* cam = CIpCameraManager::GetInstance()->AddIpCamera(3, "Gate", "127.0.0.1", false);
    ASSERT_NE(cam, nullptr);
    cam->SetSaveDir(root);
    ASSERT_EQ(0, cam->OpenMainStreamVideo(server.Url("/h264", true), true));
    cam->SetPreSave(c.preSave);

    // A short recording first: its file opens at a key frame, so the start after it comes just
    // past one, mid-way through a group of pictures.
    ASSERT_EQ(0, cam->StartSaveAvi(kRecordManual));
    ASSERT_TRUE(WaitFor([&] { return !cam->GetAviRecordPath().empty(); }));
    cam->StopSaveAvi(kRecordManual);
    if (c.preSave > 0) {
        // The buffer fills again.
        std::this_thread::sleep_for(std::chrono::milliseconds(c.preSave * 1000 + 1500));
    }
    const std::vector<FinishedFile> before = FinishedFiles(root);

    const double started = WallNow();
    ASSERT_EQ(0, cam->StartSaveAvi(kRecordManual));
    EXPECT_TRUE(cam->GetHeldRecordPaths().empty() || c.preSave > 0) << "a file before its first picture";
    std::string path;
    ASSERT_TRUE(WaitFor([&] {
        path = cam->GetAviRecordPath();
        return !path.empty();
    }));
    const double opened = WallNow();
    EXPECT_EQ(std::vector<std::string>{path}, cam->GetHeldRecordPaths());
    // Some seconds of pictures.
    ASSERT_TRUE(WaitFor([&] { return WallNow() - opened > 3; }));
    const double stopped = WallNow();
    cam->StopSaveAvi(kRecordManual);

    std::vector<FinishedFile> files = FinishedFiles(root);
    ASSERT_EQ(before.size() + 1, files.size());
    const FinishedFile* f = nullptr;
    for (const FinishedFile& file : files) {
        if (fs::path(file.path).stem().string().rfind(fs::path(path).stem().string(), 0) == 0) {
            f = &file;
        }
    }
    ASSERT_NE(f, nullptr) << path;
    SCOPED_TRACE(f->path);
    // Names hold whole seconds: the first picture lies within the second the name gives.
    const double first = static_cast<double>(f->start) - started;
    EXPECT_GE(first, c.firstFrom - 1) << "named before its first picture";
    EXPECT_LE(first, c.firstTo) << "named after its first picture";
    if (c.preSave == 0) {
        EXPECT_NEAR(static_cast<double>(f->start), opened, 1.5) << "not the time its first picture came";
    }
    // Its span: from the name's time to the stop.
    const double video = StreamDurations(f->path).first;
    EXPECT_NEAR(static_cast<double>(f->seconds), video + 1, 1.0) << "the length is not its span";
    EXPECT_NEAR(static_cast<double>(f->start) + video, stopped, 1.5)
        << "name and length do not end at the stop";
    EXPECT_GT(ProbedVideoFrames(f->path, root + "/frames.log"), 10);
    EXPECT_TRUE(DecodesCleanly(f->path, root + "/decode.log"));
}

// At 5 fps: without pre-record the next key frame comes up to 4 s after a start just past one;
// with 3 s of pre-record and a key frame every second, the buffer's first is 2-3 s old.
INSTANTIATE_TEST_SUITE_P(Starts, FirstFileName,
                         ::testing::Values(Case{"MidGroupWithoutPreRecord", 0, 20, 2.0, 4.5},
                                           Case{"WithPreRecord", 3, 5, -3.5, -1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
