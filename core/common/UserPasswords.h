#pragma once

// Login passwords of table user, stored only as salted hashes (core/common/PasswordHash.h).
//
//   bool notSet = false;
//   if (UserCheckPassword("admin", typed, &notSet) == 1) ...login...
//   if (notSet) ...ask for a first password, then UserSetPassword("admin", chosen, 0)...

// 1 the password matches, 0 it does not or the user is unknown, -1 database failure.
// notSet (may be null) is true when the user has no password yet (the check then gives 0).
// An older stored form that matches is rewritten as a hash.
int UserCheckPassword(const char* userid, const char* password, bool* notSet);
// Stores the hash of password and the autologin flag; 0 / -1.
int UserSetPassword(const char* userid, const char* password, int autologin);
// Sets the autologin flag, keeping the stored password; 0 / -1.
int UserSetAutoLogin(const char* userid, int autologin);
