#pragma once
// Fixed-size records shared with the program. Callers zero them; texts are NUL-terminated UTF-8.

struct Ov_Namespace {
    char media[256];    // media service address
    char imaging[256];  // imaging service address
    char ptz[256];      // PTZ service address
    char device[256];   // device service address
    char events[256];   // event service address
};
static_assert(sizeof(Ov_Namespace) == 1280);

struct Network {
    char address[64];
    char netmask[64];
    char gateway[64];
    char gateway2[64];  // SetNetwork reads this only when gateway is empty
    int port;           // web (HTTP) port; 0 leaves it unchanged on SetNetwork
};
static_assert(sizeof(Network) == 260);

// One media profile. first = encoder frame-rate limit (0 unknown), second = width x height of its
// video encoder, so a larger second measure is the higher-quality stream.
struct Media {
    char token[64];
    int first;
    int second;
    char videoSource[64];  // the profile's video source token, for the imaging calls
    char reserved[12];
};
static_assert(sizeof(Media) == 148);

// Ranges in the order brightness, saturation, contrast, sharpness.
struct ImagingOption {
    char token[64];
    float range[4][2];  // (min, max)
};
static_assert(sizeof(ImagingOption) == 96);

struct ImagingInfo {
    char token[64];
    float value[4];  // value k uses range k of ImagingOption
};
static_assert(sizeof(ImagingInfo) == 80);

struct FocusOption {
    char token[64];
    float min;
    float max;
};
static_assert(sizeof(FocusOption) == 72);

struct FocusMoveInfo {
    char token[64];
    float speed;
    int reserved;
};
static_assert(sizeof(FocusMoveInfo) == 72);
