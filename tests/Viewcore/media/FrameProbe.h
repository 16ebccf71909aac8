#pragma once

// A session owner for tests: keeps the latest picture and counts pictures and samples.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "fixtures/Wait.h"
#include "session/VideoSession.h"

class FrameProbe : public CVideoSessionOwner {
public:
    int DoVideoBuffer(CVideoSession*, unsigned char* data, int width, int height) override {
        const size_t size =
            yuv ? static_cast<size_t>(width) * height + 2 * static_cast<size_t>(width / 2) * (height / 2)
                : static_cast<size_t>(width) * height * 3;
        std::lock_guard lock(m);
        last.assign(data, data + size);
        lastWidth = width;
        lastHeight = height;
        ++frames;
        {
            std::lock_guard events_lock(em);
            events.push_back('P');
        }
        if (firstFrameAt.time_since_epoch().count() == 0) {
            firstFrameAt = std::chrono::steady_clock::now();
        }
        if (onFrame) {
            onFrame(last, width, height);
        }
        cv.notify_all();
        return 0;
    }
    // Live sources: the reader is about to handle a video key frame.
    // (Its own lock: the reader must not wait for a picture callback that holds m.)
    void OnVideoKeyFrame(CVideoSession*) override {
        std::lock_guard lock(em);
        events.push_back('K');
    }
    int KeyFrames() {
        std::lock_guard lock(em);
        return static_cast<int>(std::count(events.begin(), events.end(), 'K'));
    }
    // Key frames read before the n-th picture (counting from 1); -1 when there is no such picture.
    int KeyFramesBeforePicture(int n) {
        std::lock_guard lock(em);
        int keys = 0;
        for (char e : events) {
            if (e == 'K') {
                ++keys;
            } else if (--n == 0) {
                return keys;
            }
        }
        return -1;
    }
    int DoAudioBuffer(CVideoSession*, unsigned short*, int count) override {
        samples += count;
        ++audioBlocks;
        return 0;
    }

    // Waits until at least n pictures arrived; false on time-out.
    bool WaitFrames(int n, int timeoutMs = ztx::fixtures::kDeadlineMs) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return frames >= n; });
    }

    bool yuv = false;
    std::mutex m;
    std::condition_variable cv;
    std::vector<uint8_t> last;
    std::mutex em;
    std::vector<char> events;  // under em: 'K' video key frame read, 'P' picture delivered, in order
    int lastWidth = 0;
    int lastHeight = 0;
    std::atomic<int> frames{0};  // written under m; tests may read it without
    std::chrono::steady_clock::time_point firstFrameAt{};
    std::atomic<int64_t> samples{0};
    std::atomic<int> audioBlocks{0};
    std::function<void(const std::vector<uint8_t>&, int, int)> onFrame;
};
