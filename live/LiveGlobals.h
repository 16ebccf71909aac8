// Program-wide values the live view reads or writes. Threads share them without further locking,
// so each is atomic; texts are guarded by their own mutex.
#pragma once

#include <QPoint>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

#include "core/services/Globals.h"
#include "core/services/ShellOpen.h"  // SetOpenFolder, TakeOpenFolder

namespace live {

// Set by the shell (main frame, login) and the playback page.
using ::g_bD3DOutput;
using ::g_bFullScreen;
using ::g_bHideCellTitleBars;
using ::g_bHidePtzPanel;
using ::g_bLoggedIn;
using ::g_bPlaybackAudio;
using ::g_bPlaybackRunning;
using ::g_nSmoothMode;

// Live view.
extern std::atomic<double> g_dLiveZoom;  // digital zoom of the live grid, 1.0 for none
extern std::atomic<int> g_nLiveWheelX, g_nLiveWheelY;
extern std::atomic<bool> g_bMuteAll;
extern std::atomic<bool> g_bMuteOthers;
extern std::atomic<bool> g_bSelectedCameraOffline;

// Digital zoom of the playback window, and its last wheel point in the video window.
extern std::atomic<double> g_dPlayZoom;
extern std::atomic<int> g_nPlayWheelX, g_nPlayWheelY;

// Current recording root.
QString RecordDrive();
void SetRecordDrive(const QString& root);
// The storage check's and Local Settings' changes of the drive and every write of a camera's save
// folder go through one lock (live/SaveFolderInUse.h for the writers that only follow the drive),
// so a folder read before a change is never written after it. Runs fn under that lock; fn may read and set
// the drive and the engine's cameras, and must not take the lock again.
void WithDriveChangeLock(const std::function<void()>& fn);

// Record Settings were saved (roots, floor, clean-up, log ages): the storage check, which keeps
// them in memory, reads them again at its next turn. Any thread; the settings are stored before.
void StorageSettingsChanged();
int StorageSettingsGeneration();

}  // namespace live
