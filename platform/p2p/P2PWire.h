#pragma once

// Framing of the P2P TCP protocol (PROTOCOL.md), shared by the client library and the simulator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ztxp2p {

enum MsgType : uint16_t {
    kHello = 1,
    kHelloOk = 2,
    kAuth = 3,
    kAuthOk = 4,
    kIoCtrl = 5,
    kVideo = 6,
    kAudio = 7,
    kBye = 8,
    kPing = 9,
    kError = 15,
};

constexpr uint16_t kMagic = 0x5A50;  // "ZP"
constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxPayload = 4u << 20;
constexpr size_t kNonceSize = 16;
constexpr size_t kProofSize = 32;

struct Msg {
    uint16_t type = 0;
    std::vector<uint8_t> body;
};

void PutU16(std::vector<uint8_t>& out, uint16_t v);
void PutU32(std::vector<uint8_t>& out, uint32_t v);
uint16_t GetU16(const uint8_t* p);
uint32_t GetU32(const uint8_t* p);

// HMAC-SHA256 keyed with the password over nonce || user: the password itself never crosses the wire.
std::array<uint8_t, kProofSize> AuthProof(const std::string& password, const uint8_t* nonce,
                                          const std::string& user);
bool ProofEqual(const uint8_t* a, const uint8_t* b);

// One TCP connection carrying framed messages.
class Conn {
public:
    explicit Conn(int fd) : fd_(fd) {}
    ~Conn();
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    int fd() const { return fd_; }
    // false when the connection is broken.
    bool Send(uint16_t type, const uint8_t* data, size_t len);
    bool Send(uint16_t type, const std::vector<uint8_t>& body) {
        return Send(type, body.data(), body.size());
    }
    // 1 = a message, 0 = nothing within timeoutMs, -1 = closed or a malformed frame.
    int Recv(Msg& out, int timeoutMs);
    // Wakes a blocked Recv/Send in another thread; the connection is dead afterwards.
    void Shutdown();

private:
    int fd_;
    std::vector<uint8_t> rx_;
};

// Connects to host:port within timeoutMs; -1 on failure.
int ConnectTcp(const std::string& host, uint16_t port, int timeoutMs);

}  // namespace ztxp2p
