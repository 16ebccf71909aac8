// Client side of the P2P SDK calls over our TCP protocol (PROTOCOL.md).

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "P2PSdk.h"
#include "P2PWire.h"

namespace {

using namespace ztxp2p;
using Clock = std::chrono::steady_clock;

// Sessions sit in a fixed table indexed by their ID, so session IDs run from 0 to 127.
// avClientStart2 hands the same number back as the channel index.
constexpr int kMaxSessions = 128;
// Count bound per channel. When the caller falls behind, the 121st waiting video frame pushes out
// the oldest one instead of growing the queue.
constexpr size_t kMaxQueuedVideo = 120;
constexpr size_t kMaxQueuedAudio = 200;
// The engine takes no larger frames; bigger ones are refused as they arrive, so a device or
// relay cannot make the client hold more than these bounds per channel.
constexpr size_t kMaxVideoFrame = 2000000;
// Audio blocks longer than this are dropped as they arrive.
constexpr size_t kMaxAudioFrame = 1024;
// 16 MiB, which is 16777216 bytes. Eight frames at the 2000000-byte maximum total 16000000 bytes,
// so large frames reach this bound long before the 120-frame count.
constexpr size_t kMaxQueuedVideoBytes = 16u << 20;
// Exactly 200 full 1024-byte blocks. No 200 blocks can exceed it, so for audio this byte bound
// never triggers before the count bound does.
constexpr size_t kMaxQueuedAudioBytes = kMaxQueuedAudio * kMaxAudioFrame;
// Bounds both the TCP connect and the wait for the device's answer to the hello in
// IOTC_Connect_ByUID.
constexpr int kConnectTimeoutMs = 5000;

// The number in index is assigned in arrival order among the accepted frames of one channel.
// Frames evicted from a full queue therefore leave gaps in the numbers the caller sees.
struct Frame {
    _FRAMEINFO info{};
    std::vector<uint8_t> data;
    unsigned int index = 0;
};

// Frames waiting for the caller, bounded in count and in bytes; the oldest go first.
struct FrameQueue {
    std::deque<Frame> frames;
    size_t bytes = 0;
    size_t maxCount = 0;
    size_t maxBytes = 0;

    // The new frame is always appended first, then the oldest frames go until both bounds hold.
    // ParseMedia's size limit keeps every frame under maxBytes, so the frame just pushed always
    // survives.
    void Push(Frame&& f) {
        bytes += f.data.size();
        frames.push_back(std::move(f));
        while (frames.size() > maxCount || bytes > maxBytes) {
            bytes -= frames.front().data.size();
            frames.pop_front();
        }
    }
    // Callers check that frames is non-empty first, because front() on an empty deque is
    // undefined.
    Frame Pop() {
        Frame f = std::move(frames.front());
        frames.pop_front();
        bytes -= f.data.size();
        return f;
    }
    void Clear() {
        frames.clear();
        bytes = 0;
    }
};

// Shared between the caller's threads and the session's RxLoop thread. The fields from m downward
// are read and written under m, stop is atomic, and sends from any thread are serialised by
// sendLock.
struct Session {
    std::unique_ptr<Conn> conn;
    std::thread rx;
    std::atomic<bool> stop{false};
    std::mutex sendLock;

    std::mutex m;
    std::condition_variable cv;
    // Set by RxLoop just before it exits and never cleared afterwards. A session that has closed
    // or timed out stays that way until IOTC_Session_Close frees its slot.
    bool remoteClosed = false;
    bool remoteTimeout = false;
    unsigned char mode = IOTC_MODE_LAN;
    // The challenge taken from the device's hello answer. Every login attempt on this session
    // proves the password over it.
    std::array<uint8_t, kNonceSize> nonce{};
    std::string uid;
    std::string remoteIp;
    uint16_t remotePort = 0;
    // True only between a successful avClientStart2 and the next avClientStop or login attempt.
    // RxLoop discards media that arrives while it is false.
    bool started = false;
    // Set back to 0 before each login is sent. While it is 0, RxLoop records the device's answer.
    int authReply = 0;  // 0 waiting, 1 accepted, <0 refused
    unsigned int serviceType = 0;
    int resend = 0;
    unsigned int videoIndex = 0;
    unsigned int audioIndex = 0;
    FrameQueue video{{}, 0, kMaxQueuedVideo, kMaxQueuedVideoBytes};
    FrameQueue audio{{}, 0, kMaxQueuedAudio, kMaxQueuedAudioBytes};

