#include "live/LiveGlobals.h"

namespace live {

std::atomic<double> g_dLiveZoom{1.0};
std::atomic<int> g_nLiveWheelX{0}, g_nLiveWheelY{0};
std::atomic<bool> g_bMuteAll{false};
std::atomic<bool> g_bMuteOthers{false};
std::atomic<bool> g_bSelectedCameraOffline{false};

std::atomic<double> g_dPlayZoom{1.0};

namespace {
std::mutex g_TextLock;
QString g_RecordDrive;
std::atomic<int> g_nStorageSettings{0};
}  // namespace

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

}  // namespace live
