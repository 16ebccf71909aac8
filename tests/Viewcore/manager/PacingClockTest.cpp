// The manager's 2 ms pacing clock ticks only while a camera's live session is shown with smooth
// mode on; otherwise it sleeps.
#include <gtest/gtest.h>

#include "Viewcore.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"

using namespace ztx::fixtures;

namespace {

int CountFrame(void*, void* user, unsigned char*, int, int) {
    ++*static_cast<std::atomic<int>*>(user);
    return 0;
}

TEST(PacingClock, TicksOnlyWhileASmoothLiveViewIsShown) {
    RtspServer server;
    ASSERT_TRUE(server.Start());
    CIpCameraManager* m = CIpCameraManager::GetInstance();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(0, m->StartPacing());
    EXPECT_EQ(-1, m->StartPacing());
    // No camera: asleep.
    ASSERT_TRUE(WaitFor([&] { return m->IsPacingIdle(); }));

    CIpCamera* cam = m->AddIpCamera(1, "Cam1", "127.0.0.1", false);
    ASSERT_NE(cam, nullptr);
    std::atomic<int> frames{0};
    cam->SetVideoBufCallBack(CountFrame, &frames);
    ASSERT_EQ(0, cam->OpenMainStreamVideo(server.Url("/h264", true), true));
    ASSERT_EQ(0, cam->SetDecodeEnable(true, true));
    ASSERT_TRUE(WaitFor([&] { return frames.load() > 3; }));
    // Shown, smooth mode off: still asleep.
    EXPECT_TRUE(WaitFor([&] { return m->IsPacingIdle(); }));

    // Smooth mode on: it ticks and the pictures come on its ticks.
    const uint64_t before = m->PacingTickCount();
    cam->SetSmoothStream(1);
    EXPECT_TRUE(WaitFor([&] { return m->PacingTickCount() > before + 20 && !m->IsPacingIdle(); }));
    const int paced = frames.load();
    EXPECT_TRUE(WaitFor([&] { return frames.load() > paced + 10; }));

    // Display stopped (the stream stays open): asleep; shown again: ticking.
    cam->SetVideoBufCallBack(nullptr, nullptr);
    ASSERT_EQ(0, cam->SetDecodeEnable(true, false));
    EXPECT_TRUE(WaitFor([&] { return m->IsPacingIdle(); }));
    const uint64_t hidden = m->PacingTickCount();
    cam->SetVideoBufCallBack(CountFrame, &frames);
    ASSERT_EQ(0, cam->SetDecodeEnable(true, true));
    EXPECT_TRUE(WaitFor([&] { return m->PacingTickCount() > hidden + 20; }));

    // Smooth mode off again, then the camera closed: asleep.
    cam->SetSmoothStream(0);
    EXPECT_TRUE(WaitFor([&] { return m->IsPacingIdle(); }));
    cam->SetSmoothStream(1);
    EXPECT_TRUE(WaitFor([&] { return !m->IsPacingIdle(); }));
    cam->SetVideoBufCallBack(nullptr, nullptr);
    m->DelAllCamera();
    EXPECT_TRUE(WaitFor([&] { return m->IsPacingIdle(); }));
    m->StopPacing();
    CIpCameraManager::DeleteInstance();
}

}  // namespace