    // A session still open at process exit stops its receiver here rather than leave it running.
    ~Session() {
        // stop is set before Shutdown so that RxLoop exits quietly and does not report a remote
        // close. Shutdown wakes its blocked Recv, and the join finishes before the members it uses
        // are destroyed.
        stop = true;
        if (conn)
            conn->Shutdown();
        if (rx.joinable())
            rx.join();
    }

    bool SendMsg(uint16_t type, const std::vector<uint8_t>& body) {
        std::lock_guard<std::mutex> g(sendLock);
        return conn->Send(type, body);
    }
};

// m guards the session table and the server address fields. idleTimeoutSec is atomic because each
// receive thread reads it on every quiet poll without taking m.
struct Global {
    std::mutex m;
    bool iotcInit = false;
    bool avInit = false;
    std::string host = "127.0.0.1";
    uint16_t port = kZtxP2PDefaultPort;
    bool envRead = false;
    std::atomic<int> idleTimeoutSec{10};
    std::array<std::shared_ptr<Session>, kMaxSessions> sessions;
};

Global& G() {
    static Global g;
    return g;
}

// The caller holds g.m. The last colon splits host from port, so "devbox:4000" gives host devbox
// and port 4000. strtol stops at the first non-digit, so "devbox:4000x" also yields 4000. A
// missing host, or a port outside 1 to 65535, leaves the defaults.
void ReadEnvLocked(Global& g) {
    if (g.envRead)
        return;
    // Set even when nothing usable is found, so the variable is looked at once per process.
    // ZtxP2PSetServer sets it too, which keeps the variable from replacing an address set in code.
    g.envRead = true;
    const char* env = std::getenv("ZTX_P2P_SERVER");
    if (!env || !*env)
        return;
    const std::string s(env);
    const auto colon = s.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return;
    const long port = std::strtol(s.c_str() + colon + 1, nullptr, 10);
    if (port <= 0 || port > 65535)
        return;
    g.host = s.substr(0, colon);
    g.port = static_cast<uint16_t>(port);
}

// Returns a shared copy, so the session stays alive for this caller even if another thread closes
// it meanwhile.
std::shared_ptr<Session> Find(int sid) {
    if (sid < 0 || sid >= kMaxSessions)
        return nullptr;
    Global& g = G();
    std::lock_guard<std::mutex> l(g.m);
    return g.sessions[sid];
}

// The body must hold the 16-byte header plus 1 to maxFrame payload bytes. For audio that means 17
// to 1040 bytes. Header bytes 8 to 11 are not read, so reserve2 stays zero.
bool ParseMedia(const Msg& msg, size_t maxFrame, Frame& f) {
    // A header without a frame carries nothing to show; an oversized frame nothing the engine takes.
    if (msg.body.size() <= sizeof(_FRAMEINFO) || msg.body.size() - sizeof(_FRAMEINFO) > maxFrame)
        return false;
    const uint8_t* p = msg.body.data();
    // Header fields travel little-endian, as the device lays them out in memory.
    f.info.codec_id = static_cast<unsigned short>(p[0] | (p[1] << 8));
    f.info.flags = p[2];
    f.info.cam_index = p[3];
    f.info.onlineNum = p[4];
    std::memcpy(f.info.reserve1, p + 5, 3);
    f.info.timestamp = p[12] | (p[13] << 8) | (p[14] << 16) | (static_cast<unsigned int>(p[15]) << 24);
    f.data.assign(msg.body.begin() + sizeof(_FRAMEINFO), msg.body.end());
    return true;
}

// A media message becomes the next frame of its queue; malformed ones are dropped.
void QueueMedia(const Msg& msg, size_t maxFrame, unsigned int& index, FrameQueue& q) {
    // index advances only for frames that pass ParseMedia, so dropped malformed messages do not
    // consume numbers.
    Frame f;
    if (ParseMedia(msg, maxFrame, f)) {
        f.index = index++;
        q.Push(std::move(f));
    }
}

// Polls in 200 ms steps, so stop is noticed within one step even without Shutdown. Each message is
// applied to session state under s->m. The thread ends after the first close, read error, Bye or
// idle time-out, waking any login waiting on cv.
void RxLoop(Session* s) {
    auto last = Clock::now();
    Msg msg;
    while (!s->stop.load()) {
        const int r = s->conn->Recv(msg, 200);
        // After CloseSession's Shutdown, Recv fails. Checking stop first keeps a local close from
        // being recorded as a remote one.
        if (s->stop.load())
            break;
        if (r < 0) {
            std::lock_guard<std::mutex> l(s->m);
            s->remoteClosed = true;
            s->cv.notify_all();
            return;
        }
        if (r == 0) {
            // Idle time is truncated to whole seconds. With the default of 10, the thread stops on
            // the first quiet poll once 10 s have passed with no message. The device's pings count
            // as messages.
            const auto idle = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - last).count();
            if (idle >= G().idleTimeoutSec.load()) {
                std::lock_guard<std::mutex> l(s->m);
                s->remoteTimeout = true;
                s->cv.notify_all();
                return;
            }
            continue;
        }
        last = Clock::now();
        std::lock_guard<std::mutex> l(s->m);
        switch (msg.type) {
            case kAuthOk:
                // The body is a 4-byte big-endian service type followed by the resend byte. Only
                // the first answer to a pending login counts, and a shorter body is ignored, so
                // the login waits until its deadline.
                if (s->authReply == 0 && msg.body.size() >= 5) {
                    s->serviceType = GetU32(msg.body.data());
                    s->resend = msg.body[4];
                    s->authReply = 1;
                }
                break;
            case kError:
                if (s->authReply == 0) {
                    const int code = msg.body.size() >= 4 ? static_cast<int32_t>(GetU32(msg.body.data())) : 0;
                    // Only a wrong-password refusal is passed through to the caller. Every other
                    // code, and a body too short to hold one, reads as AV_ER_INVALID_ARG.
                    s->authReply = code == AV_ER_WRONG_VIEWACCorPWD ? code : AV_ER_INVALID_ARG;
                }
                break;
            case kVideo:
                if (s->started)
                    QueueMedia(msg, kMaxVideoFrame, s->videoIndex, s->video);
                break;
            case kAudio:
                if (s->started)
                    QueueMedia(msg, kMaxAudioFrame, s->audioIndex, s->audio);
                break;
            case kBye:
                s->remoteClosed = true;
                s->cv.notify_all();
                return;
            default:
                break;  // pings and unknown messages only keep the link alive
        }
        // The only waiter on cv is a login in avClientStart2. Its wait predicate ignores wake-ups
        // caused by media messages.
        s->cv.notify_all();
    }
}

