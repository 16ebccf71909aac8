// The session file that lets a restart by the watchdog take up the session of a program that
// died: the user, whether the program was locked, and a one-time random token (no password).
// The running program writes it at login, lock and unlock and removes it at log-off and at a
// normal end; the watchdog reads the token when the program dies and hands it to the program it
// starts (environment kResumeTokenEnv); that program resumes only when the token matches, and
// removes the file in any case. The file lives in the user's private runtime folder, mode 0600.
//
// Plain POSIX, any thread.
#pragma once

#include <optional>
#include <string>

namespace ztx::watchdog {

inline constexpr const char* kResumeTokenEnv = "ZTX_RESUME_TOKEN";

struct SessionRecord {
    std::string token;  // 64 hex characters
    std::string user;   // letters, digits, '_', '-', '.'; at most 63 bytes
    bool locked = false;
};

// A new random token (64 hex characters from the kernel's random source); empty when none could
// be read.
std::string NewSessionToken();
// Replaces the file as a whole (a new file of mode 0600 renamed over the old). False when the
// record is not well formed or the file cannot be written.
bool WriteSessionFile(const std::string& path, const SessionRecord& record);
// The record, only from a regular file (not a link) owned by this user, readable by no one else,
// small and well formed.
std::optional<SessionRecord> ReadSessionFile(const std::string& path);
// Removes the file; a missing file is not an error.
void RemoveSessionFile(const std::string& path);
// Compares two tokens in time that does not depend on where they differ.
bool SameToken(const std::string& a, const std::string& b);

}  // namespace ztx::watchdog
