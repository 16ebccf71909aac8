/*
 * Converts between zoom level, window end and pixels: a window is 12 label steps ending at minute
 * E, so its span is step × 720 seconds, and bars, tool-tip minutes, ticks and wheel anchors all
 * scale by that span against the axis width. ApplyWheelZoom and ApplyDrag are the only writers of
 * RulerState, and ContinuationState carries the clicked and playing starts from one
 * NextSegmentIndex call to the next.
 */
#include "playback/TimelineGeometry.h"

#include <algorithm>

int StepOfLevel(int level) {
    switch (level) {
        case 0:
            return 5;
        case 1:
            return 15;
        case 2:
            return 30;
        case 3:
            return 60;
        default:
            return 120;
    }
}

int SecondsOfTime(int t) {
    // 130520 gives 13×3600 + 5×60 + 20 = 47120.
    return t / 10000 * 3600 + t / 100 % 100 * 60 + t % 100;
}

std::pair<int, int> GetBarRange(int s, int duration, int step, int e, int w) {
    if (e == 0) {
        e = 1440;
    }
    // Step 120, w 600, E 1440: a file at 43200 s lasting 3600 s spans x 300 to 325.
    const long long span = static_cast<long long>(step) * 720;
    if (span <= 0 || s < e * 60LL - span || s > e * 60LL) {
        return {0, 0};
    }
    const long long x0 = w * (s + span - e * 60LL) / span;
    const long long x1 = x0 + w * static_cast<long long>(duration) / span;
    return {static_cast<int>(x0), static_cast<int>(x1)};
}

std::optional<std::pair<int, int>> DrawnBar(int s, int duration, int step, int e, int w) {
    if (e == 0) {
        e = 1440;
    }
    const long long span = static_cast<long long>(step) * 720;
    if (span <= 0 || w <= 0) {
        return std::nullopt;
    }
    const long long windowStart = e * 60LL - span;
    if (s > e * 60LL) {
        return std::nullopt;
    }
    if (s < windowStart) {
        // Began before the window: drawn from the left edge when it reaches into it.
        const long long x1 = w * (s - windowStart + static_cast<long long>(duration)) / span;
        if (x1 <= 0) {
            return std::nullopt;
        }
        // Step 5, E 180, w 600 (window from 7200 s): a file from 7000 s lasting 600 s gives x1 =
        // 600×400/3600 = 66, so (0, 66).
        return std::make_pair(0, static_cast<int>(std::min<long long>(x1, w)));
    }
    auto [x0, x1] = GetBarRange(s, duration, step, e, w);
    // Short files still get 5 pixels, even where that runs past the axis' right edge.
    if (x1 <= x0) {
        x1 = x0 + 5;
    }
    return std::make_pair(x0, std::min(x1, std::max(w, x0 + 5)));
}

int MinuteAt(int x, int column0Width, int column1Width, int step, int e) {
    if (column1Width <= 0) {
        return e - 12 * step;
    }
    // E 1440, step 120, widths 130 and 600, x 430: 120×302×12/600 = 724 after the window start 0,
    // so 12:04.
    return e - 12 * step + step * (x - column0Width + 2) * 12 / column1Width;
}

RulerTicks ComputeTicks(int width) {
    RulerTicks t;
    // Width 868 gives m 10 and majors at 130, 190 … 850.
    t.m = (width - 148) / 72;
    if (width <= kAxisLeft || t.m < 1) {
        t.m = std::max(t.m, 0);
        return t;  // nothing to space: no ticks rather than an endless walk
    }
    for (int k = 0; k < 13; ++k) {
        t.majors.push_back(kAxisLeft + k * 6 * t.m);
    }
    for (int k = 1; kAxisLeft + k * t.m < width && k < 72; ++k) {
        if (k % 6 != 0) {
            t.minors.push_back(kAxisLeft + k * t.m);
        }
    }
    return t;
}

double ComputeAnchor(int wheelX, int width) {
    const int a = wheelX;
    const int w = width - kAxisLeft;
    // tj cuts the axis into 26 halves; width 650 gives tj(j) = 10(2j − 1), so a in (10, 30) is
    // 1.5, a in (30, 50] is 2, a above 470 is 13 and a up to 10 falls through to 1.
    auto tj = [w](int j) { return w * (2 * j - 1) / 52; };
    if (a > tj(24)) {
        return 13;
    }
    for (int j = 1; j <= 23; ++j) {
        if (j % 2 == 1) {
            if (tj(j) < a && a < tj(j + 1) && (j != 1 || a > 0)) {
                return 1.5 + (j - 1) / 2;
            }
        } else if (tj(j) < a && a <= tj(j + 1)) {
            return 1 + j / 2;
        }
    }
    return 1;
}

