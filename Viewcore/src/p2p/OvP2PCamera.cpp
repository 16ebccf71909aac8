/*
 * Manages one camera's connection through the P2P SDK: an IOTC session plus an AV channel. The
 * platform is started once per process under g_platformLock. Session and channel ids are cached in
 * the shared device table, keyed by MAC, so a later connect to the same MAC can reuse them.
 * connectTo runs connectToDevive, then startClient, then startDeviceStream. On failure it closes
 * the session, resets the entry, and sets m_bAuthFail, m_bOffline and m_bNotActive to record what
 * the attempt met. Where a method holds both m_Lock and P2PTableLock, it takes m_Lock first.
 */
#include "p2p/OvP2PCamera.h"

#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "P2PSdk.h"
#include "p2p/P2PDeviceTable.h"
#include "p2p/P2PLog.h"

namespace {

std::atomic<bool> g_platformReady{false};
std::mutex g_platformLock;

// The SDK is told that the receive buffer has this many bytes, so callers of recvVideoData must
// supply a buffer at least this large. kAudioBufSize does the same for audio.
constexpr int kVideoBufSize = 2000000;
constexpr int kAudioBufSize = 1024;

void CopyText(char* dst, size_t cap, const char* src) {
    if (!src)
        return;
    // snprintf truncates and always terminates the string. A null src leaves dst as it was.
    std::snprintf(dst, cap, "%s", src);
}

}  // namespace

unsigned short P2PLocalUdpPort(uint32_t tick) {
    // Keeps the port between 10000 and 19999. For example, tick 123456 gives 13456.
    return static_cast<unsigned short>(10000 + tick % 10000);
}

COvP2PCamera::COvP2PCamera() {
    clear();
}

COvP2PCamera::COvP2PCamera(const char* macId, const char* user, const char* password) {
    clear();
    setP2PCamMac(macId);
    setP2PCamUsername(user);
    setP2PCamPassword(password);
}

COvP2PCamera::~COvP2PCamera() {
    // OPENSSL_cleanse wipes the password in a way the compiler cannot drop as a dead store.
    OPENSSL_cleanse(m_szPassword, sizeof(m_szPassword));
    clear();
}

void COvP2PCamera::clear() {
    std::memset(m_szMacId, 0, sizeof(m_szMacId));
    std::memset(m_szUID, 0, sizeof(m_szUID));
    std::memset(m_szUsername, 0, sizeof(m_szUsername));
    OPENSSL_cleanse(m_szPassword, sizeof(m_szPassword));
    // A value of -1 marks an id or count as not known yet.
    m_nSessionID = -1;
    m_nChannelID = -1;
    m_nSessionMode = -1;
    m_nOnlineNum = -1;
    m_bAuthFail = 0;
    m_bOffline = 0;
    m_bNotActive = 0;
}

void COvP2PCamera::setP2PCamMac(const char* macId) {
    CopyText(m_szMacId, sizeof(m_szMacId), macId);
}
void COvP2PCamera::setP2PCamUID(const char* uid) {
    CopyText(m_szUID, sizeof(m_szUID), uid);
}
void COvP2PCamera::setP2PCamUsername(const char* user) {
    CopyText(m_szUsername, sizeof(m_szUsername), user);
}
void COvP2PCamera::setP2PCamPassword(const char* password) {
    if (!password)
        return;
    // The old password is wiped first, so a shorter new one leaves none of the old bytes after its
    // terminator.
    OPENSSL_cleanse(m_szPassword, sizeof(m_szPassword));
    CopyText(m_szPassword, sizeof(m_szPassword), password);
}

uint32_t COvP2PCamera::getTickCount() {
    using namespace std::chrono;
    // The value is cut to 32 bits and so wraps around; here it only seeds the port choice.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int COvP2PCamera::initP2pPlatform() {
    return IOTC_Initialize2(P2PLocalUdpPort(getTickCount()));
}

int COvP2PCamera::initAvModule(int maxChannels) {
    return avInitialize(maxChannels);
}

// The name says the caller holds P2PTableLock. The channel is stopped before its session is
// closed, and the shared entry is reset so that no other camera reuses the dead ids.
void COvP2PCamera::dropSessionLocked() {
    if (m_nChannelID >= 0)
        avClientStop(m_nChannelID);
    if (m_nSessionID >= 0)
        IOTC_Session_Close(m_nSessionID);
    m_nChannelID = -1;
    m_nSessionID = -1;
    ResetP2PDeviceEntry(m_szMacId);
}

