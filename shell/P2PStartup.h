// Where the P2P client reaches a device's UID and the device or relay itself, read from the
// settings store at start-up (before any camera opens). Values of the group
// SOFTWARE/Ostrilane/ZTX (~/.config/Ostrilane/ZTX.conf):
//   P2PUidServer  "host" or "host:port" of the UID query (missing: 127.0.0.1, port 80)
//   P2PServer     "host:port" of the device or relay (missing: $ZTX_P2P_SERVER, else
//                 127.0.0.1:32100)
//   P2PUidKey     the key UIDs are encoded with (missing: the built-in one)
// A value that does not parse is traced and the default stays. GUI thread.
#pragma once

inline constexpr const char* kRegP2PUidServer = "P2PUidServer";
inline constexpr const char* kRegP2PServer = "P2PServer";
inline constexpr const char* kRegP2PUidKey = "P2PUidKey";

void ApplyP2PSettings();
