// The storage check's world in the running program: free space from statvfs, the local clock,
// the enabled cameras of the settings database that the engine holds (the camera rows kept in
// memory, CachedCameraRows), the engine's recording calls and the text log. Called on the
// housekeeping thread.
#pragma once

#include <functional>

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
    std::vector<std::string> WaitingFiles() override;
    void Trace(const std::string& line) override;
};

// Free space of the file system holding path in MB; -1 when it cannot be read. statvfs, unless
// a source was set.
double FreeSpaceMb(const std::string& path);
// Replaces statvfs (tests: a quota over a real folder); an empty function restores it. Any thread.
void SetFreeSpaceSource(std::function<double(const std::string&)> source);

// Files one storage check may unlink in the running program.
inline constexpr int kMaxFilesPerCheck = 512;
// Recordings written within this many seconds are deleted to make room only when recording would
// stop without it.
inline constexpr int kKeepNewestSec = 120;
// Replaces kKeepNewestSec (tests: a disk that fills in seconds); < 0 restores it. Any thread.
void SetKeepNewestSeconds(int seconds);

// "recorddir" and "free" from the live store and "DeleteOldFiles" as they stand now.
StorageSettings ReadStorageSettings();

// Bytes a second that a file being written grows by: its size over the time since the start in
// its name, or, when it began only seconds ago, the size over the length of the newest finished
// recording of the same camera in its folder. 0 when neither can be read.
double RecordRate(const std::string& openPath, std::time_t now);
// The sum of RecordRate over every file the engine is writing now.
double RecordingBytesPerSecond();

}  // namespace live::hk
