#include "live/worker/CameraRows.h"

#include <atomic>
#include <mutex>

#include "live/worker/LiveStore.h"

namespace live {

namespace {

std::atomic<unsigned> g_nGeneration{1};
std::atomic<int> g_nReads{0};
// Guards the cached list and its generation, and lets one reader at a time fill it. Taken before
// the database lock, never while holding it.
std::mutex g_Lock;
CameraRows g_pRows;
unsigned g_nRowsGeneration = 0;

}  // namespace

CameraRows CachedCameraRows() {
    std::lock_guard<std::mutex> lock(g_Lock);
    // Taken before the read: a change announced while the store is read leaves the list stale
    // for the next call.
    const unsigned generation = g_nGeneration.load();
    if (g_pRows != nullptr && g_nRowsGeneration == generation) {
        return g_pRows;
    }
    std::vector<CameraRecord> rows;
    ++g_nReads;
    if (LiveStore().DbGetCameras(1, &rows) < 0) {
        return nullptr;
    }
    g_pRows = std::make_shared<const std::vector<CameraRecord>>(std::move(rows));
    g_nRowsGeneration = generation;
    return g_pRows;
}

void InvalidateCameraRows() {
    ++g_nGeneration;
}

unsigned CameraRowsGeneration() {
    return g_nGeneration.load();
}

int CameraRowReads() {
    return g_nReads.load();
}

}  // namespace live
