#pragma once

#include <mutex>

class COvP2PCamera;

// What is kept per device ID across stream reopens: -1 in every field means "none".
struct P2PDeviceEntry {
    int nSessionID = -1;
    int nChannelID = -1;
    int nVideoCodec = -1;
    int nAudioCodec = -1;
    void Reset() { *this = P2PDeviceEntry{}; }
};

// Guards the table and the fields of its entries.
std::recursive_mutex& P2PTableLock();
// One UID query at a time.
std::mutex& P2PUidLock();

// The entry of a device ID, or nullptr. Entries live until P2PFreeDeviceTable().
P2PDeviceEntry* FindP2PDeviceEntry(const char* macId);
// The entry of a device ID, inserted with all values -1 when missing.
P2PDeviceEntry* InsertP2PDeviceEntry(const char* macId);
// Resets an existing entry to its initial values.
void ResetP2PDeviceEntry(const char* macId);
// Closes the sessions and channels kept in the table and frees every entry (engine shutdown).
void P2PFreeDeviceTable();

int GetP2PVideoCodec(COvP2PCamera* cam);
void SetP2PVideoCodec(COvP2PCamera* cam, int codec);
int GetP2PAudioCodec(COvP2PCamera* cam);
void SetP2PAudioCodec(COvP2PCamera* cam, int codec);
