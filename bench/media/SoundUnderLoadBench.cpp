// Prints, for recordings of real RTSP sources made while the machine is loaded in bursts, every
// stretch where sound the source sent was written as silence. The source shows a white frame and
// plays a 40 ms tone at the same stamp every second, so a flash without its tone (within 40 ms)
// in a file is sound lost, and a flash missing is a picture lost.
// Several cameras at once (G.711 and AAC, over UDP and TCP), one more joining the source later,
// each split into files every 10 s. Load: busy loops on the cores this program may use, switched
// on and off (SIGSTOP/SIGCONT) in bursts; with "pause", the source is also frozen for 0.3-2 s now
// and then (it then sends what it held in a burst).
// With "freeze" instead, this program itself is frozen (SIGSTOP/SIGCONT from a child) for 0.5 s
// up to [freezeMs=4000] now and then, the source going on: the readers then meet a backlog, as
// on a machine that stops serving them for a while; the open deadline stays the default.
// Usage: sound_under_load_bench [seconds=90] [cameras=4] [loops=12] [pause|freeze] [freezeMs]
// Run it on the cores it may load: taskset -c 6,7 sound_under_load_bench ...

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/AviTimeline.h"
#include "fixtures/MediaClips.h"
#include "fixtures/RecordSplitter.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"
#include "fixtures/WriterClip.h"
#include "media/FFMpegContext.h"
#include "session/VideoSession.h"

using namespace ztx::fixtures;

namespace {
struct Camera {
    std::string name;
    std::unique_ptr<RecordSplitter> splitter;
    std::unique_ptr<CUrlVideoSession> session;
};

// Busy loops switched on and off in bursts until `stop`.
void Load(int loops, bool pauseSource, RtspServer* server, const std::atomic<bool>& stop) {
    std::vector<pid_t> pids;
    for (int i = 0; i < loops; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (;;) {
                asm volatile("" ::: "memory");
            }
        }
        if (pid > 0) {
            kill(pid, SIGSTOP);
            pids.push_back(pid);
        }
    }
    std::mt19937 rng(7);
    while (!stop.load()) {
        const int onMs = std::uniform_int_distribution<int>(500, 6000)(rng);
        const int offMs = std::uniform_int_distribution<int>(200, 3000)(rng);
        const size_t on = std::uniform_int_distribution<size_t>(pids.size() / 2, pids.size())(rng);
        for (size_t i = 0; i < on; ++i) {
            kill(pids[i], SIGCONT);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(onMs));
        for (pid_t p : pids) {
            kill(p, SIGSTOP);
        }
        if (pauseSource && server != nullptr && std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
            const int ms = std::uniform_int_distribution<int>(300, 2000)(rng);
            std::printf("  [source frozen %d ms]\n", ms);
            server->Pause();
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            server->Resume();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(offMs));
    }
    for (pid_t p : pids) {
        kill(p, SIGKILL);
        kill(p, SIGCONT);
        waitpid(p, nullptr, 0);
    }
}

// The machine's UDP datagrams dropped for a full receive buffer (other programs' too).
long UdpReceiveDrops() {
    std::ifstream in("/proc/net/snmp");
    std::string line;
    bool header = false;
    while (std::getline(in, line)) {
        if (line.rfind("Udp:", 0) != 0) {
            continue;
        }
        if (!header) {
            header = true;
            continue;
        }
        std::istringstream fields(line.substr(4));
        long v[5] = {};
        for (long& x : v) {
            fields >> x;
        }
        return v[4];
    }
    return -1;
}

struct Tally {
    int files = 0;
    int flashes = 0;
    int silent = 0;       // flashes without their tone
    int lostFlashes = 0;  // flashes missing (more than 1.5 s apart)
    int shortSound = 0;   // files whose sound ends more than 0.2 s before their pictures
};

// Where sound begins after at least 0.1 s of quiet (an AAC tone has a little pre-echo before it,
// which the timeline's tone finder takes for no quiet).
std::vector<double> Onsets(const AviTimeline& t) {
    std::vector<double> out = t.tones;
    for (const auto& [at, length] : t.gaps) {
        if (length >= 0.1) {
            out.push_back(at + length);
        }
    }
    return out;
}

