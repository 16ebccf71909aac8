/*
 * Wires the Live page's alarm popups to the map's camera popups. It also registers the factory
 * that builds CMapDlg as page 2 of the view.
 */
#include "emap/MapPageSetup.h"

#include "emap/CameraPopupDlg.h"
#include "emap/MapDlg.h"
#include "live/uipoll/AlarmPopups.h"
#include "shell/BrenvikView.h"

void RegisterAlarmPopups() {
    live::AlarmPopupHooks hooks;
    hooks.open = [](int cameraId, int seconds, QObject* receiver) -> QWidget* {
        return CCameraPopupDlg::OpenAlarmPopup(cameraId, seconds, receiver);
    };
    hooks.closeAll = [] { CCameraPopupDlg::CloseAlarmPopups(); };
    live::SetAlarmPopupHooks(std::move(hooks));
}

void RegisterMapPage() {
    RegisterAlarmPopups();
    CBrenvikView::SetPageFactory(2, [](QWidget* parent) { return new CMapDlg(parent); });
}
