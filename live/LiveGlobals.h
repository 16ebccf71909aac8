// Program-wide values the live view reads or writes. Threads share them without further locking,
// so each is atomic; texts are guarded by their own mutex.
#pragma once

#include <QPoint>
#include <QString>
#include <atomic>
#include <mutex>

namespace live {

// Set by the shell (main frame, login).
extern std::atomic<bool> g_bD3DOutput;  // frames drawn through the accelerated renderer
extern std::atomic<int> g_nSmoothMode;  // param "MSmoothMode"
extern std::atomic<bool> g_bLoggedIn;
extern std::atomic<bool> g_bFullScreen;
extern std::atomic<bool> g_bHideCellTitleBars;
extern std::atomic<bool> g_bHidePtzPanel;

// Live view.
extern std::atomic<double> g_dLiveZoom;  // digital zoom of the live grid, 1.0 for none
extern std::atomic<int> g_nLiveWheelX, g_nLiveWheelY;
extern std::atomic<bool> g_bMuteAll;
extern std::atomic<bool> g_bMuteOthers;
extern std::atomic<bool> g_bSelectedCameraOffline;

// Playback (set by the playback page).
extern std::atomic<bool> g_bPlaybackRunning;  // a recording plays; live sound is muted
extern std::atomic<bool> g_bPlaybackAudio;
extern std::atomic<double> g_dPlayZoom;

// Current recording root and the folder queued for the shell.
QString RecordDrive();
void SetRecordDrive(const QString& root);
QString TakeOpenFolder();
void SetOpenFolder(const QString& folder);

}  // namespace live
