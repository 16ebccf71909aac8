#pragma once

// The PTZ panel's arithmetic: slider positions against camera imaging values, focus speeds and
// the press-and-hold pacing of its buttons. Pure functions, called on the GUI thread.

namespace ptz {

// Button ids of the panel.
enum PtzButton : int {
    kTop = 1059,
    kTopLeft = 1060,
    kTopRight = 1061,
    kLeft = 1062,
    kRight = 1063,
    kBottom = 1064,
    kBottomLeft = 1065,
    kBottomRight = 1066,
    kAutoScan = 1067,
    kZoomOut = 1069,
    kZoomIn = 1070,
    kFocusMinus = 1071,
    kFocusPlus = 1072,
    kIrisMinus = 1073,
    kIrisPlus = 1074,
    kLight = 1124,
    kWiper = 1125,
    kSetPreset = 1126,
    kGotoPreset = 1127,
    kClearPreset = 1128,
    kDefault = 1129,
    kAutoFocus = 1139,
    kResetFocus = 1264,
};

// The move direction of a direction or zoom button (0 up ... 7 down-right, 8 zoom out, 9 zoom
// in); -1 for other buttons.
int MoveDirection(int button);

// How often a held button repeats its command: 20 ms for directions, 200 ms for zoom and
// focus; 0 for buttons that do not repeat.
int HoldIntervalMs(int button);

// Slider position 0-100 of a camera value in [min, max]. The span is max - 1 - min as the
// camera ranges have always been read; a range of 1 or less uses max - min instead, and an
// empty range gives 50, so nothing divides by zero.
int SliderFromValue(float value, float min, float max);
// The camera value of a slider position: min + span x position / 100 (same span as above).
float ValueFromSlider(int position, float min, float max);

// Focus speed of a held focus button: focus maximum x speed / 10 for focus minus, focus minimum
// x speed / 10 for focus plus.
float FocusSpeed(bool minus, int speed, float focusMin, float focusMax);

}  // namespace ptz