void COvP2PCamera::closeSession() {
    std::lock_guard<std::recursive_mutex> l(m_Lock);
    std::lock_guard<std::recursive_mutex> t(P2PTableLock());
    dropSessionLocked();
}

int COvP2PCamera::connectToDevive() {
    int sid = -1;
    {
        std::lock_guard<std::recursive_mutex> t(P2PTableLock());
        P2PDeviceEntry* e = FindP2PDeviceEntry(m_szMacId);
        if (e && e->nSessionID >= 0) {
            P2PLog("old session ID=%d", e->nSessionID);
            st_SInfo info{};
            // A cached session is reused only if the SDK still reports it alive. Otherwise it is
            // closed, its channel is stopped, and the entry is cleared.
            if (IOTC_Session_Check(e->nSessionID, &info) == IOTC_ER_NoERROR) {
                P2PLog("Session ID=%d is Alive", e->nSessionID);
                m_nSessionMode = info.Mode;
                sid = e->nSessionID;
            } else {
                P2PLog("Session ID=%d isn't alive, now to get sessionID again", e->nSessionID);
                m_nSessionMode = -1;
                m_nOnlineNum = 0;
                IOTC_Session_Close(e->nSessionID);
                if (e->nChannelID >= 0)
                    avClientStop(e->nChannelID);
                e->Reset();
            }
        }
    }
    if (sid < 0) {
        // On failure this returns a negative SDK error code, which the flags below inspect.
        sid = IOTC_Connect_ByUID(m_szUID);
        P2PLog("new session ID=%d", sid);
    }
    m_nSessionID = sid;
    {
        std::lock_guard<std::recursive_mutex> t(P2PTableLock());
        // The id, even a negative one, is stored only if some caller has inserted an entry for
        // this MAC.
        if (P2PDeviceEntry* e = FindP2PDeviceEntry(m_szMacId))
            e->nSessionID = sid;
    }
    // The flags tell what the latest attempt met: an earlier refusal must not outlive it.
    m_bOffline = (sid == IOTC_ER_CAN_NOT_FIND_DEVICE || sid == IOTC_ER_DEVICE_OFFLINE) ? 1 : 0;
    m_bNotActive = sid == IOTC_ER_DEVICE_NOT_ACTIVE ? 1 : 0;
    return sid;
}

int COvP2PCamera::checkSessionInfo() {
    st_SInfo info{};
    const int r = IOTC_Session_Check(m_nSessionID, &info);
    if (r == IOTC_ER_NoERROR)
        m_nSessionMode = info.Mode;
    return r;
}

int COvP2PCamera::startClient() {
    int ch = -1;
    {
        std::lock_guard<std::recursive_mutex> t(P2PTableLock());
        P2PDeviceEntry* e = FindP2PDeviceEntry(m_szMacId);
        if (e && e->nChannelID >= 0) {
            P2PLog("old channel ID=%d", e->nChannelID);
            // Reusing a cached channel skips the login, so any earlier auth failure is cleared.
            m_nChannelID = e->nChannelID;
            m_bAuthFail = 0;
            return e->nChannelID;
        }
    }
    unsigned int serviceType = 0;
    int resend = 0;
    ch = avClientStart2(m_nSessionID, m_szUsername, m_szPassword, 20, &serviceType, 0, &resend);
    m_nChannelID = ch;
    {
        std::lock_guard<std::recursive_mutex> t(P2PTableLock());
        if (P2PDeviceEntry* e = FindP2PDeviceEntry(m_szMacId))
            e->nChannelID = ch;
    }
    P2PLog("new channel ID=%d", ch);
    m_bAuthFail = ch == AV_ER_WRONG_VIEWACCorPWD ? 1 : 0;
    return ch;
}

int COvP2PCamera::startDeviceStream() {
    const char zeros[8] = {0};
    struct Step {
        unsigned int type;
        int size;
    } steps[] = {
        {IOTYPE_INNER_SND_DATA_DELAY, 2}, {IOTYPE_USER_IPCAM_START, 8}, {IOTYPE_USER_IPCAM_AUDIOSTART, 8}};
    for (int i = 0; i < 3; ++i) {
        if (avSendIOCtrl(m_nChannelID, steps[i].type, zeros, steps[i].size) < 0) {
            P2PLog("startDeviceStream%d failed[%d]", i + 1, 1);
            std::lock_guard<std::recursive_mutex> t(P2PTableLock());
            dropSessionLocked();
            return -1;
        }
    }
    return 0;
}

