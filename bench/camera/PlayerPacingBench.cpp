// Plays a generated 10 s clip at speed levels 0, 101 and 104 and prints, per level, the expected
// frame interval and the mean absolute error of the measured intervals. Then plays a 10 s clip
// whose pictures from 2 s to 8 s come once a second (empty chunks hold them) and prints how long
// it played against its span, and how far each picture came from its own time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "fixtures/MediaClips.h"
#include "player/RecordPlayer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
    std::mutex m;
    std::vector<Clock::time_point> at;
    static int OnFrame(void*, void* user, unsigned char*, int, int) {
        auto* t = static_cast<Times*>(user);
        std::lock_guard<std::mutex> lock(t->m);
        t->at.push_back(Clock::now());
        return 0;
    }
};

}  // namespace

int main() {
    ztx::fixtures::ClipOptions opts;
    opts.seconds = 10.0;
    const std::string clip = ztx::fixtures::MakeClip(opts);
    if (clip.empty()) {
        std::fprintf(stderr, "cannot generate the clip\n");
        return 1;
    }
    CRecordPlayer player;
    std::printf("level  expected_ms  frames  mean_interval_ms  mean_abs_error_ms\n");
    for (int level : {0, 101, 104}) {
        Times times;
        player.SetVideoBufCallBack(&Times::OnFrame, &times);
        if (player.PlayFile(clip, true) != 0) {
            std::fprintf(stderr, "cannot play %s\n", clip.c_str());
            return 1;
        }
        player.SetSpeedLevel(level);
        const double expected = player.GetTicksPerFrame() * 2.0;
        while (!player.IsPlayFinish()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        player.Stop();
        player.SetVideoBufCallBack(nullptr, nullptr);
        double sum = 0, err = 0;
        size_t n = 0;
        // The first pictures after the start are delivered at once by design; skip them.
        for (size_t i = 3; i < times.at.size(); ++i) {
            const double d = std::chrono::duration<double, std::milli>(times.at[i] - times.at[i - 1]).count();
            sum += d;
            err += std::fabs(d - expected);
            ++n;
        }
        std::printf("%5d  %11.1f  %6zu  %16.2f  %17.2f\n", level, expected, times.at.size(),
                    n ? sum / n : 0.0, n ? err / n : 0.0);
    }
    // The held stretch: each picture against its slot's time from the first picture.
    Times times;
    player.SetVideoBufCallBack(&Times::OnFrame, &times);
    const std::string held = ztx::fixtures::MakeClip(ztx::fixtures::HeldStretchClip());
    if (held.empty() || player.PlayFile(held, true) != 0) {
        std::fprintf(stderr, "cannot play the held clip\n");
        return 1;
    }
    while (!player.IsPlayFinish()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    player.Stop();
    player.SetVideoBufCallBack(nullptr, nullptr);
    std::vector<int> slots;
    for (int slot = 0; slot < 250; ++slot) {
        if (slot < 50 || slot >= 200 || slot % 25 == 12) {
            slots.push_back(slot);
        }
    }
    if (times.at.size() != slots.size()) {
        std::fprintf(stderr, "held clip: %zu pictures, %zu expected\n", times.at.size(), slots.size());
        return 1;
    }
    const auto ms = [&](size_t i) { return std::chrono::duration<double, std::milli>(times.at[i] - times.at[0]).count(); };
    double err = 0, worst = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        const double e = std::fabs(ms(i) - slots[i] * 40.0);
        err += e;
        worst = std::max(worst, e);
    }
    std::printf("\nheld clip: span_s  first_to_last_picture_s (expected 9.96)  held_stretch_s (expected 5.52)"
                "  mean_abs_error_ms  worst_error_ms\n");
    std::printf("           %6.2f  %38.2f  %30.2f  %17.2f  %14.2f\n", 10.0, ms(slots.size() - 1) / 1000,
                (ms(56) - ms(50)) / 1000, err / slots.size(), worst);
    return 0;
}