void Report(const Camera& cam, const std::vector<RecordedFile>& files, Tally& all) {
    // An AAC tone starts up to a frame (64 ms) and its pre-echo early.
    const double near = cam.name.rfind("aac", 0) == 0 ? 0.15 : 0.04;
    for (const RecordedFile& f : files) {
        const AviTimeline t = ReadAviTimeline(f.path);
        const std::vector<double> onsets = Onsets(t);
        const std::vector<double> flashes = t.Flashes();
        int silent = 0;
        int lost = 0;
        std::string where;
        double prev = NAN;
        for (double flash : flashes) {
            if (!std::isnan(prev) && flash - prev > 1.5) {
                lost += static_cast<int>(std::lround(flash - prev)) - 1;
            }
            prev = flash;
            if (flash < near || flash + 0.1 > t.soundSeconds) {
                continue;
            }
            bool toned = false;
            for (double tone : onsets) {
                toned = toned || std::fabs(tone - flash) <= near;
            }
            if (!toned) {
                ++silent;
                where += " " + std::to_string(flash).substr(0, 6);
            }
        }
        ++all.files;
        all.flashes += static_cast<int>(flashes.size());
        all.silent += silent;
        all.lostFlashes += lost;
        const double pictures = t.pictures.empty() ? 0.0 : t.pictures.back().t;
        all.shortSound += pictures - t.soundSeconds > 0.2 ? 1 : 0;
        std::printf(
            "  %-10s %-8s pictures %6.2f s sound %6.2f s flashes %3zu tones %3zu without tone %d%s%s\n",
            cam.name.c_str(), f.path.substr(f.path.rfind('/') + 1).c_str(),
            t.pictures.empty() ? 0.0 : t.pictures.back().t, t.soundSeconds, flashes.size(), onsets.size(),
            silent, silent > 0 ? (" at" + where).c_str() : "",
            lost > 0 ? (" flashes lost " + std::to_string(lost)).c_str() : "");
    }
}
}  // namespace

// A child that freezes this process now and then until it is killed.
pid_t StartFreezer(int maxMs) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    std::mt19937 rng(11);
    for (;;) {
        usleep(std::uniform_int_distribution<int>(3000, 9000)(rng) * 1000);
        const int ms = std::uniform_int_distribution<int>(500, std::max(501, maxMs))(rng);
        std::fprintf(stderr, "  [frozen %d ms]\n", ms);
        kill(parent, SIGSTOP);
        usleep(ms * 1000);
        kill(parent, SIGCONT);
    }
}

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 90;
    const int cameras = argc > 2 ? std::atoi(argv[2]) : 4;
    const int loops = argc > 3 ? std::atoi(argv[3]) : 12;
    const bool pauseSource = argc > 4 && std::strcmp(argv[4], "pause") == 0;
    const bool freeze = argc > 4 && std::strcmp(argv[4], "freeze") == 0;
    const int freezeMs = argc > 5 ? std::atoi(argv[5]) : 4000;
    RtspServer::Options o;
    o.clip = MakeClip(RtspFlashToneClip(seconds, 320, 192));
    RtspServer server(o);
    if (o.clip.empty() || !server.IsRunning()) {
        std::printf("no source\n");
        return 1;
    }
    if (!freeze) {
        FFMpegSetOpenTimeoutMs(30000);
    }
    const std::string dir = MakeTempDir("sound_under_load");
    std::vector<std::unique_ptr<Camera>> cams;
    auto open = [&](int i) {
        auto cam = std::make_unique<Camera>();
        const bool aac = i % 2 == 1;
        const bool tcp = (i / 2) % 2 == 1;
        cam->name = std::string(aac ? "aac" : "g711") + (tcp ? "/tcp" : "/udp") + std::to_string(i);
        cam->splitter = std::make_unique<RecordSplitter>(dir + "/" + std::to_string(i), 10);
        std::system(("mkdir -p " + dir + "/" + std::to_string(i)).c_str());
        cam->session = std::make_unique<CUrlVideoSession>();
        if (cam->session->VideoInit(cam->splitter.get(), server.Url(aac ? "/clipaac" : "/clip", tcp).c_str(),
                                    0) != 0 ||
            !cam->splitter->Start(*cam->session)) {
            std::printf("  %s did not open\n", cam->name.c_str());
            return;
        }
        cams.push_back(std::move(cam));
    };
    for (int i = 0; i < cameras; ++i) {
        open(i);
    }
    const long dropsBefore = UdpReceiveDrops();
    std::atomic<bool> stop{false};
    std::thread load(Load, loops, pauseSource, &server, std::cref(stop));
    const pid_t freezer = freeze ? StartFreezer(freezeMs) : -1;
    std::this_thread::sleep_for(std::chrono::seconds(std::min(20, seconds / 3)));
    open(cameras);  // a client joining later
    for (auto& cam : cams) {
        WaitFor([&] { return cam->session->IsPlayFinish(); }, (seconds + 120) * 1000);
    }
    if (freezer > 0) {
        kill(freezer, SIGKILL);
        waitpid(freezer, nullptr, 0);
        kill(getpid(), SIGCONT);
    }
    stop = true;
    load.join();
    Tally all;
    for (auto& cam : cams) {
        const std::vector<RecordedFile> files = cam->splitter->Stop();
        cam->session->VideoFree();
        Report(*cam, files, all);
    }
    std::printf(
        "files %d flashes %d without tone %d flashes lost %d sound short %d; UDP datagrams dropped meanwhile "
        "%ld\n",
        all.files, all.flashes, all.silent, all.lostFlashes, all.shortSound, UdpReceiveDrops() - dropsBefore);
    return 0;
}
