// The arithmetic of the time ruler and the time-line list: zoom levels, bar geometry, ticks,
// wheel zoom around the mouse, drags, and which file plays next. Pure functions, GUI thread.
//
// The visible window is 12 label steps long and ends at minute E of the day (1..1440). The time
// axis of both controls starts 130 pixels from their left edge.
#pragma once

#include <optional>
#include <utility>
#include <vector>

inline constexpr int kAxisLeft = 130;
inline constexpr int kTimelineRows = 8;

// Minutes per label step of a zoom level: 5, 15, 30, 60, else 120.
int StepOfLevel(int level);
inline int WindowLength(int level) {
    return 12 * StepOfLevel(level);
}

// Seconds of a six-digit hhmmss number.
int SecondsOfTime(int hhmmss);

// The bar range of a file inside the axis (x0, x1), or (0, 0) when its start lies outside the
// window. Integers, truncating.
std::pair<int, int> GetBarRange(int startSeconds, int duration, int step, int windowEnd, int axisWidth);

// Where a file's bar is drawn inside the axis, or nothing when no part of it is on screen. A bar
// that began before the window starts at the axis' left edge; a short bar is at least 5 pixels.
std::optional<std::pair<int, int>> DrawnBar(int startSeconds, int duration, int step, int windowEnd,
                                            int axisWidth);

// Minute of the day under x (list co-ordinates) for the tool-tip.
int MinuteAt(int x, int column0Width, int column1Width, int step, int windowEnd);

// Ruler ticks for a client width: minor spacing m, major ticks every 6 m (13 of them), minors in
// between. A ruler too narrow for a spacing of one pixel has no ticks.
struct RulerTicks {
    int m = 0;
    std::vector<int> majors;
    std::vector<int> minors;
};
RulerTicks ComputeTicks(int clientWidth);

// Label position (1..13, in halves) under the wheel point: a = point x - 130.
double ComputeAnchor(int wheelX, int clientWidth);

struct RulerState {
    int level = 4;
    int windowEnd = 1440;
};
// One wheel step: zoom out for a negative delta, in otherwise. False when nothing changed (zoom in
// at level 0).
bool ApplyWheelZoom(RulerState& s, int delta, double anchor);
// End of a drag of dx pixels with minor spacing m, from the window end at the drag start. False
// when nothing changes.
bool ApplyDrag(RulerState& s, int dx, int m, int endAtStart);

// Continuation through a time-line row. Starts are hhmmss numbers; differences are differences of
// those numbers (10000 is one hour).
struct ContinuationState {
    int playingStart = 0;
    int clickedStart = 0;
    int largestGap = 0;
    bool noLater = true;
    void Clicked(int start) {
        playingStart = clickedStart = start;
        largestGap = 0;
        noLater = true;
    }
};
// The index of the file to play after the playing one ended, or -1 when time-line playback ends.
int NextSegmentIndex(const std::vector<int>& starts, ContinuationState& s);
// Next (forward) or previous file of the row relative to the playing start, or -1.
int NeighbourFileIndex(const std::vector<int>& starts, int playingStart, bool forward);
