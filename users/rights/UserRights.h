#pragma once

class QWidget;

// 1 when the administrator is logged in; otherwise shows "Insufficient User Permissions."
// and returns 0. Called before every administrative action.
int CheckUserRights(QWidget* parent = nullptr);

// Whether a user name is the administrator's (ignoring case).
bool IsAdministratorName(const char* name);
