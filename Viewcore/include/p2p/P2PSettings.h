#pragma once

#include <string>

// Settings of the P2P client. The main program sets them from its settings store at start-up.

// UID server as "host" or "host:port" (port 80 when none is given). Default "127.0.0.1".
int P2PSetUidServerHost(const char* host);
std::string P2PGetUidServerHost();

// Key the UID server encodes UIDs with: eight capital letters then eight digits.
// Default "KTPWODLE19761103". A text of another form is refused (-1).
int P2PSetUidDecodeKey(const char* key);
std::string P2PGetUidDecodeKey();

// Device or relay that P2P sessions connect to (default 127.0.0.1:32100).
int P2PSetServerAddress(const char* host, unsigned short port);