bool ApplyWheelZoom(RulerState& s, int delta, double p) {
    s.level = std::clamp(s.level, 0, 4);
    // l counts label steps from the anchor to the window end, and the minute under the anchor
    // stays fixed: level 1, E 600, anchor 7 give l 6 and minute 510, so level 2 ends at 510 + 6×30
    // = 690.
    const double l = 13 - p;
    const int old = s.level;
    if (delta < 0) {
        const int next = std::min(old + 1, 4);
        int e = s.windowEnd;
        // Near midnight, zooming out pins the window to the next level's full length rather than
        // shifting its start before the day begins.
        if (old == 3) {
            e = 1440;
        } else if (old == 0 && e <= 180) {
            e = 180;
        } else if (old == 1 && e <= 360) {
            e = 360;
        } else if (old == 2 && e <= 720) {
            e = 720;
        } else {
            e = static_cast<int>(e - l * StepOfLevel(old) + l * StepOfLevel(next));
        }
        s.level = next;
        s.windowEnd = e;
    } else {
        if (old == 0) {
            return false;
        }
        s.level = old - 1;
        s.windowEnd = static_cast<int>(s.windowEnd - l * StepOfLevel(old) + l * StepOfLevel(s.level));
    }
    if (s.windowEnd < 1 || s.windowEnd > 1440) {
        s.windowEnd = 1440;
    }
    return true;
}

bool ApplyDrag(RulerState& s, int dx, int m, int endAtStart) {
    s.level = std::clamp(s.level, 0, 4);
    const int length = WindowLength(s.level);
    if ((dx < 0 && s.windowEnd == 1440) || (dx > 0 && s.windowEnd == length) || m < 1) {
        return false;
    }
    // Whole label steps of 6 m pixels, truncated: m 10, dx 125 gives 2, so with step 60 an end of
    // 900 becomes 780. Counted from endAtStart, so successive moves of one drag don't add up.
    const int n = dx / m / 6;
    if (n == 0) {
        return false;
    }
    int e = endAtStart - n * StepOfLevel(s.level);
    if (e < 1 || e > 1440) {
        e = 1440;
    }
    // Keeps the window from starting before midnight.
    s.windowEnd = std::max(e, length);
    return true;
}

int NextSegmentIndex(const std::vector<int>& starts, ContinuationState& s) {
    // Playback stops once the playing start reaches the clicked start plus the furthest later
    // start within 10000: clicked 100000 with starts 101500 and 103000 plays both in turn, then
    // returns -1.
    const int cur = s.playingStart;
    for (int st : starts) {
        const int g = st - cur;
        if (g > 0 && st < cur + 10000 && g > s.largestGap) {
            s.largestGap = g;
            s.noLater = false;
        }
    }
    if (cur == s.clickedStart + s.largestGap || s.noLater) {
        return -1;
    }
    // Nearest later start: the first later one in list order, then any nearer one within 10000.
    int best = -1, bestGap = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        if (starts[i] - cur > 0) {
            best = static_cast<int>(i);
            bestGap = starts[i] - cur;
            break;
        }
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        const int g = starts[i] - cur;
        if (g > 0 && g <= 10000 && g < bestGap) {
            best = static_cast<int>(i);
            bestGap = g;
        }
    }
    if (best < 0 || best >= static_cast<int>(starts.size())) {
        return -1;
    }
    // Continuation stays within 10000 of the clicked start.
    if (starts[size_t(best)] - s.clickedStart <= 10000) {
        s.playingStart = starts[size_t(best)];
        return best;
    }
    return -1;
}

int NeighbourFileIndex(const std::vector<int>& starts, int playingStart, bool forward) {
    // 235959 is the largest hhmmss value; equal starts never count, and a tie keeps the earlier
    // index.
    int best = -1, bestGap = 235959;
    for (size_t i = 0; i < starts.size(); ++i) {
        const int g = forward ? starts[i] - playingStart : playingStart - starts[i];
        if (g > 0 && g < bestGap) {
            best = static_cast<int>(i);
            bestGap = g;
        }
    }
    return best;
}
