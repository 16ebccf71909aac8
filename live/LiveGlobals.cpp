/*
 * Holds the program-wide live and playback values with their starting values, and keeps the record
 * drive text and a storage settings counter private behind accessors. The drive text is read and
 * set under its own mutex. WithDriveChangeLock serializes whole drive changes under a separate
 * lock.
 */
#include "live/LiveGlobals.h"

namespace live {

std::atomic<double> g_dLiveZoom{1.0};
std::atomic<int> g_nLiveWheelX{0}, g_nLiveWheelY{0};
std::atomic<bool> g_bMuteAll{false};
std::atomic<bool> g_bMuteOthers{false};
std::atomic<bool> g_bSelectedCameraOffline{false};

std::atomic<double> g_dPlayZoom{1.0};
std::atomic<int> g_nPlayWheelX{0}, g_nPlayWheelY{0};

namespace {
std::mutex g_TextLock;
QString g_RecordDrive;
std::atomic<int> g_nStorageSettings{0};
// Taken before the engine's locks, the database lock and g_TextLock; never while one is held.
std::mutex g_DriveChangeLock;
}  // namespace

// The counter only rises: a reader that kept 3 sees 4 after the next save and knows to reload.
void StorageSettingsChanged() {
    ++g_nStorageSettings;
}

int StorageSettingsGeneration() {
    return g_nStorageSettings.load();
}

QString RecordDrive() {
    std::lock_guard<std::mutex> lock(g_TextLock);
    return g_RecordDrive;
}

void SetRecordDrive(const QString& root) {
    std::lock_guard<std::mutex> lock(g_TextLock);
    g_RecordDrive = root;
}

// fn runs with the lock held, so every drive change and save-folder write passed in here happens
// one at a time.
void WithDriveChangeLock(const std::function<void()>& fn) {
    std::lock_guard<std::mutex> lock(g_DriveChangeLock);
    fn();
}

}  // namespace live