int COvP2PCamera::connectTo() {
    {
        std::lock_guard<std::mutex> l(g_platformLock);
        if (!g_platformReady) {
            const int r = initP2pPlatform();
            // The ready flag is set only on success, so a failed init is tried again on the next
            // call.
            if (r < 0)
                return r;
            g_platformReady = true;
            P2PLog("Init IOTC module OK ");
        } else {
            P2PLog("Has Init p2p platform");
        }
    }
    const int av = initAvModule(12);
    if (av < 0)
        return av;

    P2PLog("before connectToDevive %s %ld", m_szUID, static_cast<long>(std::time(nullptr)));
    const int sid = connectToDevive();
    P2PLog("after connectToDevive %s %ld", m_szUID, static_cast<long>(std::time(nullptr)));
    if (sid < 0) {
        P2PLog("Connect To Device:%s get SessionID Error, ret = %d", m_szUID, sid);
        m_bAuthFail = 0;  // the login was not reached
        return sid;
    }
    P2PLog("Connect To Device OK, sessionID = %d", sid);
    // A reused session already set the mode, so only a new session is queried.
    if (m_nSessionMode == -1)
        checkSessionInfo();

    const int ch = startClient();
    if (ch < 0) {
        P2PLog("Start client Error, ret = %d", ch);
        // Without a channel the session is useless, so it is closed and its cached ids are
        // cleared.
        IOTC_Session_Close(m_nSessionID);
        m_nSessionID = -1;
        m_nChannelID = -1;
        ResetP2PDeviceEntry(m_szMacId);
        return ch;
    }
    P2PLog("Start client OK, channelID = %d", ch);
    return startDeviceStream();
}

// Stops audio first, then video, and returns -1 at the first failure. The channel and session stay
// open and cached for reuse.
int COvP2PCamera::stopP2pClient() {
    if (m_nChannelID < 0)
        return 0;
    const char zeros[8] = {0};
    if (avSendIOCtrl(m_nChannelID, IOTYPE_USER_IPCAM_AUDIOSTOP, zeros, 8) < 0)
        return -1;
    P2PLog("Stop channel Audio OK");
    if (avSendIOCtrl(m_nChannelID, IOTYPE_USER_IPCAM_STOP, zeros, 8) < 0)
        return -1;
    P2PLog("Stop channel OK");
    return 0;
}

int COvP2PCamera::recvVideoData(char* buf, _FRAMEINFO* info, unsigned int* frameIndex) {
    int r;
    {
        std::lock_guard<std::recursive_mutex> l(m_Lock);
        if (m_nChannelID < 0)
            return -1;
        int outBuf = 0, outFrame = 0, outInfo = 0;
        r = avRecvFrameData2(m_nChannelID, buf, kVideoBufSize, &outBuf, &outFrame,
                             reinterpret_cast<char*>(info), sizeof(_FRAMEINFO), &outInfo, frameIndex);
        // When the remote end closes or times out, the session is dropped, so the next receive
        // returns -1 until a reconnect.
        if (r == AV_ER_SESSION_CLOSE_BY_REMOTE || r == AV_ER_REMOTE_TIMEOUT_DISCONNECT) {
            P2PLog("[thread_ReceiveVideo] AV_ER_SESSION_CLOSE_BY_REMOTE || AV_ER_REMOTE_TIMEOUT_DISCONNECT");
            std::lock_guard<std::recursive_mutex> t(P2PTableLock());
            dropSessionLocked();
        }
        // The online count is updated only from I-frames.
        if (r >= 0 && (info->flags & IPC_FRAME_FLAG_IFRAME))
            m_nOnlineNum = info->onlineNum;
    }
    // The back-off sleep happens outside m_Lock, so other calls on this camera are not held up for
    // 80 ms.
    if (r == AV_ER_DATA_NOREADY)
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    return r;
}

