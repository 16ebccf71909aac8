// The moments of an open around its threads' start. The program's own pthread_create stands in
// front of the C library's (this test program only), armed on one thread:
// - kFailDecoder: the first creation there (the reader) goes through and the second (the decoder)
//   fails the way a process out of threads fails, after the reader has started waiting;
// - kHoldAfterDecoder: both go through, and the open goes on only once the decoder rests, so
//   everything it delivers comes before the open has returned.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "FrameProbe.h"
#include "fixtures/MediaClips.h"
#include "session/VideoSession.h"

namespace {
using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

enum class Arm { kOff, kFailDecoder, kHoldAfterDecoder };
thread_local Arm t_arm = Arm::kOff;
thread_local int t_created = 0;
std::atomic<pid_t> g_firstTid{0};   // kernel id of the reader
std::atomic<pid_t> g_secondTid{0};  // kernel id of the decoder

struct Start {
    void* (*fn)(void*);
    void* arg;
    std::atomic<pid_t>* tid;
};

void* NoteTid(void* p) {
    const Start s = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    *s.tid = static_cast<pid_t>(::syscall(SYS_gettid));
    return s.fn(s.arg);
}

// The state letter of a thread of this process ('S' sleeping), 0 when unknown.
char ThreadState(pid_t tid) {
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(f, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// True once the thread has slept for 300 ms on end: it waits for something, not for the CPU.
bool WaitUntilResting(pid_t tid) {
    int sleeping = 0;
    for (int i = 0; i < 3000 && sleeping < 30; ++i) {
        sleeping = ThreadState(tid) == 'S' ? sleeping + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return sleeping >= 30;
}
}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*fn)(void*), void* arg) {
    static const auto real = reinterpret_cast<PthreadCreate>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (t_arm == Arm::kOff) {
        return real(thread, attr, fn, arg);
    }
    if (++t_created == 1) {
        return real(thread, attr, NoteTid, new Start{fn, arg, &g_firstTid});
    }
    if (t_arm == Arm::kHoldAfterDecoder) {
        const int r = real(thread, attr, NoteTid, new Start{fn, arg, &g_secondTid});
        while (r == 0 && g_secondTid.load() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (r == 0) {
            WaitUntilResting(g_secondTid.load());
        }
        return r;
    }
    while (g_firstTid.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    WaitUntilResting(g_firstTid.load());
    return EAGAIN;
}

namespace {
TEST(ThreadStart, FailedDecoderStartEndsTheWaitingReaderAndTheOpenFails) {
    ztx::fixtures::ClipOptions opts;
    opts.seconds = 4;  // more packets than the file reader reads ahead
    const std::string clip = ztx::fixtures::MakeClip(opts);
    ASSERT_FALSE(clip.empty());
    auto open = std::async(std::launch::async, [&] {
        FrameProbe probe;
        CFileVideoSession session;
        t_arm = Arm::kFailDecoder;
        const int result = session.VideoInit(&probe, clip.c_str(), 1);
        t_arm = Arm::kOff;
        return result;
    });
    // Generous: the open only has to come back, however loaded the machine is.
    if (open.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        ADD_FAILURE() << "the open did not return: the reader was never told to stop";
        std::fflush(stdout);
        std::_Exit(1);  // the open's thread still waits in the join
    }
    EXPECT_EQ(-1, open.get());
    EXPECT_NE(0, g_firstTid.load()) << "the reader thread was not started";
}

// A file played to its end before the open has even returned: every picture and all its sound
// still reach the owner.
TEST(ThreadStart, WhatTheDecoderDeliversBeforeTheOpenReturnsReachesTheOwner) {
    ztx::fixtures::ClipOptions opts;
    opts.seconds = 1;
    opts.audio = ztx::fixtures::ClipOptions::Audio::kPcmu;
    const std::string clip = ztx::fixtures::MakeClip(opts);
    ASSERT_FALSE(clip.empty());
    t_created = 0;
    FrameProbe probe;
    CFileVideoSession session;
    t_arm = Arm::kHoldAfterDecoder;
    const int result = session.VideoInit(&probe, clip.c_str(), 0);
    t_arm = Arm::kOff;
    ASSERT_EQ(0, result);
    ASSERT_TRUE(ztx::fixtures::WaitFor([&] { return session.IsPlayFinish(); }));
    EXPECT_EQ(25, probe.frames);
    EXPECT_NEAR(8000, probe.samples.load(), 400);
    session.VideoFree();
}
}  // namespace
