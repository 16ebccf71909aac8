/*
 * Maps PTZ panel buttons to move directions and repeat intervals. It also converts between slider
 * positions 0-100 and camera values, with both directions using one shared span so that they
 * agree.
 */
#include "live/ptz/PtzMath.h"

#include <algorithm>
#include <cmath>

namespace ptz {

namespace {
// The span of a range; 0 when the range is empty or reversed.
double Span(float min, float max) {
    // Example: min 0, max 255 gives 254. Min 0, max 1 gives 0 here, so the range falls back to the
    // whole width 1. Min equal to max gives 0.
    const double span = static_cast<double>(max) - 1.0 - min;
    if (span > 0.0) {
        return span;
    }
    const double whole = static_cast<double>(max) - min;
    return whole > 0.0 ? whole : 0.0;
}
}  // namespace

int MoveDirection(int button) {
    switch (button) {
        case kTop:
            return 0;
        case kBottom:
            return 1;
        case kLeft:
            return 2;
        case kRight:
            return 3;
        case kTopLeft:
            return 4;
        case kTopRight:
            return 5;
        case kBottomLeft:
            return 6;
        case kBottomRight:
            return 7;
        case kZoomOut:
            return 8;
        case kZoomIn:
            return 9;
        default:
            return -1;
    }
}

int HoldIntervalMs(int button) {
    const int direction = MoveDirection(button);
    if (direction >= 0 && direction <= 7) {
        return 20;
    }
    if (direction >= 8 || button == kFocusMinus || button == kFocusPlus) {
        return 200;
    }
    return 0;
}

int SliderFromValue(float value, float min, float max) {
    const double span = Span(min, max);
    if (span <= 0.0 || !std::isfinite(value)) {
        return 50;
    }
    // Example: value 127 in 0..255 gives 127 x 100 / 254 = 50; the cast truncates after clamping.
    const double pos = (static_cast<double>(value) - min) * 100.0 / span;
    return static_cast<int>(std::clamp(pos, 0.0, 100.0));
}

float ValueFromSlider(int position, float min, float max) {
    // Positions outside 0-100 are clamped; position 50 in 0..255 gives 0 + 254 x 0.5 = 127.
    return static_cast<float>(min + Span(min, max) * std::clamp(position, 0, 100) * 0.01);
}

float FocusSpeed(bool minus, int speed, float focusMin, float focusMax) {
    return static_cast<float>((minus ? focusMax : focusMin) * speed * 0.1);
}

}  // namespace ptz
