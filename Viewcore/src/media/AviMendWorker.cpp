#include "media/AviMendWorker.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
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
// Files that could not be read, each with when it is tried again.
std::deque<std::pair<std::chrono::steady_clock::time_point, AviMendJob>> g_retries;  // g_queueLock
bool g_stop = false;                                                                 // guarded by g_queueLock

// False when the file could not be read: it is kept as it is for another try.
bool Mend(AviMendJob& job) {
    AviCutEnd end;
    const bool ok = job.fd >= 0 ? FFMpegEndFailedAviFd(job.fd, job.path.c_str(), job.videoKeys, &end)
                                : FFMpegEndFailedAvi(job.path.c_str(), job.videoKeys, &end);
    job.fd = -1;  // taken over: a next try goes by the path, which the file keeps until it is named
    if (!ok && end.error != 0) {
        CamLog("%s cannot be read for its mend (%s): kept as it is%s", job.path.c_str(),
               std::strerror(-end.error), end.error == -ENOENT ? "" : ", tried again");
        return end.error == -ENOENT;  // gone: nothing left to mend
    }
    const int64_t pictures = ok ? end.pictures : 0;
    if (pictures > 0 && !end.indexed && !end.waitsForRoom) {
        // Not mended (a layout this writer never makes): no name is given, the start-up tries it.
        CamLog("%s holds %lld pictures but could not be mended: kept under its name as it is",
               job.path.c_str(), static_cast<long long>(pictures));
        return true;
    }
    CamLog("%s ends after a failed write: %lld pictures%s", job.path.c_str(),
           static_cast<long long>(pictures), end.indexed || pictures == 0 ? "" : ", no index yet");
    int seconds = 0;
    if (pictures == 0) {
        // A header without a picture is no recording: nothing could play it.
        std::remove(job.path.c_str());
    } else if (job.freq > 0) {
        ztx::avi::PatchVideoFreq(job.path.c_str(), job.freq);
    }
    if (pictures > 0 && job.freq > 0) {
        seconds = ztx::avi::NameSeconds(end.videoChunks, job.freq);
    }
    if (job.done) {
        job.done(pictures, seconds, end.indexed);
    }
    return true;
}
// Moves the files due for another try (all of them once the worker stops) back into the queue.
void RequeueDue(std::chrono::steady_clock::time_point now) {
    while (!g_retries.empty() && (g_stop || g_retries.front().first <= now)) {
        g_jobs.push_back(std::move(g_retries.front().second));
        g_retries.pop_front();
    }
}

void Work() {
    std::unique_lock lock(g_queueLock);
    for (;;) {
        const auto ready = [] { return g_stop || !g_jobs.empty(); };
        if (g_retries.empty()) {
            g_queued.wait(lock, ready);
        } else {
            g_queued.wait_until(lock, g_retries.front().first, ready);
        }
        RequeueDue(std::chrono::steady_clock::now());
        if (g_jobs.empty()) {
            if (g_stop) {
                return;  // stopped with nothing left: every file handed over is mended or kept
            }
            continue;
        }
        AviMendJob job = std::move(g_jobs.front());
        g_jobs.pop_front();
        const auto mine = g_inWork.insert(g_inWork.end(), job.path);
        const bool last = g_stop;
        lock.unlock();
        const bool done = Mend(job);
        lock.lock();
        if (!done && !last) {
            g_retries.emplace_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(kMendRetryMs),
                                   std::move(job));
        } else if (!done) {
            // Its unfinished name stays: the next start-up finishes it.
            CamLog("%s keeps its unfinished name: it could not be read before the end", job.path.c_str());
        }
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
    for (const auto& retry : g_retries) {
        out.push_back(retry.second.path);
    }
    return out;
}
