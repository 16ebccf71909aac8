/*
 * Keeps a process-wide map from MAC to a P2PDeviceEntry holding session, channel and codec values,
 * so COvP2PCamera instances can share and reuse them. The recursive P2PTableLock guards the map,
 * and callers may already hold it when these functions lock it again. Entries are created only by
 * InsertP2PDeviceEntry; the other functions ignore unknown MACs. Returned pointers stay valid
 * until P2PFreeDeviceTable clears the map.
 */
#include "p2p/P2PDeviceTable.h"

#include <map>
#include <memory>
#include <string>

#include "P2PSdk.h"
#include "p2p/OvP2PCamera.h"

namespace {

std::map<std::string, std::unique_ptr<P2PDeviceEntry>>& Table() {
    // A function-local static is built on first use, and C++ makes that construction thread-safe.
    static std::map<std::string, std::unique_ptr<P2PDeviceEntry>> table;
    return table;
}

}  // namespace

std::recursive_mutex& P2PTableLock() {
    static std::recursive_mutex m;
    return m;
}

std::mutex& P2PUidLock() {
    static std::mutex m;
    return m;
}

P2PDeviceEntry* FindP2PDeviceEntry(const char* macId) {
    if (!macId)
        return nullptr;
    std::lock_guard<std::recursive_mutex> l(P2PTableLock());
    auto it = Table().find(macId);
    return it == Table().end() ? nullptr : it->second.get();
}

P2PDeviceEntry* InsertP2PDeviceEntry(const char* macId) {
    std::lock_guard<std::recursive_mutex> l(P2PTableLock());
    // operator[] creates an empty slot for a new MAC, and an existing entry is returned unchanged.
    auto& slot = Table()[macId];
    if (!slot)
        slot = std::make_unique<P2PDeviceEntry>();
    return slot.get();
}

void ResetP2PDeviceEntry(const char* macId) {
    std::lock_guard<std::recursive_mutex> l(P2PTableLock());
    if (P2PDeviceEntry* e = FindP2PDeviceEntry(macId))
        e->Reset();
}

void P2PFreeDeviceTable() {
    std::lock_guard<std::recursive_mutex> l(P2PTableLock());
    // Sessions kept for reuse end with the engine, so no receiver outlives it.
    for (auto& [mac, e] : Table()) {
        // Channels are stopped before their sessions are closed, the same order dropSessionLocked
        // uses.
        if (e->nChannelID >= 0)
            avClientStop(e->nChannelID);
        if (e->nSessionID >= 0)
            IOTC_Session_Close(e->nSessionID);
    }
    Table().clear();
}

int GetP2PVideoCodec(COvP2PCamera* cam) {
    std::lock_guard<std::recursive_mutex> l(P2PTableLock());
    const P2PDeviceEntry* e = cam ? FindP2PDeviceEntry(cam->m_szMacId) : nullptr;
    // Returns -1 when the camera is null or its MAC has no entry.
    return e ? e->nVideoCodec : -1;
}

void SetP2PVideoCodec(COvP2PCamera* cam, int codec) {
    std::lock_guard<std::recursive_mutex> l(P2PTableLock());
    if (P2PDeviceEntry* e = cam ? FindP2PDeviceEntry(cam->m_szMacId) : nullptr)
        e->nVideoCodec = codec;
}

int GetP2PAudioCodec(COvP2PCamera* cam) {
    std::lock_guard<std::recursive_mutex> l(P2PTableLock());
    const P2PDeviceEntry* e = cam ? FindP2PDeviceEntry(cam->m_szMacId) : nullptr;
    return e ? e->nAudioCodec : -1;
}

void SetP2PAudioCodec(COvP2PCamera* cam, int codec) {
    std::lock_guard<std::recursive_mutex> l(P2PTableLock());
    if (P2PDeviceEntry* e = cam ? FindP2PDeviceEntry(cam->m_szMacId) : nullptr)
        e->nAudioCodec = codec;
}
