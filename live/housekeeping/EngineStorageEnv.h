// The storage check's world in the running program: free space from statvfs, the local clock,
// the enabled cameras of the settings database that the engine holds, the engine's recording
// calls and the text log. Called on the housekeeping thread.
#pragma once

#include "live/housekeeping/StorageCheck.h"

namespace live::hk {

class CEngineStorageEnv final : public StorageEnv {
public:
    double FreeMb(const std::string& root) override;
    std::time_t Now() override;
    std::vector<int> RecordingCameras() override;
    void SuspendRecording(int cameraId) override;
    void ResumeRecording(int cameraId) override;
    void SetSaveDir(int cameraId, const std::string& root) override;
    std::vector<std::string> OpenFiles() override;
    void Trace(const std::string& line) override;
};

// Free space of the file system holding path in MB; -1 when it cannot be read.
double FreeSpaceMb(const std::string& path);

// "recorddir", "free" and "DeleteOldFiles" as they stand now.
StorageSettings ReadStorageSettings();

}  // namespace live::hk
