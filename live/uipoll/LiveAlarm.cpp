// The Live page's side of the UI poll worker: alarm popups for cameras no cell shows and the
// pending shell opens, all on the GUI thread.
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/messages/Messages.h"
#include "core/services/ShellOpen.h"
#include "live/LiveDlg.h"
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

void CLiveDlg::OnAlarm(int cameraId) {
    // A camera a cell shows raises its alarm in the cell.
    if (IsCameraInGrid(cameraId)) {
        return;
    }
    QWidget* popup = live::OpenAlarmPopup(cameraId, kAlarmPopupSeconds, this);
    if (popup == nullptr) {
        return;
    }
    if (DbGetParamIntOr(kParamOnTop) != 0) {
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
    // A cell bound meanwhile shared the popup's stream: it takes the picture back.
    if (camera != nullptr) {
        RefreshCellsOfCamera(camera);
    }
}
