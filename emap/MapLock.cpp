/*
 * Keeps one process-wide map-lock flag and the checks built on it. CheckMapEdit tests the lock
 * first, so a locked map never reaches the rights prompt.
 */
#include "emap/MapLock.h"

#include "core/controls/Prompt.h"
#include "users/rights/UserRights.h"

namespace emap {

namespace {
bool g_bMapLocked = false;
}

bool IsMapLocked() {
    return g_bMapLocked;
}

void SetMapLocked(bool locked) {
    g_bMapLocked = locked;
}

bool RefuseWhileLocked(QWidget* parent) {
    if (!g_bMapLocked) {
        return false;
    }
    ShowPrompt(parent, PromptText(900096, "The map is locked!"));
    return true;
}

bool CheckMapEdit(QWidget* parent) {
    return !RefuseWhileLocked(parent) && CheckUserRights(parent) == 1;
}

}  // namespace emap
