#include "devices/DeviceOpeners.h"

#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/services/ShellOpen.h"
#include "devices/DeviceChecks.h"
#include "devices/DeviceDlg.h"
#include "devices/DeviceSheet.h"
#include "devices/SearchDeviceDlg.h"
#include "shell/MainFrame.h"
#include "users/rights/UserRights.h"

namespace devices {

void RegisterDeviceDialogs() {
    // The frame checks the rights (and the groups, for the search) before it opens these.
    CMainFrame::RegisterDialog(ID_DEVICE_MANAGER, [](QWidget* parent) {
        CDeviceDlg dlg(parent);
        dlg.exec();
    });
    CMainFrame::RegisterDialog(ID_SEARCH_DEVICE, [](QWidget* parent) {
        CSearchDeviceDlg dlg(parent);
        dlg.exec();
    });
}

void OpenDeviceManager(QWidget* parent) {
    if (CheckUserRights(parent) == 0) {
        return;
    }
    CDeviceDlg dlg(parent);
    dlg.exec();
}

void OpenSearchDevice(QWidget* parent) {
    if (CheckUserRights(parent) == 0) {
        return;
    }
    int groups = 0;
    if (DbCountGroups(&groups) != 0 || groups <= 0) {
        ShowPrompt(parent, PromptText(900150, "Please select a group first."));
        return;
    }
    CSearchDeviceDlg dlg(parent);
    dlg.exec();
}

void OpenDeviceInformation(QWidget* parent, int cameraId) {
    RunEditSheet(parent, cameraId, false);
}

void OpenCameraWebPage(int cameraId) {
    CameraRecord cam{};
    // Opened by the Live page's UI poll turn: the desktop may take long to start a browser.
    if (DbGetCameraById(cameraId, &cam) == 0 && IsValidIpAddress(cam.ip)) {
        live::SetOpenWebPage(QString::fromUtf8(cam.ip));
    }
}

}  // namespace devices
