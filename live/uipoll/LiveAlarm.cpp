// The Live page's side of the UI poll worker: alarm popups for cameras no running cell shows and
// the pending shell opens, all on the GUI thread.
#include <QApplication>

#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/messages/Messages.h"
#include "core/services/ShellOpen.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/VideoWnd.h"
#include "live/uipoll/AlarmPopups.h"
#include "live/uipoll/UiPoll.h"

namespace {
constexpr int kAlarmPopupSeconds = 30;
}

bool CLiveDlg::HandleUiPollMessage(int message, std::intptr_t lParam) {
    switch (message) {
        case UWM_ALARM_POPUP:
            OnAlarm(static_cast<int>(lParam));
            return true;
        case UWM_ALARM_POPUP_CLOSED:
            OnAlarmPopupClosed(reinterpret_cast<CIpCamera*>(lParam));
            return true;
        case UWM_SHELL_OPEN:
            live::OpenPendingShellTargets();
            return true;
        default:
            return false;
    }
}

bool CLiveDlg::IsCameraShownLive(int cameraId) {
    if (!m_bActive || !isVisible()) {
        return false;
    }
    for (CLiveCellDlg* c : GridCells()) {
        if (c->CameraId() == cameraId && !c->IsStopped()) {
            return true;
        }
    }
    return false;
}

void CLiveDlg::OnAlarm(int cameraId) {
    // A cell that shows the camera raises the alarm itself. Behind Playback and Map, or with its
    // cell stopped, nobody sees the camera: its motion pops up (and is logged) like that of a
    // camera no cell shows.
    if (IsCameraShownLive(cameraId)) {
        return;
    }
    QWidget* popup = live::OpenAlarmPopup(cameraId, kAlarmPopupSeconds, this);
    if (popup == nullptr) {
        return;
    }
    // A modal dialog the user works in keeps its place; the popup waits for it (see the popup).
    if (DbGetParamIntOr(kParamOnTop) != 0 && QApplication::activeModalWidget() == nullptr) {
        QWidget* main = MainWindow();
        if (main != nullptr && (main->isMinimized() || !main->isActiveWindow())) {
            main->setWindowState((main->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
            main->show();
            main->raise();
            main->activateWindow();
        }
        // The popup stays in front of the window it brought up.
        popup->raise();
    }
}

void CLiveDlg::OnAlarmPopupClosed(CIpCamera* camera) {
    if (camera == nullptr) {
        return;
    }
    // A cell that took the camera while the popup showed it lost the camera's callbacks and
    // stream when the popup let go: its pictures, and the motion alarms that come with them,
    // stopped. Its display starts again.
    for (CLiveCellDlg* c : GridCells()) {
        if (!c->IsTourActive() && !c->IsStopped() && c->VideoWnd()->Camera() == camera) {
            c->StartVideo();
        }
    }
}
