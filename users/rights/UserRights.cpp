/*
 * Gates administrative actions on a global administrator flag and recognises the administrator's
 * name.
 */
#include "users/rights/UserRights.h"

#include <strings.h>

#include "core/controls/Prompt.h"
#include "core/services/Globals.h"

int CheckUserRights(QWidget* parent) {
    if (g_bAdministrator.load() != 0) {
        return 1;
    }
    ShowPrompt(parent, PromptText(900143, "Insufficient User Permissions."));
    return 0;
}

bool IsAdministratorName(const char* name) {
    // strcasecmp ignores case, so "Admin" and "ADMIN" both match; a null name gives false.
    return name != nullptr && strcasecmp(name, "admin") == 0;
}
