#pragma once

// The steps between the time stamps of a recording's video frames, kept in 1 ms classes so the
// stream's normal frame interval is known however long the file runs (at most one class per
// millisecond up to the longest step taken). Not thread-safe: the recording's lock guards it.

#include <cstdint>
#include <map>

class CFrameIntervals {
public:
    void Clear();
    // A step forward between two frames, in microseconds.
    void Add(int64_t stepUs);
    // How many steps belong to the normal frame interval and their total (microseconds): the
    // steps up to 1.5 times the median step. Longer ones are a stall or frames that were lost,
    // which the pictures written do not stand for.
    void Normal(int64_t* steps, int64_t* totalUs) const;
    // The median step (microseconds), 0 before the first; a step above 1.5 times it is left out.
    int64_t MedianUs() const;
    bool IsNormal(int64_t stepUs) const { return 2 * stepUs <= 3 * MedianUs(); }

private:
    struct Class {
        int64_t count = 0;
        int64_t totalUs = 0;
    };
    std::map<int64_t, Class> m_classes;  // by whole milliseconds
    int64_t m_count = 0;
};
