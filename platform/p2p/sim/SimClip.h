#pragma once

// The simulator's media: a clip generated with the ffmpeg CLI and cut into device frames.

#include <cstdint>
#include <string>
#include <vector>

namespace ztxsim {

struct ClipOptions {
    std::string video = "h264";  // h264, hevc, mjpeg, mpeg4, none
    std::string audio = "pcmu";  // pcmu, pcma, aac, none
    int width = 320;
    int height = 240;
    int fps = 25;
    int seconds = 2;
    int slices = 1;       // H.264 and HEVC: slices per picture
    int sliceBytes = 0;   // H.264: slices of at most this many bytes, so bigger pictures have more
    std::string workDir;  // where the generated files go
};

struct Clip {
    std::vector<std::vector<uint8_t>> video;  // one device frame each
    std::vector<bool> videoKey;
    std::vector<std::vector<uint8_t>> audio;  // one audio block each
    int audioBlockMs = 40;
};

// Generates and cuts the clip; false with a message on stderr when ffmpeg or the cutting fails.
bool MakeClip(const ClipOptions& want, Clip& out);

// Cutters, exposed for tests.
std::vector<std::vector<uint8_t>> SplitAnnexB(const std::vector<uint8_t>& es, bool hevc);
// One device frame of H.264 or HEVC cut at its slices: the units before the first slice go with
// it, every further slice is a part of its own.
std::vector<std::vector<uint8_t>> SplitSlices(const std::vector<uint8_t>& frame, bool hevc);
std::vector<std::vector<uint8_t>> SplitMpeg4(const std::vector<uint8_t>& es);
std::vector<std::vector<uint8_t>> SplitJpegs(const std::vector<uint8_t>& es);
std::vector<std::vector<uint8_t>> SplitAdts(const std::vector<uint8_t>& es);
// Lays a JPEG out the way the devices send it: a 613-byte header (SOI, JFIF, one DQT with both
// tables, one DHT, SOF0, DRI, SOS) followed by the scan. Empty when the input does not fit.
std::vector<uint8_t> DeviceJpeg(const std::vector<uint8_t>& jpeg);

}  // namespace ztxsim
