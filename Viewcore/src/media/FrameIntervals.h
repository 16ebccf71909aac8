#pragma once

// The normal frame interval of a stream, learned from the time stamps of its pictures over the
// stream's whole life (across its recording files): the shortest median of a run of steps in a
// row. Runs rather than all steps let a faster rate win however long the slow stretches last (a
// camera that drops to 1 fps while the picture is still). Not thread-safe: the reader thread and
// the recording's lock guard it.

#include <array>
#include <cstddef>
#include <cstdint>

class CFrameIntervals {
public:
    void Clear();
    // The time stamp of a picture (microseconds). A step forward up to maxStepUs counts; a stamp
    // further back than maxStepUs starts the stamps afresh; one not ahead is ignored.
    void AddStamp(int64_t stampUs, int64_t maxStepUs);
    // The normal interval (microseconds), 0 before the first run.
    int64_t NormalUs() const { return m_normalUs; }

private:
    static constexpr size_t kRun = 8;
    std::array<int64_t, kRun> m_steps{};
    size_t m_count = 0;
    int64_t m_lastUs = INT64_MIN;
    int64_t m_normalUs = 0;
};
