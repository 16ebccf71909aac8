// The alarm popups the Live page opens for cameras that no cell shows. The window belongs to the
// map (emap/CameraPopupDlg, which sits above live/ in the build), so it plugs its two functions
// in here (RegisterAlarmPopups in emap/MapPageSetup.h); until then no popup opens. GUI thread only.
#pragma once

#include <functional>

class QObject;
class QWidget;

namespace live {

struct AlarmPopupHooks {
    // Opens a popup for the camera, closed after autoCloseSeconds unless pinned; on close
    // UWM_ALARM_POPUP_CLOSED goes to closedReceiver. Null when the camera is unknown.
    std::function<QWidget*(int cameraId, int autoCloseSeconds, QObject* closedReceiver)> open;
    // Closes every alarm popup (their streams end with them).
    std::function<void()> closeAll;
};

void SetAlarmPopupHooks(AlarmPopupHooks hooks);
QWidget* OpenAlarmPopup(int cameraId, int autoCloseSeconds, QObject* closedReceiver);
void CloseAlarmPopups();

}  // namespace live
