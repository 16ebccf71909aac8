// Starts the camera probe against a peer that accepts and never answers, sets the abort flag
// after 300 ms and prints how long the probe took to return after that, over several rounds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "devices/CameraProbe.h"
#include "fixtures/SilentServer.h"
#include "onvif/Abort.h"

int main() {
    ztx::fixtures::SilentServer silent;
    std::vector<double> ms;
    for (int round = 0; round < 10; ++round) {
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        std::thread worker([&] {
            onvif::ScopedAbortFlag flag(&cancel);
            devices::ProbeRequest request;
            request.ip = "127.0.0.1";
            request.port = std::to_string(silent.Port());
            request.user = "admin";
            request.password = "pw";
            request.readNetwork = true;
            devices::ProbeResult result;
            devices::ProbeCamera(request, &result);
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto t0 = std::chrono::steady_clock::now();
        cancel = true;
        worker.join();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("probe end after Cancel, hung device, %zu rounds: median %.1f ms, max %.1f ms\n", ms.size(),
                ms[ms.size() / 2], ms.back());
    return 0;
}
