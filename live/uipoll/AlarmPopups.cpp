/*
 * Forwards popup requests to hooks installed at run time and kept in one function-local static;
 * with no hook set, opening returns null and closing does nothing.
 */
#include "live/uipoll/AlarmPopups.h"

namespace live {
namespace {
AlarmPopupHooks& Hooks() {
    static AlarmPopupHooks hooks;
    return hooks;
}
}  // namespace

void SetAlarmPopupHooks(AlarmPopupHooks hooks) {
    Hooks() = std::move(hooks);
}

QWidget* OpenAlarmPopup(int cameraId, int autoCloseSeconds, QObject* closedReceiver) {
    return Hooks().open ? Hooks().open(cameraId, autoCloseSeconds, closedReceiver) : nullptr;
}

void CloseAlarmPopups() {
    if (Hooks().closeAll) {
        Hooks().closeAll();
    }
}

}  // namespace live