int COvP2PCamera::recvAudioData(char* buf, _FRAMEINFO* info, unsigned int* frameIndex) {
    std::lock_guard<std::recursive_mutex> l(m_Lock);
    if (m_nChannelID < 0)
        return -1;
    const int queued = avCheckAudioBuf(m_nChannelID);
    // Audio is read only when more than two frames are queued. A return of 0 to 2 therefore means
    // nothing was read, and a negative value is an SDK error.
    if (queued <= 2)
        return queued;
    return avRecvAudioData(m_nChannelID, buf, kAudioBufSize, reinterpret_cast<char*>(info),
                           sizeof(_FRAMEINFO), frameIndex);
}

int CreateP2PConnection(COvP2PCamera* cam) {
    if (!cam)
        return -1;
    P2PLog("CreateP2PConnection begin!!");
    // The camera lock is held for the whole setup, so receives and identity changes on this camera
    // wait for it.
    std::lock_guard<std::recursive_mutex> l(cam->m_Lock);
    // Fails when the UID query returns nonzero or leaves the UID empty.
    if (cam->getDeviceUID() != 0 || cam->m_szUID[0] == 0) {
        P2PLog("Get UID Error!!");
        // The device was not reached: only the UID query's own flag (not active) tells why.
        cam->m_bAuthFail = 0;
        cam->m_bOffline = 0;
        return -1;
    }
    P2PLog("P2P connect macID:%s UID:%s user:%s", cam->m_szMacId, cam->m_szUID, cam->m_szUsername);
    if (cam->establishConnection() < 0) {
        P2PLog("Establish P2P Connection Error !!!");
        return -1;
    }
    P2PLog("Establish P2P Connection OK ");
    P2PLog("CreateP2PConnection succ!!");
    return 0;
}

int DestroyP2PConnection(COvP2PCamera* cam) {
    if (!cam)
        return -1;
    std::lock_guard<std::recursive_mutex> l(cam->m_Lock);
    P2PLog("before stopP2pConn");
    // The stop result is not checked, so a non-null camera always gets 0.
    cam->stopP2pClient();
    P2PLog("after stopP2pConn");
    return 0;
}

int RecvP2PVideoData(COvP2PCamera* cam, char* buf, _FRAMEINFO* info, unsigned int* frameIndex) {
    return cam ? cam->recvVideoData(buf, info, frameIndex) : -1;
}

int RecvP2PAudioData(COvP2PCamera* cam, char* buf, _FRAMEINFO* info, unsigned int* frameIndex) {
    return cam ? cam->recvAudioData(buf, info, frameIndex) : -1;
}

bool P2PSameIdentity(const COvP2PCamera* cam, const char* macId, const char* user, const char* password) {
    if (!cam || !macId || !user || !password)
        return false;
    // Each field is compared only up to its stored length, so an input longer than a field matches
    // the truncated copy kept by CopyText.
    return std::strncmp(cam->m_szMacId, macId, sizeof(cam->m_szMacId) - 1) == 0 &&
           std::strncmp(cam->m_szUsername, user, sizeof(cam->m_szUsername) - 1) == 0 &&
           std::strncmp(cam->m_szPassword, password, sizeof(cam->m_szPassword) - 1) == 0;
}

void P2PReplaceIdentity(COvP2PCamera* cam, const char* macId, const char* user, const char* password) {
    if (!cam)
        return;
    std::lock_guard<std::recursive_mutex> l(cam->m_Lock);
    std::lock_guard<std::recursive_mutex> t(P2PTableLock());
    if (cam->m_nChannelID >= 0)
        avClientStop(cam->m_nChannelID);
    P2PLog("ReOpenP2pSession: %s close channel OK", cam->m_szMacId);
    if (cam->m_nSessionID >= 0)
        IOTC_Session_Close(cam->m_nSessionID);
    P2PLog("ReOpenP2pSession: %s close session OK", cam->m_szMacId);
    cam->m_nChannelID = -1;
    cam->m_nSessionID = -1;
    cam->m_nSessionMode = -1;
    cam->m_nOnlineNum = -1;
    // Both the old and the new MAC entries are cleared, so neither can hand out ids from the
    // previous identity.
    ResetP2PDeviceEntry(cam->m_szMacId);
    ResetP2PDeviceEntry(macId);
    // Clearing the UID means the next CreateP2PConnection must query it again.
    cam->m_szUID[0] = 0;
    cam->setP2PCamMac(macId);
    cam->setP2PCamUsername(user);
    cam->setP2PCamPassword(password);
}

void DestroyGlobalP2pRes() {
    P2PFreeDeviceTable();
}
