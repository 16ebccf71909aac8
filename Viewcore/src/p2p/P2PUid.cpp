// UID query over HTTP and UID decoding.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "p2p/OvP2PCamera.h"
#include "p2p/P2PDeviceTable.h"
#include "p2p/P2PLog.h"
#include "p2p/P2PSettings.h"

namespace {

// Limit for each single wait on the socket (the connect, each send, each receive), so a whole
// query can take longer than this.
constexpr int kWaitMs = 5000;
constexpr size_t kReplyCap = 4096;      // including the terminator
const char kEndMarker[] = " OK\\r\\n";  // literal backslashes, as the server sends them

// Owns a descriptor and closes it on scope exit, so each early return in get_p2p_uid releases the
// socket.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Splits at the last colon, and the port stays 80 without one. "h:80x", "h:0" and an empty host
// such as ":8080" all fail.
bool SplitHostPort(const std::string& setting, std::string& host, int& port) {
    host = setting;
    port = 80;
    const auto colon = setting.rfind(':');
    if (colon != std::string::npos) {
        char* end = nullptr;
        const long p = std::strtol(setting.c_str() + colon + 1, &end, 10);
        if (*end != 0 || p <= 0 || p > 65535)
            return false;
        host = setting.substr(0, colon);
        port = static_cast<int>(p);
    }
    return !host.empty();
}

// Retries poll after a signal interruption; true only when the descriptor became ready before the
// timeout, false on timeout or error.
bool WaitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return r == 1;
}

}  // namespace

// Accepts 1 to 31 characters, each a letter, digit, ':' or '-'; null is refused.
bool P2PValidMacId(const char* macId) {
    if (!macId)
        return false;
    const size_t n = std::strlen(macId);
    if (n == 0 || n > 31)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(macId[i]);
        if (!std::isalnum(c) && c != ':' && c != '-')
            return false;
    }
    return true;
}

// Percent-encodes every non-alphanumeric byte as uppercase hex, e.g. "AA:BB" becomes "AA%3ABB".
std::string P2PUidQueryTarget(const char* macId) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string target = "/p2p/getuid.asp?MACID=";
    for (const char* p = macId; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isalnum(c)) {
            target += static_cast<char>(c);
        } else {
            target += '%';
            target += kHex[c >> 4];
            target += kHex[c & 0x0F];
        }
    }
    return target;
}

// Needs status 200 on an HTTP/1.0 or 1.1 status line, then, after the blank line ending the
// headers, "UID=" with exactly 40 hex digits and the end marker. The digits and a terminator go
// into hex41, which must hold 41 bytes.
int P2PParseUidReply(const char* reply, char* hex41) {
    if (!reply || !hex41)
        return -1;
    // Only a successful HTTP answer counts.
    int status = 0;
    if (std::sscanf(reply, "HTTP/1.%*[01] %d", &status) != 1 || status != 200)
        return -1;
    const char* body = std::strstr(reply, "\r\n\r\n");
    if (!body)
        return -1;
    const char* start = std::strstr(body, "UID=");
    if (!start)
        return -1;
    start += 4;
    for (int i = 0; i < 40; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(start[i])))
            return -1;
    if (std::strncmp(start + 40, kEndMarker, sizeof(kEndMarker) - 1) != 0)
        return -1;
    std::memcpy(hex41, start, 40);
    hex41[40] = 0;
    return 0;
}

// Turns the 40 hex digits into 20 bytes and XORs them with the MD5 of the decode key followed by
// the device ID. Bytes 16 to 19, past the 16-byte digest, are XORed with 1. The result goes into
// out, cut to size - 1 characters.
int COvP2PCamera::decode_uid(const char* hex, const char* macId, char* out, int size) {
    if (!hex || !macId || !out || size <= 0 || std::strlen(hex) != 40)
        return -1;
    unsigned char value[20];
    for (int i = 0; i < 20; ++i) {
        const char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
            !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return -1;
        value[i] = static_cast<unsigned char>(std::strtoul(pair, nullptr, 16));
    }
    const std::string text = P2PGetUidDecodeKey() + macId;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int dlen = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &dlen, EVP_md5(), nullptr) != 1 || dlen != 16)
        return -1;
    char uid[21];
    for (int i = 0; i < 20; ++i)
        uid[i] = static_cast<char>(value[i] ^ (i < 16 ? digest[i] : 1));
    uid[20] = 0;
    // A decoded zero byte ends the string early, so out may hold fewer than 20 characters.
    std::snprintf(out, static_cast<size_t>(size), "%s", uid);
    return 0;
}

