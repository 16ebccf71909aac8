#pragma once

// Debug lines of the P2P client. Never pass a password.
void P2PLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
