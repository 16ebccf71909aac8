// Prints the recording's CPU per camera against `ffmpeg -c copy` of the same streams, in one run
// on one machine: N loopback RTSP streams (H.264 + G.711, 25 fps) each received by the engine
// (decoding off) and by one ffmpeg process copying it into an AVI file. Per camera, % of one core:
// the engine receiving only, the engine receiving and recording, and ffmpeg; then the ratio of
// the recording to ffmpeg.
// Usage: record_cpu_bench [cameras] [seconds]   (8 and 20 when not given)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/MediaClips.h"
#include "fixtures/RtspServer.h"
#include "session/VideoSession.h"

using namespace ztx::fixtures;

namespace {

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// utime + stime of a child process.
double ChildCpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::atof(field.c_str());
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

pid_t StartCopy(const std::string& url, const std::string& out) {
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", url.c_str(), "-c", "copy", "-f", "avi",
               out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

class Sink : public CVideoSessionOwner {
public:
    int DoVideoBuffer(CVideoSession*, unsigned char*, int, int) override { return 0; }
    int DoAudioBuffer(CVideoSession*, unsigned short*, int) override { return 0; }
};

}  // namespace

int main(int argc, char** argv) {
    const int cameras = argc > 1 ? std::atoi(argv[1]) : 8;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    RtspServer server;
    const std::string url = server.Url("/h264pcmu");
    const std::string dir = MakeTempDir("record_cpu_bench");

    Sink sink;
    std::vector<std::unique_ptr<CUrlVideoSession>> sessions;
    for (int c = 0; c < cameras; ++c) {
        auto s = std::make_unique<CUrlVideoSession>();
        if (s->VideoInit(&sink, url.c_str(), 1) != 0) {
            std::printf("open failed\n");
            return 1;
        }
        sessions.push_back(std::move(s));
    }
    std::vector<pid_t> copies;
    for (int c = 0; c < cameras; ++c) {
        copies.push_back(StartCopy(url, dir + "/copy" + std::to_string(c) + ".avi"));
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));

    const auto measure = [&](double* engine, double* ffmpeg) {
        double copies0 = 0;
        for (pid_t p : copies) {
            copies0 += ChildCpuSeconds(p);
        }
        const double c0 = ProcessCpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        double copies1 = 0;
        for (pid_t p : copies) {
            copies1 += ChildCpuSeconds(p);
        }
        *engine = 100.0 * (ProcessCpuSeconds() - c0) / wall / cameras;
        *ffmpeg = 100.0 * (copies1 - copies0) / wall / cameras;
    };
    double receiving = 0;
    double ffmpegA = 0;
    measure(&receiving, &ffmpegA);
    for (int c = 0; c < cameras; ++c) {
        sessions[c]->StartSaveAvi((dir + "/rec" + std::to_string(c) + ".avi").c_str());
    }
    double recording = 0;
    double ffmpegB = 0;
    measure(&recording, &ffmpegB);
    for (auto& s : sessions) {
        s->StopSaveAvi();
        s->VideoFree();
    }
    for (pid_t p : copies) {
        kill(p, SIGINT);
        waitpid(p, nullptr, 0);
    }
    const double ffmpeg = (ffmpegA + ffmpegB) / 2;
    std::printf(
        "%d cameras (642x362 H.264 25 fps + G.711 over loopback RTSP), %d s each, %% of one core per camera:\n"
        "  engine receiving only %.2f, receiving and recording %.2f (the writer %.2f); ffmpeg -c copy %.2f\n"
        "  recording / ffmpeg -c copy: %.2f\n",
        cameras, seconds, receiving, recording, recording - receiving, ffmpeg,
        ffmpeg > 0 ? recording / ffmpeg : 0.0);
    return 0;
}
