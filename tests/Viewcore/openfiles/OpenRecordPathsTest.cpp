// The manager names the files its cameras are writing, so the clean-up can leave them alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "Viewcore.h"
#include "fixtures/MediaClips.h"
#include "fixtures/OpenDeadline.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"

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
