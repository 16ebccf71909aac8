/*
 * Tests the frame callbacks of CIpCamera by feeding it a synthetic picture through DoVideoBuffer
 * and recording which listeners run. The camera takes 16 listeners and refuses a 17th with -1.
 * They are called in the order they were added, and removals leave the rest in order. Clearing the
 * single video callback waits for a call already running, and no call follows. Disabled frames
 * reach no listener.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "camera/IpCamera.h"

namespace {

// Collects listener tags in the order the callbacks ran, so order can be compared.
struct Log {
    std::vector<int> order;
};

struct Listener {
    Log* log;
    int tag;
};

// The user pointer is the Listener passed to AddCallback; its tag is appended to the shared log.
int OnFrame(void* source, void* user, unsigned char*, int, int) {
    auto* l = static_cast<Listener*>(user);
    l->log->order.push_back(l->tag);
    return 0;
}

TEST(CameraCallbacks, SeventeenthListenerIgnoredAndRemovalKeepsOrder) {
    CIpCamera cam;
    cam.SetInfo(1, "Cam", "127.0.0.1", false);
    Log log;
    std::vector<Listener> listeners;
    // Seventeen listeners, one more than the 16 the camera is expected to accept.
    for (int i = 0; i < 17; ++i) {
        listeners.push_back({&log, i});
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(cam.AddCallback(OnFrame, &listeners[i]), 0);
    }
    EXPECT_EQ(cam.AddCallback(OnFrame, &listeners[16]), -1);
    // 64*48*3/2 = 4608 bytes: a 3072-byte plane plus two 768-byte quarter planes, all set to 16.
    std::vector<unsigned char> pic(64 * 48 * 3 / 2, 16);
    cam.DoVideoBuffer(nullptr, pic.data(), 64, 48);
    ASSERT_EQ(log.order.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(log.order[i], i);
    }
    // Removing 5..15 leaves 0..4; then removing 2 from the middle checks that 0, 1, 3, 4 keep
    // their order.
    for (int i = 5; i < 16; ++i) {
        cam.RemoveCallback(&listeners[i]);
    }
    cam.RemoveCallback(&listeners[2]);  // the third of five
    log.order.clear();
    cam.DoVideoBuffer(nullptr, pic.data(), 64, 48);
    EXPECT_EQ(log.order, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_TRUE(cam.IsExistCallback());
}

struct Slow {
    std::atomic<bool> inside{false};
    std::atomic<bool> called{false};
};

// Holds inside true for 100 ms, so the main thread can clear the callback while a call is running.
int SlowFrame(void*, void* user, unsigned char*, int, int) {
    auto* s = static_cast<Slow*>(user);
    s->inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    s->called = true;
    s->inside = false;
    return 0;
}

TEST(CameraCallbacks, RemovingWaitsForARunningCallAndNoCallFollows) {
    CIpCamera cam;
    cam.SetInfo(2, "Cam", "127.0.0.1", false);
    Slow slow;
    cam.SetVideoBufCallBack(SlowFrame, &slow);
    std::vector<unsigned char> pic(64 * 48 * 3 / 2, 16);
    std::thread decoder([&] { cam.DoVideoBuffer(nullptr, pic.data(), 64, 48); });
    // Spin until the decoder thread is inside the callback, so the clear below happens during the
    // call.
    while (!slow.inside) {
        std::this_thread::yield();
    }
    cam.SetVideoBufCallBack(nullptr, nullptr);
    EXPECT_FALSE(slow.inside);  // the running call had ended
    EXPECT_TRUE(slow.called);
    decoder.join();
    slow.called = false;
    cam.DoVideoBuffer(nullptr, pic.data(), 64, 48);
    EXPECT_FALSE(slow.called);
    EXPECT_FALSE(cam.IsVideoCallbackSet());
}

TEST(CameraCallbacks, FrameDisableAndMotionCountWithoutViewer) {
    CIpCamera cam;
    cam.SetInfo(3, "Cam", "127.0.0.1", false);
    Log log;
    Listener l{&log, 1};
    cam.AddCallback(OnFrame, &l);
    std::vector<unsigned char> pic(64 * 48 * 3 / 2, 16);
    // With frames disabled the buffer must reach no listener.
    cam.m_bFrameEnable = 0;
    cam.DoVideoBuffer(nullptr, pic.data(), 64, 48);
    EXPECT_TRUE(log.order.empty());
    cam.m_bFrameEnable = 1;
    cam.m_nMotionCount = 3;
    cam.DoVideoBuffer(nullptr, pic.data(), 64, 48);
    EXPECT_EQ(log.order.size(), 1u);
    EXPECT_EQ(cam.m_nMotionCount, 0);  // nobody takes motion events
    EXPECT_EQ(cam.GetWidth(), 64);
    EXPECT_EQ(cam.SetDecodeEnable(true, true), -1);  // no stream open
}

}  // namespace