// Holds the UID lock, so one query runs at a time. Resolves the configured host, connects without
// blocking, sends a GET for the device ID, then reads until the end marker, a full buffer or a
// quiet wait, and parses and decodes the reply into uid. m_bNotActive is set only when the request
// went out but no UID came from the reply.
int COvP2PCamera::get_p2p_uid(char* uid, int size, const char* macId) {
    std::lock_guard<std::mutex> uidLock(P2PUidLock());
    m_bNotActive = 0;
    P2PLog("=====get_p2p_uid==%s=begin=", macId ? macId : "");
    if (!uid || size <= 0 || !P2PValidMacId(macId)) {
        P2PLog("=====get_p2p_uid== device ID refused ==");
        return -1;
    }
    std::string host;
    int port = 80;
    const std::string setting = P2PGetUidServerHost();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    // Only IPv4 is resolved, and only the first address returned is tried.
    if (!SplitHostPort(setting, host, port) ||
        getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res) {
        P2PLog("=P2P========Error1 in socket address: %s", setting.c_str());
        return -1;
    }
    Socket sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (sock.fd() < 0) {
        freeaddrinfo(res);
        return -1;
    }
    const int rc = ::connect(sock.fd(), res->ai_addr, res->ai_addrlen);
    freeaddrinfo(res);
    // A non-blocking connect normally reports EINPROGRESS; any other error ends the query at once.
    if (rc != 0 && errno != EINPROGRESS)
        return -1;
    if (rc != 0) {
        if (!WaitFor(sock.fd(), POLLOUT, kWaitMs)) {
            P2PLog("=====get_p2p_uid== detect connect (by select) timeout ==");
            return -1;
        }
        int err = 0;
        socklen_t len = sizeof(err);
        // Writability alone does not show that the connect worked: SO_ERROR holds its outcome.
        if (getsockopt(sock.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
            return -1;
    }

    const std::string requestText = "GET " + P2PUidQueryTarget(macId) + " HTTP/1.1\nHost: " + host + ":" +
                                    std::to_string(port) + "\n\r\n\r\n";
    const char* request = requestText.c_str();
    const size_t reqLen = requestText.size();
    size_t sent = 0;
    // send may take only part of the request; the loop goes on from where it stopped, waiting up
    // to kWaitMs for room before each try.
    while (sent < reqLen) {
        if (!WaitFor(sock.fd(), POLLOUT, kWaitMs))
            return -1;
        const ssize_t n = ::send(sock.fd(), request + sent, reqLen - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return -1;
        sent += static_cast<size_t>(n);
    }

    char reply[kReplyCap];
    size_t got = 0;
    // One byte stays free for the terminator so strstr can scan what has arrived after each read.
    // Reading stops at the marker, on close or error, or after kWaitMs without data.
    while (got < kReplyCap - 1 && WaitFor(sock.fd(), POLLIN, kWaitMs)) {
        const ssize_t n = ::recv(sock.fd(), reply + got, kReplyCap - 1 - got, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
        reply[got] = 0;
        if (std::strstr(reply, kEndMarker))
            break;  // the answer is complete
    }
    // Also terminates the buffer when nothing was read, e.g. when the first wait timed out.
    reply[got] = 0;
    P2PLog("=====get_p2p_uid====\nresult url:%s", reply);

    char hex[41];
    if (P2PParseUidReply(reply, hex) != 0 || decode_uid(hex, macId, uid, size) != 0 || uid[0] == 0) {
        m_bNotActive = 1;
        return -1;
    }
    P2PLog("=====get_p2p_uid==%s=end=", macId);
    return 0;
}

// A stored UID of exactly 20 characters is reused without a query; otherwise one is fetched into
// m_szUID, which is cleared on failure. A device that got a UID gets a table entry if it has none;
// the table lock makes the find and the insert act as one step.
int COvP2PCamera::getDeviceUID() {
    if (std::strlen(m_szUID) == 20) {
        P2PLog("Old UID:%s! Not neccessary to get from network", m_szUID);
        return 0;
    }
    P2PLog("Old UID:%s is illegal! Now to get uid from network", m_szUID);
    const int r = get_p2p_uid(m_szUID, sizeof(m_szUID), m_szMacId);
    if (r != 0)
        m_szUID[0] = 0;
    if (m_szUID[0]) {
        std::lock_guard<std::recursive_mutex> t(P2PTableLock());
        if (FindP2PDeviceEntry(m_szMacId)) {
            P2PLog("macID:%s already exist!", m_szMacId);
        } else {
            P2PLog("macID:%s not found, Now to insert!", m_szMacId);
            InsertP2PDeviceEntry(m_szMacId);
        }
    }
    return r;
}
