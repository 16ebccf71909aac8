// The manager names the files its cameras are writing, so the clean-up can leave them alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "Viewcore.h"
#include "fixtures/AviTimeline.h"
#include "fixtures/MediaClips.h"
#include "fixtures/OpenDeadline.h"
#include "fixtures/ProbedFrames.h"
#include "fixtures/RecordNames.h"
#include "fixtures/RtspProxy.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"
#include "fixtures/WriterClip.h"
#include "record/RecordRecovery.h"

namespace fs = std::filesystem;
using namespace ztx::fixtures;

TEST(OpenRecordPaths, NamesTheFileBeingWrittenUntilItIsClosed) {
    LongOpenDeadline longOpen;
    RtspServer server;
    ASSERT_TRUE(server.Start());
    const std::string root = MakeTempDir("open_paths");
    CIpCameraManager* manager = CIpCameraManager::GetInstance();
    CIpCamera* cam = manager->AddIpCamera(7, "Porch", "127.0.0.1", false);
    ASSERT_NE(cam, nullptr);
    cam->SetSaveDir(root);
    ASSERT_EQ(cam->OpenMainStreamVideo(server.Url("/h264", true), true), 0);
    EXPECT_TRUE(manager->GetOpenRecordPaths().empty());

    ASSERT_EQ(cam->StartSaveAvi(kRecordManual), 0);
    ASSERT_TRUE(WaitFor([&] { return !manager->GetOpenRecordPaths().empty(); }));
    const std::vector<std::string> open = manager->GetOpenRecordPaths();
    ASSERT_EQ(open.size(), 1u);
    // Named at the first picture just before it is made: the clean-up leaves it alone either way.
    EXPECT_TRUE(WaitFor([&] { return fs::is_regular_file(open[0]); })) << open[0];
    EXPECT_EQ(
        fs::canonical(open[0]).string().rfind(fs::canonical(root).string() + "/ZTX/Porch+7/OV_Record/", 0),
        0u)
        << open[0];

    cam->StopSaveAvi(kRecordManual);
    EXPECT_TRUE(manager->GetOpenRecordPaths().empty());
    manager->DelAllCamera();
    CIpCameraManager::DeleteInstance();
    fs::remove_all(root);
}

// A link that holds the sound back over several splits: every file closed at a split that still
// waits for its sound is named until its sound has come, under its unfinished name, which it keeps
// until it is whole; then each file is whole, its flashes with their tones.
TEST(OpenRecordPaths, NamesEveryFileStillWaitingForItsSound) {
    LongOpenDeadline longOpen;
    RtspServer::Options o;
    o.clip = MakeClip(RtspFlashToneClip(30));
    ASSERT_FALSE(o.clip.empty());
    RtspServer server(o);
    ASSERT_TRUE(server.IsRunning());
    RtspProxy::Behaviour hold;
    hold.mode = RtspProxy::Mode::kHoldSound;
    hold.afterMs = 2500;
    hold.forMs = 12000;
    RtspProxy proxy(server.Port(), {hold});
    const std::string root = MakeTempDir("open_paths_held_sound");
    CIpCameraManager* manager = CIpCameraManager::GetInstance();
    CIpCamera* cam = manager->AddIpCamera(7, "Porch", "127.0.0.1", false);
    ASSERT_NE(cam, nullptr);
    cam->SetSaveDir(root);
    cam->m_nMaxFileSec = 1;
    ASSERT_EQ(cam->OpenMainStreamVideo(proxy.Url("/clip"), true), 0);
    ASSERT_EQ(cam->StartSaveAvi(kRecordManual), 0);

    // The open file and at least two closed at splits that wait for their sound.
    std::set<std::string> named;
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> open = manager->GetOpenRecordPaths();
        for (size_t i = 0; i < open.size(); ++i) {
            // The file being written comes first: it is named just before it is made.
            EXPECT_TRUE(i == 0 || fs::is_regular_file(open[i])) << open[i];
            EXPECT_TRUE(IsUnfinishedRecordName(fs::path(open[i]).filename().string())) << open[i];
            named.insert(fs::weakly_canonical(open[i]).string());
        }
        return open.size() >= 3;
    }));
    // The sound comes: the files closed before the open one are finished and no longer named.
    ASSERT_TRUE(WaitFor([&] { return manager->GetOpenRecordPaths().size() == 1; }));
    cam->StopSaveAvi(kRecordManual);
    EXPECT_TRUE(manager->GetOpenRecordPaths().empty());
    manager->DelAllCamera();
    CIpCameraManager::DeleteInstance();

    std::vector<FinishedFile> files = FinishedFiles(root);
    ASSERT_GE(files.size(), 3u);
    std::sort(files.begin(), files.end(),
              [](const FinishedFile& a, const FinishedFile& b) { return a.start < b.start; });
    for (const FinishedFile& f : files) {
        SCOPED_TRACE(f.path);
        // The first file begins while the stream runs: it lacks the sound read just before.
        const double from = &f == &files.front() ? 1.0 : 0;
        EXPECT_TRUE(DecodesCleanly(f.path, f.path + ".decode"));
        const AviTimeline t = ReadAviTimeline(f.path);
        ASSERT_FALSE(t.pictures.empty());
        EXPECT_EQ(static_cast<int>(t.pictures.size()), ProbedVideoFrames(f.path, f.path + ".probe"));
        if (&f == &files.back()) {
            continue;  // the stop came while the rest of the released sound was still being read
        }
        for (double flash : t.Flashes()) {
            if (flash < from || flash + 0.1 > t.soundSeconds) {
                continue;
            }
            const auto near = std::min_element(t.tones.begin(), t.tones.end(), [&](double a, double b) {
                return std::fabs(a - flash) < std::fabs(b - flash);
            });
            ASSERT_NE(near, t.tones.end()) << "no tone for the flash at " << flash;
            EXPECT_NEAR(flash, *near, 0.04) << "the tone of the flash at " << flash;
        }
    }
    // The files that waited were named under the names they kept until they were whole.
    const auto waited = std::count_if(files.begin(), files.end(), [&](const FinishedFile& f) {
        const fs::path p(f.path);
        const std::string unfinished = UnfinishedRecordNameOf(p.filename().string());
        return named.count(fs::weakly_canonical(p.parent_path() / unfinished).string()) != 0;
    });
    EXPECT_GE(waited, 2);
    fs::remove_all(root);
}
