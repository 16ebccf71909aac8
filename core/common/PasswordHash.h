#pragma once

// Login passwords at rest: "pbkdf2-sha256$<iterations>$<salt>$<hash>" (base64), compared in
// constant time. Older stored forms (scrambled, or plain) are still accepted; the caller then
// rewrites the row with PasswordHashMake. An empty stored value means "no password set yet".
//
//   bool upgrade = false;
//   if (PasswordHashCheck(typed, user.password, &upgrade) == 1) { if (upgrade) ...store... }

#include <string>
#include <string_view>

// The stored form of password; empty on failure.
std::string PasswordHashMake(std::string_view password);
// 1 when password matches stored, else 0. upgrade (may be null) is set when stored is an older form.
int PasswordHashCheck(std::string_view password, std::string_view stored, bool* upgrade);
bool PasswordHashIsHash(std::string_view stored);
