#pragma once

// A session owner for tests: keeps the latest picture and counts pictures and samples.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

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
        if (firstFrameAt.time_since_epoch().count() == 0) {
            firstFrameAt = std::chrono::steady_clock::now();
        }
        if (onFrame) {
            onFrame(last, width, height);
        }
        cv.notify_all();
        return 0;
    }
    int DoAudioBuffer(CVideoSession*, unsigned short*, int count) override {
        samples += count;
        ++audioBlocks;
        return 0;
    }

    // Waits until at least n pictures arrived; false on time-out.
    bool WaitFrames(int n, int timeoutMs) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return frames >= n; });
    }

    bool yuv = false;
    std::mutex m;
    std::condition_variable cv;
    std::vector<uint8_t> last;
    int lastWidth = 0;
    int lastHeight = 0;
    int frames = 0;
    std::chrono::steady_clock::time_point firstFrameAt{};
    std::atomic<int64_t> samples{0};
    std::atomic<int> audioBlocks{0};
    std::function<void(const std::vector<uint8_t>&, int, int)> onFrame;
};
