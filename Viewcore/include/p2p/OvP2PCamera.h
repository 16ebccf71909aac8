#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct _FRAMEINFO;

// One P2P device as the engine reaches it: device ID (MAC id), user and password; the UID
// learnt from the UID server; the SDK session and AV channel. The main program reads the
// session mode, online count and the three state flags to draw status texts.
class COvP2PCamera {
public:
    COvP2PCamera();
    COvP2PCamera(const char* macId, const char* user, const char* password);
    ~COvP2PCamera();
    COvP2PCamera(const COvP2PCamera&) = delete;
    COvP2PCamera& operator=(const COvP2PCamera&) = delete;

    void setP2PCamMac(const char* macId);
    void setP2PCamUID(const char* uid);
    void setP2PCamUsername(const char* user);
    void setP2PCamPassword(const char* password);

    void P2PCamLock() { m_Lock.lock(); }
    void P2PCamUnLock() { m_Lock.unlock(); }
    static uint32_t getTickCount();

    int getDeviceUID();
    int get_p2p_uid(char* uid, int size, const char* macId);
    static int decode_uid(const char* hex, const char* macId, char* out, int size);

    static int initP2pPlatform();
    static int initAvModule(int maxChannels);

    int connectToDevive();
    int checkSessionInfo();
    int startClient();
    int startDeviceStream();
    int connectTo();
    int establishConnection() { return connectTo(); }
    int stopP2pClient();
    int stopP2pConnection() { return stopP2pClient(); }

    int recvVideoData(char* buf, _FRAMEINFO* info, unsigned int* frameIndex);
    int recvAudioData(char* buf, _FRAMEINFO* info, unsigned int* frameIndex);

    // Closes channel and session and forgets them (used when the device's identity changes).
    void closeSession();

    char m_szMacId[32];
    char m_szUID[32];
    char m_szUsername[64];
    char m_szPassword[64];
    int m_nSessionID;
    int m_nChannelID;
    std::atomic<int> m_nSessionMode;  // -1 unknown, 0 P2P, 1 relay, 2 LAN
    std::atomic<int> m_nOnlineNum;    // -1 unknown
    std::atomic<unsigned char> m_bAuthFail;
    std::atomic<unsigned char> m_bOffline;
    std::atomic<unsigned char> m_bNotActive;
    std::recursive_mutex m_Lock;

private:
    void clear();
    void dropSessionLocked();
};

// Local UDP port for the SDK platform: 10000 to 19999, derived from the tick count.
unsigned short P2PLocalUdpPort(uint32_t tick);
// Checks a device ID before it goes into a UID request: 1 to 31 letters, digits, ':' and '-'.
bool P2PValidMacId(const char* macId);
// The UID request's target for a device ID, every character other than a letter or digit
// percent-encoded.
std::string P2PUidQueryTarget(const char* macId);
// Extracts the 40 hex digits between "UID=" and the literal text " OK\r\n" of a UID server reply.
// 0 and the digits (terminated) in hex41, or -1.
int P2PParseUidReply(const char* reply, char* hex41);

int CreateP2PConnection(COvP2PCamera* cam);
int DestroyP2PConnection(COvP2PCamera* cam);
int RecvP2PVideoData(COvP2PCamera* cam, char* buf, _FRAMEINFO* info, unsigned int* frameIndex);
int RecvP2PAudioData(COvP2PCamera* cam, char* buf, _FRAMEINFO* info, unsigned int* frameIndex);
// True when the camera already holds this device ID, user and password.
bool P2PSameIdentity(const COvP2PCamera* cam, const char* macId, const char* user, const char* password);
// Closes the channel and session, resets the old and the given device's table entries, forgets
// the UID (a new device ID must never reach the old device) and stores the new identity.
void P2PReplaceIdentity(COvP2PCamera* cam, const char* macId, const char* user, const char* password);
// Frees the device table (process shutdown).
void DestroyGlobalP2pRes();
