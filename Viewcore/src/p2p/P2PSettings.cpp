/*
 * Keeps the UID server host and the UID decoding key behind one mutex, and replaces either only
 * when the new value passes a format check. Getters return copies, so callers never hold the lock.
 * The P2P server address is not kept here but passed straight to the SDK.
 */
#include "p2p/P2PSettings.h"

#include <cctype>
#include <cstring>
#include <mutex>

#include "P2PSdk.h"

namespace {

std::mutex g_lock;
std::string g_uidHost = "127.0.0.1";
std::string g_uidKey = "KTPWODLE19761103";

// A key is exactly 16 characters: eight uppercase ASCII letters followed by eight decimal digits.
bool ValidKey(const char* key) {
    if (std::strlen(key) != 16)
        return false;
    for (int i = 0; i < 8; ++i)
        if (key[i] < 'A' || key[i] > 'Z')
            return false;
    for (int i = 8; i < 16; ++i)
        if (!std::isdigit(static_cast<unsigned char>(key[i])))
            return false;
    return true;
}

// A host of 1 to 255 characters passes when each is a letter, digit, '.', '-' or ':', so a port
// after a colon is allowed.
bool ValidHost(const char* host) {
    const size_t n = std::strlen(host);
    if (n == 0 || n > 255)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = host[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':')
            return false;
    }
    return true;
}

}  // namespace

int P2PSetUidServerHost(const char* host) {
    if (!host || !ValidHost(host))
        return -1;
    std::lock_guard<std::mutex> l(g_lock);
    g_uidHost = host;
    return 0;
}

std::string P2PGetUidServerHost() {
    std::lock_guard<std::mutex> l(g_lock);
    return g_uidHost;
}

int P2PSetUidDecodeKey(const char* key) {
    if (!key || !ValidKey(key))
        return -1;
    std::lock_guard<std::mutex> l(g_lock);
    g_uidKey = key;
    return 0;
}

std::string P2PGetUidDecodeKey() {
    std::lock_guard<std::mutex> l(g_lock);
    return g_uidKey;
}

int P2PSetServerAddress(const char* host, unsigned short port) {
    return ZtxP2PSetServer(host, port);
}
