#pragma once

// The program-wide recording and housekeeping settings behind "Record Settings": what is stored
// where, the checks on recording roots and the free-space floor, and how a saved change reaches
// the engine. GUI thread (settings database, settings store, autostart file).
//
//   StorageSettings s = LoadStorageSettings();
//   if (CheckRecordRoot(path) != RootCheck::Ok) refuse;
//   SaveStorageSettings(s, before);  ApplyStorageToEngine(s, before);

#include <QString>
#include <string>
#include <vector>

inline constexpr int kMinFreeMb = 500;

struct StorageSettings {
    std::vector<std::string> roots;  // the first is the current recording root
    int freeMb = 1024;
    int deletePolicy = 2;  // 0 never, 1 normal (single files), 2 quick (day folders)
    int deleteOpLog = 4;
    int deleteAlarmLog = 4;
    int recordLengthIndex = 5;  // minutes = (index + 1) * 5
    int smoothMode = 0;
    int showType = 0;  // 0 accelerated, 1 QPainter (from the next start)
    int onTop = 0;
    bool autoStart = false;
};

// Stored values or their defaults. A stored floor below 500 MB is raised and written back.
StorageSettings LoadStorageSettings();

enum class RootCheck { Ok, NotAbsolute, Missing, NotFolder };
// A recording root must be an absolute path of an existing folder; the program never creates it.
RootCheck CheckRecordRoot(const std::string& path);
QString RootCheckMessage(RootCheck check, const QString& path);

// Size in MB of the volume that holds path as the program can fill it (without the blocks kept
// for the system, which free space never counts); < 0 when it cannot be read.
double UsableSizeMb(const std::string& path);
// A root whose usable size is below the floor can never be above it, so nothing would ever be
// recorded there: the message that refuses it, empty when the volume is large enough (or its
// size cannot be read).
QString SmallVolumeMessage(const std::string& path, int floorMb);
// A root whose room above the floor cannot hold what the cameras record in one file length
// (bytesPerSec for fileSec): recording stops for a moment each time it fills and the newest
// recordings are deleted. The warning, empty when the room is enough or nothing records.
QString SmallRoomMessage(const std::string& path, int floorMb, int fileSec, double bytesPerSec);

// The floor as stored: at least 500 MB.
int ClampFreeMb(int mb);
// Free-space edit while typing: more than 3 characters that read below 500 become "500".
QString FreeTextOnChange(const QString& text);
// Free-space edit when it loses focus: empty or 500 or less becomes "500".
QString FreeTextOnLeave(const QString& text);

// Seconds of a recording file for a length index (index 5 gives 1800).
inline int MaxFileSecForIndex(int index) {
    return index * 300 + 300;
}

// Writes every setting (params, the clean-up policy in the settings store, the autostart file).
// Roots must be checked before. 0, or -1 when something could not be written (what could be
// written is written).
int SaveStorageSettings(const StorageSettings& s, const StorageSettings& before);
// Hands the saved settings to the running program: a new first root, or a list without the root
// in use, becomes the recording root of every camera the engine holds and the current recording
// drive (otherwise the root in use stays, and with nothing changed nothing moves); the file
// length reaches every camera the engine holds, a changed smoothness every camera; the Live
// page's storage check reads changed settings again.
void ApplyStorageToEngine(const StorageSettings& s, const StorageSettings& before);
// The one place that gives the engine's cameras a new file length.
void SetEngineMaxFileSec(int seconds);