// The Bye is sent on a best-effort basis before the socket is shut down. The join means the
// receive thread no longer touches the session once this returns.
void CloseSession(const std::shared_ptr<Session>& s) {
    s->stop = true;
    s->SendMsg(kBye, {});
    s->conn->Shutdown();
    if (s->rx.joinable())
        s->rx.join();
}

// Accepts 1 to 20 ASCII letters and digits, which always fits the 21-byte UID field of st_SInfo.
bool ValidUid(const char* uid) {
    if (!uid)
        return false;
    const size_t n = std::strlen(uid);
    if (n == 0 || n > 20)
        return false;
    return std::all_of(uid, uid + n, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Shared checks of the channel calls; returns the session or sets *err.
std::shared_ptr<Session> Channel(int avIndex, int* err) {
    if (!G().avInit) {
        *err = AV_ER_NOT_INITIALIZED;
        return nullptr;
    }
    auto s = Find(avIndex);
    if (!s) {
        *err = AV_ER_INVALID_SID;
        return nullptr;
    }
    return s;
}

// Frames already queued are handed out even after the remote side has closed. The close or
// time-out is reported only once the queue is empty. The return value is the payload size.
int RecvFrom(int avIndex, bool video, char* buf, int bufSize, int* outSize, char* frameInfo,
             int frameInfoSize, unsigned int* frameIndex) {
    if (!buf || bufSize <= 0 || !frameInfo || frameInfoSize < static_cast<int>(sizeof(_FRAMEINFO)))
        return AV_ER_INVALID_ARG;
    int err = 0;
    auto s = Channel(avIndex, &err);
    if (!s)
        return err;
    Frame f;
    {
        std::lock_guard<std::mutex> l(s->m);
        if (!s->started)
            return AV_ER_INVALID_SID;
        auto& q = video ? s->video : s->audio;
        if (q.frames.empty()) {
            if (s->remoteClosed)
                return AV_ER_SESSION_CLOSE_BY_REMOTE;
            if (s->remoteTimeout)
                return AV_ER_REMOTE_TIMEOUT_DISCONNECT;
            return AV_ER_DATA_NOREADY;
        }
        f = q.Pop();
    }
    if (outSize)
        *outSize = static_cast<int>(f.data.size());
    // The frame has already left the queue at this point, so a buffer that is too small loses it.
    // outSize still reports the size that was needed.
    if (f.data.size() > static_cast<size_t>(bufSize))
        return AV_ER_BUFPARA_MAXSIZE_INSUFF;
    if (!f.data.empty())
        std::memcpy(buf, f.data.data(), f.data.size());
    std::memcpy(frameInfo, &f.info, sizeof(_FRAMEINFO));
    if (frameIndex)
        *frameIndex = f.index;
    return static_cast<int>(f.data.size());
}

}  // namespace

// The new address applies to later IOTC_Connect_ByUID calls, which copy it. Sessions already open
// keep the address they were made with.
int ZtxP2PSetServer(const char* host, unsigned short port) {
    if (!host || !*host || port == 0)
        return -1;
    Global& g = G();
    std::lock_guard<std::mutex> l(g.m);
    g.envRead = true;
    g.host = host;
    g.port = port;
    return 0;
}

// Values below 1 become 1. Receive threads read the value on each quiet poll, so a change also
// affects sessions already open.
void ZtxP2PSetIdleTimeout(int seconds) {
    G().idleTimeoutSec = std::max(1, seconds);
}

// Reads the environment at most once under g.m. Further calls only set iotcInit again.
int IOTC_Initialize2(unsigned short udpPort) {
    Global& g = G();
    std::lock_guard<std::mutex> l(g.m);
    ReadEnvLocked(g);
    g.iotcInit = true;
    return IOTC_ER_NoERROR;
}

// The table is emptied under the lock, but the sessions are closed after it is released.
// CloseSession joins each receive thread, and that would otherwise hold g.m while Find callers
// wait.
int IOTC_DeInitialize() {
    std::array<std::shared_ptr<Session>, kMaxSessions> all;
    {
        Global& g = G();
        std::lock_guard<std::mutex> l(g.m);
        all.swap(g.sessions);
        g.iotcInit = false;
    }
    for (auto& s : all)
        if (s)
            CloseSession(s);
    return IOTC_ER_NoERROR;
}

// The steps run in order: copy the address, connect, send the hello, read one answer, take a slot,
// then start the receive thread.
int IOTC_Connect_ByUID(const char* uid) {
    Global& g = G();
    std::string host;
    uint16_t port;
    {
        std::lock_guard<std::mutex> l(g.m);
        if (!g.iotcInit)
            return IOTC_ER_NOT_INITIALIZED;
        host = g.host;
        port = g.port;
    }
    if (!ValidUid(uid))
        return IOTC_ER_INVALID_ARG;
    const int fd = ConnectTcp(host, port, kConnectTimeoutMs);
    if (fd < 0)
        return IOTC_ER_NETWORK_UNREACHABLE;
    auto s = std::make_shared<Session>();
    s->conn = std::make_unique<Conn>(fd);
    s->uid = uid;
    s->remoteIp = host;
    s->remotePort = port;
    // The body is a leading byte 1 followed by the UID text. The simulator refuses a hello whose
    // first byte differs.
    std::vector<uint8_t> hello{1};
    hello.insert(hello.end(), s->uid.begin(), s->uid.end());
    if (!s->conn->Send(kHello, hello))
        return IOTC_ER_NETWORK_UNREACHABLE;
    Msg reply;
    // A result other than 1 covers both a silent device and a broken connection.
    if (s->conn->Recv(reply, kConnectTimeoutMs) != 1)
        return IOTC_ER_CAN_NOT_FIND_DEVICE;
    if (reply.type == kError) {
        const int code = reply.body.size() >= 4 ? static_cast<int32_t>(GetU32(reply.body.data())) : 0;
        // Only the refusals a device may give; anything else reads as "not found".
        if (code == IOTC_ER_DEVICE_OFFLINE || code == IOTC_ER_DEVICE_NOT_ACTIVE)
            return code;
        return IOTC_ER_CAN_NOT_FIND_DEVICE;
    }
    // The answer must be exactly 17 bytes: a mode byte from 0 to 2 followed by the 16-byte nonce.
    if (reply.type != kHelloOk || reply.body.size() != 1 + kNonceSize || reply.body[0] > IOTC_MODE_LAN)
        return IOTC_ER_CAN_NOT_FIND_DEVICE;
    s->mode = reply.body[0];
    std::memcpy(s->nonce.data(), reply.body.data() + 1, kNonceSize);

    int sid = -1;
    {
        std::lock_guard<std::mutex> l(g.m);
        // The lowest free slot becomes the session ID.
        for (int i = 0; i < kMaxSessions; ++i)
            if (!g.sessions[i]) {
                sid = i;
                g.sessions[i] = s;
                break;
            }
    }
    // With the table full, s is released here, and its destructor shuts down and closes the
    // socket.
    if (sid < 0)
        return IOTC_ER_EXCEED_MAX_SESSION;
    // The thread starts only after the session is in the table, and it runs until CloseSession or
    // the destructor stops it.
    s->rx = std::thread(RxLoop, s.get());
    return sid;
}

int IOTC_Session_Check(int sid, st_SInfo* info) {
    auto s = Find(sid);
    if (!s)
        return IOTC_ER_INVALID_SID;
    std::lock_guard<std::mutex> l(s->m);
    if (s->remoteClosed || s->remoteTimeout)
        return IOTC_ER_SESSION_CLOSE_BY_REMOTE;
    if (info) {
        *info = st_SInfo{};
        info->Mode = s->mode;
        std::snprintf(info->UID, sizeof(info->UID), "%s", s->uid.c_str());
        std::snprintf(info->RemoteIP, sizeof(info->RemoteIP), "%s", s->remoteIp.c_str());
        info->RemotePort = s->remotePort;
    }
    return IOTC_ER_NoERROR;
}

// Taking the pointer out under the lock frees the ID at once. The slower close then runs outside
// g.m.
int IOTC_Session_Close(int sid) {
    std::shared_ptr<Session> s;
    if (sid >= 0 && sid < kMaxSessions) {
        Global& g = G();
        std::lock_guard<std::mutex> l(g.m);
        s.swap(g.sessions[sid]);
    }
    if (!s)
        return IOTC_ER_INVALID_SID;
    CloseSession(s);
    return IOTC_ER_NoERROR;
}

// Success hands maxChannels back to the caller. The count itself is not stored.
int avInitialize(int maxChannels) {
    if (maxChannels <= 0)
        return AV_ER_INVALID_ARG;
    G().avInit = true;
    return maxChannels;
}

int avDeInitialize() {
    G().avInit = false;
    return 0;
}

int avClientStart2(int sid, const char* user, const char* password, unsigned int timeoutSec,
                   unsigned int* serviceType, unsigned char channel, int* resend) {
    if (!user || !password || std::strlen(user) > 255)
        return AV_ER_INVALID_ARG;
    if (!G().avInit)
        return AV_ER_NOT_INITIALIZED;
    auto s = Find(sid);
    if (!s)
        return AV_ER_INVALID_SID;
    {
        std::lock_guard<std::mutex> l(s->m);
        if (s->remoteClosed)
            return AV_ER_SESSION_CLOSE_BY_REMOTE;
        if (s->remoteTimeout)
            return AV_ER_REMOTE_TIMEOUT_DISCONNECT;
        // Resetting started here drops media until this login succeeds.
        s->authReply = 0;
        s->started = false;
    }
    const std::string u(user);
    const auto proof = AuthProof(password, s->nonce.data(), u);
    // The body holds the channel, the user length (at most 255, checked above), the user, and the
    // 32-byte proof.
    std::vector<uint8_t> body{channel, static_cast<uint8_t>(u.size())};
    body.insert(body.end(), u.begin(), u.end());
    body.insert(body.end(), proof.begin(), proof.end());
    if (!s->SendMsg(kAuth, body))
        return AV_ER_SESSION_CLOSE_BY_REMOTE;

    std::unique_lock<std::mutex> l(s->m);
    // A timeout of 0 becomes one second.
    const auto deadline = Clock::now() + std::chrono::seconds(std::max(1u, timeoutSec));
    s->cv.wait_until(l, deadline, [&] { return s->authReply != 0 || s->remoteClosed || s->remoteTimeout; });
    if (s->authReply < 0)
        return s->authReply;
    if (s->authReply == 0) {
        if (s->remoteClosed)
            return AV_ER_SESSION_CLOSE_BY_REMOTE;
        if (s->remoteTimeout)
            return AV_ER_REMOTE_TIMEOUT_DISCONNECT;
        return AV_ER_TIMEOUT;
    }
    // The queues are cleared in the same locked step that sets started, so the first frame the
    // caller reads arrived after this login.
    s->started = true;
    s->video.Clear();
    s->audio.Clear();
    if (serviceType)
        *serviceType = s->serviceType;
    if (resend)
        *resend = s->resend;
    // On success, the session ID is returned and serves as the channel index.
    return sid;
}

// Nothing is sent to the device. Media it keeps sending is dropped until another login.
void avClientStop(int avIndex) {
    auto s = Find(avIndex);
    if (!s)
        return;
    std::lock_guard<std::mutex> l(s->m);
    s->started = false;
    s->video.Clear();
    s->audio.Clear();
}

int avSendIOCtrl(int avIndex, unsigned int ioType, const char* data, int size) {
    // The payload may be 0 to 1024 bytes, and data may be null only when size is 0.
    if (size < 0 || (size > 0 && !data) || size > 1024)
        return AV_ER_INVALID_ARG;
    int err = 0;
    auto s = Channel(avIndex, &err);
    if (!s)
        return err;
    {
        std::lock_guard<std::mutex> l(s->m);
        if (!s->started)
            return AV_ER_INVALID_SID;
        // A remote time-out does not stop the send here. SendMsg on a dead link still fails with
        // AV_ER_SENDIOCTRL_ERROR.
        if (s->remoteClosed)
            return AV_ER_SESSION_CLOSE_BY_REMOTE;
        // What was queued before a stop is stale once the device is asked to start again.
        if (ioType == IOTYPE_USER_IPCAM_STOP)
            s->video.Clear();
        if (ioType == IOTYPE_USER_IPCAM_AUDIOSTOP)
            s->audio.Clear();
    }
    std::vector<uint8_t> body;
    // The body is the I/O type as a big-endian 32-bit value, followed by the payload.
    PutU32(body, ioType);
    if (size > 0)
        body.insert(body.end(), data, data + size);
    return s->SendMsg(kIoCtrl, body) ? 0 : AV_ER_SENDIOCTRL_ERROR;
}

// outFrameSize is filled even on error: with the frame size when a frame was taken, otherwise 0.
// outBufSize and outFrameInfoSize are filled only on success.
int avRecvFrameData2(int avIndex, char* buf, int bufSize, int* outBufSize, int* outFrameSize, char* frameInfo,
                     int frameInfoSize, int* outFrameInfoSize, unsigned int* frameIndex) {
    int size = 0;
    const int r = RecvFrom(avIndex, true, buf, bufSize, &size, frameInfo, frameInfoSize, frameIndex);
    if (outFrameSize)
        *outFrameSize = size;
    if (r >= 0) {
        if (outBufSize)
            *outBufSize = r;
        if (outFrameInfoSize)
            *outFrameInfoSize = sizeof(_FRAMEINFO);
    }
    return r;
}

// Returns the number of queued audio blocks, not bytes.
int avCheckAudioBuf(int avIndex) {
    int err = 0;
    auto s = Channel(avIndex, &err);
    if (!s)
        return err;
    std::lock_guard<std::mutex> l(s->m);
    if (!s->started)
        return AV_ER_INVALID_SID;
    return static_cast<int>(s->audio.frames.size());
}

int avRecvAudioData(int avIndex, char* buf, int bufSize, char* frameInfo, int frameInfoSize,
                    unsigned int* frameIndex) {
    return RecvFrom(avIndex, false, buf, bufSize, nullptr, frameInfo, frameInfoSize, frameIndex);
}

int ZtxP2PQueueStats(int avIndex, ZtxP2PQueueInfo* info) {
    if (!info)
        return AV_ER_INVALID_ARG;
    int err = 0;
    auto s = Channel(avIndex, &err);
    if (!s)
        return err;
    std::lock_guard<std::mutex> l(s->m);
    info->videoFrames = s->video.frames.size();
    info->videoBytes = s->video.bytes;
    info->audioFrames = s->audio.frames.size();
    info->audioBytes = s->audio.bytes;
    // These counters are never reset on a new login, so they count every accepted frame since the
    // session was opened.
    info->videoReceived = s->videoIndex;
    info->audioReceived = s->audioIndex;
    return 0;
}
