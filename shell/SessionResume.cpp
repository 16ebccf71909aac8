/*
 * Keeps process-wide state for the watchdog's restart handshake. TakeResumeToken stores the
 * handed-over token once, and TakeResumedSession checks it against the session file's token.
 * SaveSession, SetSessionLocked and EndSession write, rewrite and remove that file for the
 * logged-in user.
 */
#include "shell/SessionResume.h"

#include <cstdlib>
#include <utility>

#include "core/log/Trace.h"
#include "shell/SingleInstance.h"
#include "watchdog/SessionToken.h"

namespace shell {
namespace {
std::string g_handedToken;  // from the watchdog, until the login takes it
std::string g_sessionUser;  // the user of the session file this process wrote
bool g_wroteSession = false;

std::string SessionPath() {
    return CSingleInstance::SessionPath().toStdString();
}
}  // namespace

void TakeResumeToken() {
    if (const char* token = std::getenv(ztx::watchdog::kResumeTokenEnv)) {
        g_handedToken = token;
    }
    ::unsetenv(ztx::watchdog::kResumeTokenEnv);
}

std::optional<ResumedSession> TakeResumedSession() {
    if (g_handedToken.empty()) {
        return std::nullopt;
    }
    // The stored token is emptied before anything else, so a second call returns nullopt even when
    // the check below fails.
    const std::string handed = std::exchange(g_handedToken, std::string());
    const std::string path = SessionPath();
    const auto record = ztx::watchdog::ReadSessionFile(path);
    // The file is removed before the comparison, so a mismatch also leaves nothing for a later
    // restart.
    ztx::watchdog::RemoveSessionFile(path);
    if (!record || !ztx::watchdog::SameToken(record->token, handed)) {
        TraceA(1, "The restart's session token does not match; the login dialog is shown");
        return std::nullopt;
    }
    return ResumedSession{record->user, record->locked};
}

bool SaveSession(const std::string& user, bool locked) {
    const std::string token = ztx::watchdog::NewSessionToken();
    const bool ok = !token.empty() && ztx::watchdog::WriteSessionFile(SessionPath(), {token, user, locked});
    if (!ok) {
        TraceA(1, "The session file could not be written; a restart will ask for a login");
        ztx::watchdog::RemoveSessionFile(SessionPath());
    }
    // The user is remembered even when writing failed, so a later lock or unlock tries again with
    // a fresh token.
    g_sessionUser = user;
    g_wroteSession = true;
    return ok;
}

void SetSessionLocked(bool locked) {
    if (g_wroteSession) {
        SaveSession(g_sessionUser, locked);
    }
}

void EndSession() {
    if (g_wroteSession) {
        ztx::watchdog::RemoveSessionFile(SessionPath());
        g_wroteSession = false;
        g_sessionUser.clear();
    }
}

}  // namespace shell
