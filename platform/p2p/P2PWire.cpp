/*
 * Provides big-endian integer encoding, the login proof, and framed messages over one TCP socket.
 * Each message is an 8-byte header (magic, type and payload length) followed by at most 4 MiB of
 * payload. Conn::Send writes a whole frame at once, and Conn::Recv buffers stream bytes until a
 * complete frame is present. ConnectTcp opens the socket with a bounded connect; the Conn that
 * receives the descriptor closes it when destroyed.
 */
#include "P2PWire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ztxp2p {

// The high byte goes first, so kMagic 0x5A50 is written as 0x5A then 0x50.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<uint8_t>(v >> s));
}

uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Each byte is widened to uint32_t before shifting. Otherwise a first byte of 0x80 or more shifted
// left by 24 would overflow a signed int.
uint32_t GetU32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The output is always 32 bytes. The length HMAC reports is not checked.
std::array<uint8_t, kProofSize> AuthProof(const std::string& password, const uint8_t* nonce,
                                          const std::string& user) {
    std::vector<uint8_t> msg(nonce, nonce + kNonceSize);
    msg.insert(msg.end(), user.begin(), user.end());
    std::array<uint8_t, kProofSize> out{};
    unsigned int len = 0;
    HMAC(EVP_sha256(), password.data(), static_cast<int>(password.size()), msg.data(), msg.size(), out.data(),
         &len);
    return out;
}

// The time CRYPTO_memcmp takes does not depend on where the two proofs first differ.
bool ProofEqual(const uint8_t* a, const uint8_t* b) {
    return CRYPTO_memcmp(a, b, kProofSize) == 0;
}

Conn::~Conn() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Shuts the socket down without closing it. The descriptor number stays valid for a thread still
// inside Recv or Send until the destructor closes it.
void Conn::Shutdown() {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

// Payloads that Recv would reject on the other side are refused here. The whole frame is built in
// one buffer so that a single loop writes it.
bool Conn::Send(uint16_t type, const uint8_t* data, size_t len) {
    if (fd_ < 0 || len > kMaxPayload)
        return false;
    std::vector<uint8_t> buf;
    buf.reserve(kHeaderSize + len);
    PutU16(buf, kMagic);
    PutU16(buf, type);
    PutU32(buf, static_cast<uint32_t>(len));
    if (len)
        buf.insert(buf.end(), data, data + len);
    size_t off = 0;
    while (off < buf.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd_, buf.data() + off, buf.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

int Conn::Recv(Msg& out, int timeoutMs) {
    for (;;) {
        // A complete message already buffered is returned without polling. Bytes after it stay in
        // rx_ for the next call.
        if (rx_.size() >= kHeaderSize) {
            // A bad magic means the stream cannot be realigned, so the connection counts as
            // broken.
            if (GetU16(rx_.data()) != kMagic)
                return -1;
            const uint32_t len = GetU32(rx_.data() + 4);
            // The length is checked before waiting for the body, so rx_ never waits on more than 8
            // bytes plus 4 MiB.
            if (len > kMaxPayload)
                return -1;
            if (rx_.size() >= kHeaderSize + len) {
                out.type = GetU16(rx_.data() + 2);
                out.body.assign(rx_.begin() + kHeaderSize, rx_.begin() + kHeaderSize + len);
                rx_.erase(rx_.begin(), rx_.begin() + kHeaderSize + len);
                return 1;
            }
        }
        pollfd pfd{fd_, POLLIN, 0};
        // Each poll waits up to timeoutMs again, so a frame arriving in pieces can take longer
        // than timeoutMs in total.
        const int pr = ::poll(&pfd, 1, timeoutMs);
        if (pr < 0 && errno == EINTR)
            continue;
        if (pr < 0)
            return -1;
        if (pr == 0)
            return 0;
        uint8_t chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return -1;
        rx_.insert(rx_.end(), chunk, chunk + n);
    }
}

int ConnectTcp(const std::string& host, uint16_t port, int timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0 || !res)
        return -1;
    // The socket is opened non-blocking so that connect can be abandoned after timeoutMs.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        freeaddrinfo(res);
        return -1;
    }
    int rc = ::connect(fd, res->ai_addr, res->ai_addrlen);
    freeaddrinfo(res);
    if (rc != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    // The socket becomes writable once the connect finishes either way. SO_ERROR tells success
    // from failure.
    if (rc != 0) {
        pollfd pfd{fd, POLLOUT, 0};
        int err = 0;
        socklen_t elen = sizeof(err);
        if (::poll(&pfd, 1, timeoutMs) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &elen) != 0 ||
            err) {
            ::close(fd);
            return -1;
        }
    }
    // The socket is switched back to blocking for Conn's send and recv loops. TCP_NODELAY sends
    // small control messages without delay.
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

}  // namespace ztxp2p
