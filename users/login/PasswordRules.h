#pragma once

#include <QString>

// A password may hold no double quote and no apostrophe.
bool HasQuoteCharacter(const QString& password);
// The refusal text of a new password (empty when it is acceptable).
QString NewPasswordProblem(const QString& password);
// A random token that stands for a remembered password.
std::string MakeRememberToken();
