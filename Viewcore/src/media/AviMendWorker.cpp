#include "media/AviMendWorker.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "camera/CamLog.h"
#include "media/AviCutEnd.h"
#include "media/AviHeader.h"

namespace {

// Starting and ending the worker; taken before the queue lock, never while a job runs.
std::mutex g_lifeLock;

// A leaf: nothing else is taken while it is held.
std::mutex g_queueLock;
std::condition_variable g_queued;
std::deque<AviMendJob> g_jobs;    // guarded by g_queueLock
std::list<std::string> g_inWork;  // guarded by g_queueLock: the paths of the jobs taken
bool g_stop = false;              // guarded by g_queueLock

void Mend(AviMendJob& job) {
    AviCutEnd end;
    const bool ok = job.fd >= 0 ? FFMpegEndFailedAviFd(job.fd, job.path.c_str(), job.videoKeys, &end)
                                : FFMpegEndFailedAvi(job.path.c_str(), job.videoKeys, &end);
    const int64_t pictures = ok ? end.pictures : 0;
    CamLog("%s ends after a failed write: %lld pictures%s", job.path.c_str(),
           static_cast<long long>(pictures), end.indexed || pictures == 0 ? "" : ", no index yet");
    int seconds = 0;
    if (job.fd < 0 && pictures == 0) {
        // A header without a picture is no recording: nothing could play it.
        std::remove(job.path.c_str());
    } else if (job.fd < 0 && job.freq > 0) {
        ztx::avi::PatchVideoFreq(job.path.c_str(), job.freq);
    }
    if (pictures > 0 && job.freq > 0) {
        seconds = ztx::avi::NameSeconds(end.videoChunks, job.freq);
    }
    if (job.done) {
        job.done(pictures, seconds);
    }
}

void Work() {
    std::unique_lock lock(g_queueLock);
    for (;;) {
        g_queued.wait(lock, [] { return g_stop || !g_jobs.empty(); });
        if (g_jobs.empty()) {
            return;  // stopped with nothing left: every file handed over is mended
        }
        AviMendJob job = std::move(g_jobs.front());
        g_jobs.pop_front();
        const auto mine = g_inWork.insert(g_inWork.end(), job.path);
        lock.unlock();
        Mend(job);
        lock.lock();
        // Only now: what follows the mend (a pending name or index) is listed before this goes.
        g_inWork.erase(mine);
    }
}

// A job queued after the manager ended (a stream's context freed late) is mended at exit.
struct Worker {
    std::thread thread;  // guarded by g_lifeLock
    ~Worker() { StopAviMends(); }
};
Worker g_worker;

}  // namespace

void QueueAviMend(AviMendJob job) {
    std::lock_guard life(g_lifeLock);
    {
        std::lock_guard lock(g_queueLock);
        g_jobs.push_back(std::move(job));
        g_stop = false;
    }
    g_queued.notify_one();
    if (!g_worker.thread.joinable()) {
        g_worker.thread = std::thread(Work);
    }
}

void StopAviMends() {
    std::lock_guard life(g_lifeLock);
    {
        std::lock_guard lock(g_queueLock);
        g_stop = true;
    }
    g_queued.notify_one();
    if (g_worker.thread.joinable()) {
        g_worker.thread.join();
    }
}

std::vector<std::string> QueuedAviMendPaths() {
    std::lock_guard lock(g_queueLock);
    std::vector<std::string> out(g_inWork.begin(), g_inWork.end());
    for (const AviMendJob& job : g_jobs) {
        out.push_back(job.path);
    }
    return out;
}
