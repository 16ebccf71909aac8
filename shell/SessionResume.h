// The session a restart by the watchdog takes up again, and nothing else: the program keeps a
// session file (watchdog/SessionToken.h) while a user is logged in, and a start that the watchdog
// made after the program died brings that user back without a prompt (locked if the program was
// locked). A start by hand, or after a normal end or a log-off, finds no token or no file and
// shows the login dialog as before. No password is stored for this.
//
// GUI thread.
#pragma once

#include <optional>
#include <string>

namespace shell {

// Start-up, before anything else starts a process: takes the token the watchdog handed over and
// removes it from the environment, so no process this one starts inherits it.
void TakeResumeToken();

struct ResumedSession {
    std::string user;
    bool locked = false;
};
// The session to resume: only with a handed-over token equal to the one in the session file.
// The file is consumed either way, so a token works once.
std::optional<ResumedSession> TakeResumedSession();

// Login: the session file for a restart, with a new token. False when it could not be written
// (a restart then asks for a login).
bool SaveSession(const std::string& user, bool locked);
// Lock and unlock: the same user's file again, so a restart comes back locked as the program was.
void SetSessionLocked(bool locked);
// Log-off and a normal end: the file goes, so nothing resumes. Only a file this process wrote.
void EndSession();

}  // namespace shell
