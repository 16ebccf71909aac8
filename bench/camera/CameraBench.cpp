/*
 * Times motion detection on a busy 1920x1080 picture, as a one-byte luma plane or as three-byte
 * BGR, both through the enabled per-frame run and through the bare analysis, and times JPEG
 * encoding from YUV420 and from BGR. Each JPEG benchmark writes to a file named after the process
 * id and removes it when its loop ends.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "motion/MotionDetector.h"
#include "record/JpegWriter.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

// A busy picture (gradients plus noise) so the encoder and the detector do real work.
std::vector<unsigned char> Picture(size_t bytes, unsigned seed) {
    std::vector<unsigned char> p(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        // Linear congruential noise of 0 to 3 is added to a ramp that rises every 64 bytes; the
        // byte cast wraps the ramp every 16384 bytes.
        seed = seed * 1103515245u + 12345u;
        p[i] = static_cast<unsigned char>((i / 64) + ((seed >> 16) & 3));
    }
    return p;
}

// Mean cost per delivered frame: the detector analyses every fourth one.
void BM_MotionDetect(benchmark::State& state) {
    const bool yuv = state.range(0) != 0;
    // One byte a pixel for YUV (the luma plane, 2,073,600 bytes), three for BGR (6,220,800 bytes).
    const size_t bytes = static_cast<size_t>(kW) * kH * (yuv ? 1 : 3);
    const auto a = Picture(bytes, 1);
    CMotionDetector d;
    d.SetDetectEnable(true);
    d.SetDetectSpaceTime(0);
    d.Init(nullptr, kW, kH, yuv);
    for (int i = 0; i < 40; ++i) {
        d.MotionDetectRun(a.data(), kW, kH);  // past the start-up pictures
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.MotionDetectRun(a.data(), kW, kH));
    }
    state.SetLabel(yuv ? "YUV" : "BGR");
}
BENCHMARK(BM_MotionDetect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One full analysis (no motion: every cell is examined).
void BM_MotionAnalyse(benchmark::State& state) {
    const bool yuv = state.range(0) != 0;
    const size_t bytes = static_cast<size_t>(kW) * kH * (yuv ? 1 : 3);
    const auto a = Picture(bytes, 1);
    CMotionDetector d;
    // Detection is not enabled here; ALgMotionDetect is called directly on every iteration.
    d.Init(nullptr, kW, kH, yuv);
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.ALgMotionDetect(a.data(), kW, kH));
    }
    state.SetLabel(yuv ? "YUV" : "BGR");
}
BENCHMARK(BM_MotionAnalyse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::string OutPath() {
    return "/tmp/ztx_bench_" + std::to_string(::getpid()) + ".jpg";
}

void BM_JpegFromYuv(benchmark::State& state) {
    // YUV420 holds 1.5 bytes a pixel: 3,110,400 bytes for this size.
    const auto yuv = Picture(static_cast<size_t>(kW) * kH * 3 / 2, 2);
    const std::string path = OutPath();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SaveJPGFromYUV420(yuv.data(), path.c_str(), kW, kH));
    }
    unlink(path.c_str());
}
BENCHMARK(BM_JpegFromYuv)->Unit(benchmark::kMillisecond);

void BM_JpegFromBgr(benchmark::State& state) {
    const auto bgr = Picture(static_cast<size_t>(kW) * kH * 3, 3);
    const std::string path = OutPath();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SaveJPG(path.c_str(), bgr.data(), kW, kH, 3));
    }
    unlink(path.c_str());
}
BENCHMARK(BM_JpegFromBgr)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
