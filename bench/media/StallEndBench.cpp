// Prints the stall end time: seconds from a live source's last picture (when the proxy in front
// of the loopback RTSP server sent its last video packet) to the stream's end (the reader
// finished), for a source that goes silent without closing its connection, once with its sound
// going on and once without, at the open deadline the program uses (5 s by default), decoding on.
// Each source stays silent for 3 deadlines, so a stream that outlives a second deadline shows.
// Usage: stall_end_bench [runs] [deadline ms]   (3 runs, 5000 ms when not given)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/RtspProxy.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"
#include "media/FFMpegContext.h"
#include "session/VideoSession.h"

using namespace ztx::fixtures;

namespace {

class Pictures : public CVideoSessionOwner {
public:
    int DoVideoBuffer(CVideoSession*, unsigned char*, int, int) override {
        ++count;
        return 0;
    }
    int DoAudioBuffer(CVideoSession*, unsigned short*, int) override { return 0; }
    std::atomic<int> count{0};
};

// Seconds from the last picture sent to the stream's end; negative when it did not open or end.
double StallEnd(const RtspServer& server, RtspProxy::Mode mode, int deadlineMs) {
    constexpr int kSilentAfterMs = 2000;
    RtspProxy proxy(server.Port(), {{.mode = mode, .afterMs = kSilentAfterMs, .forMs = 3 * deadlineMs}});
    Pictures pictures;
    CUrlVideoSession session;
    FFMpegSetOpenTimeoutMs(kDeadlineMs);  // the loopback source may be slow to start
    if (session.VideoInit(&pictures, proxy.Url("/h264pcmu20").c_str(), 0) != 0) {
        return -1;
    }
    session.SetDecodeEnbale(1);
    FFMpegSetOpenTimeoutMs(deadlineMs);
    const bool ended = WaitFor(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // 2 ms steps, not the 20 ms poll
            return session.IsPlayFinish();
        },
        kSilentAfterMs + 4 * deadlineMs + 10000);
    const auto end = std::chrono::steady_clock::now();
    session.VideoFree();
    if (!ended || pictures.count.load() == 0) {
        return -1;
    }
    return std::chrono::duration<double>(end - proxy.LastVideoSent()).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int deadlineMs = argc > 2 ? std::max(500, std::atoi(argv[2])) : 5000;
    RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    RtspServer server(options);
    if (!server.Start()) {
        std::printf("the loopback RTSP server did not start\n");
        return 1;
    }
    server.Url("/h264pcmu20");  // held ready
    std::printf("stall end time: seconds from the last picture to the stream's end (deadline %.1f s)\n",
                deadlineMs / 1000.0);
    struct Case {
        const char* name;
        RtspProxy::Mode mode;
    };
    for (const Case& c : {Case{"silent, sound goes on", RtspProxy::Mode::kDropVideo},
                          Case{"silent, nothing at all", RtspProxy::Mode::kDrop}}) {
        std::vector<double> seconds;
        for (int i = 0; i < runs; ++i) {
            seconds.push_back(StallEnd(server, c.mode, deadlineMs));
        }
        std::printf("  %-24s", c.name);
        for (double s : seconds) {
            if (s < 0) {
                std::printf("  (no end)");
            } else {
                std::printf("  %.2f", s);
            }
        }
        std::printf("\n");
    }
    return 0;
}
