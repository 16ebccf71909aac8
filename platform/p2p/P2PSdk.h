#pragma once

// The P2P device SDK calls the engine uses (IOTC session layer and AV channel layer).
// This build speaks our own small TCP protocol (see PROTOCOL.md) to a device or relay whose
// address is set with ZtxP2PSetServer(); a real vendor relay network needs the vendor's SDK
// linked in place of this library.

#include <cstddef>
#include <cstdint>

// Session layer results.
constexpr int IOTC_ER_NoERROR = 0;
constexpr int IOTC_ER_NOT_INITIALIZED = -12;
constexpr int IOTC_ER_INVALID_SID = -14;
constexpr int IOTC_ER_EXCEED_MAX_SESSION = -18;
constexpr int IOTC_ER_CAN_NOT_FIND_DEVICE = -19;  // no device answers for the UID
constexpr int IOTC_ER_SESSION_CLOSE_BY_REMOTE = -22;
constexpr int IOTC_ER_INVALID_ARG = -46;
constexpr int IOTC_ER_DEVICE_OFFLINE = -42;     // the device is known but not online
constexpr int IOTC_ER_DEVICE_NOT_ACTIVE = -43;  // the UID was never activated
constexpr int IOTC_ER_NETWORK_UNREACHABLE = -41;

// AV channel results.
constexpr int AV_ER_INVALID_ARG = -20000;
constexpr int AV_ER_BUFPARA_MAXSIZE_INSUFF = -20001;
constexpr int AV_ER_EXCEED_MAX_CHANNEL = -20002;
constexpr int AV_ER_SENDIOCTRL_ERROR = -20006;
constexpr int AV_ER_WRONG_VIEWACCorPWD = -20009;
constexpr int AV_ER_INVALID_SID = -20010;
constexpr int AV_ER_TIMEOUT = -20011;
constexpr int AV_ER_DATA_NOREADY = -20012;
constexpr int AV_ER_SESSION_CLOSE_BY_REMOTE = -20015;
constexpr int AV_ER_REMOTE_TIMEOUT_DISCONNECT = -20016;
constexpr int AV_ER_NOT_INITIALIZED = -20019;

// Session modes reported by IOTC_Session_Check.
constexpr int IOTC_MODE_P2P = 0;
constexpr int IOTC_MODE_RELAY = 1;
constexpr int IOTC_MODE_LAN = 2;

// I/O control types sent on an AV channel.
constexpr unsigned int IOTYPE_INNER_SND_DATA_DELAY = 0xFF;
constexpr unsigned int IOTYPE_USER_IPCAM_START = 0x1FF;
constexpr unsigned int IOTYPE_USER_IPCAM_STOP = 0x2FF;
constexpr unsigned int IOTYPE_USER_IPCAM_AUDIOSTART = 0x300;
constexpr unsigned int IOTYPE_USER_IPCAM_AUDIOSTOP = 0x301;

// Codec values of the frame header.
constexpr unsigned short MEDIA_CODEC_VIDEO_MPEG4 = 76;
constexpr unsigned short MEDIA_CODEC_VIDEO_H264 = 78;
constexpr unsigned short MEDIA_CODEC_VIDEO_MJPEG = 79;
constexpr unsigned short MEDIA_CODEC_VIDEO_HEVC = 80;
constexpr unsigned short MEDIA_CODEC_AUDIO_PCMU = 144;
constexpr unsigned short MEDIA_CODEC_AUDIO_PCMA = 145;
constexpr unsigned short MEDIA_CODEC_AUDIO_AAC = 146;

constexpr unsigned char IPC_FRAME_FLAG_PBFRAME = 0;
constexpr unsigned char IPC_FRAME_FLAG_IFRAME = 1;

// The 16-byte header in front of every video frame and audio block (little-endian fields).
#pragma pack(push, 1)
struct _FRAMEINFO {
    unsigned short codec_id;  // byte 0
    unsigned char flags;      // byte 2: IPC_FRAME_FLAG_*
    unsigned char cam_index;  // byte 3
    unsigned char onlineNum;  // byte 4: viewers of the device
    unsigned char reserve1[3];
    unsigned int reserve2;
    unsigned int timestamp;  // milliseconds
};
#pragma pack(pop)
typedef _FRAMEINFO FRAMEINFO_t;
static_assert(sizeof(_FRAMEINFO) == 16, "frame header is 16 bytes");

struct st_SInfo {
    unsigned char Mode;  // IOTC_MODE_*
    char UID[21];
    char RemoteIP[17];
    unsigned short RemotePort;
};

// Session layer.
int IOTC_Initialize2(unsigned short udpPort);
int IOTC_DeInitialize();
int IOTC_Connect_ByUID(const char* uid);
int IOTC_Session_Check(int sid, st_SInfo* info);
int IOTC_Session_Close(int sid);

// AV channel layer.
int avInitialize(int maxChannels);
int avDeInitialize();
int avClientStart2(int sid, const char* user, const char* password, unsigned int timeoutSec,
                   unsigned int* serviceType, unsigned char channel, int* resend);
void avClientStop(int avIndex);
int avSendIOCtrl(int avIndex, unsigned int ioType, const char* data, int size);
int avRecvFrameData2(int avIndex, char* buf, int bufSize, int* outBufSize, int* outFrameSize, char* frameInfo,
                     int frameInfoSize, int* outFrameInfoSize, unsigned int* frameIndex);
int avCheckAudioBuf(int avIndex);
int avRecvAudioData(int avIndex, char* buf, int bufSize, char* frameInfo, int frameInfoSize,
                    unsigned int* frameIndex);

// Where the device or relay listens. Default 127.0.0.1:32100 (the simulator's default too), or
// "host:port" from $ZTX_P2P_SERVER. Returns 0, or -1 for an empty host or port 0.
constexpr unsigned short kZtxP2PDefaultPort = 32100;
int ZtxP2PSetServer(const char* host, unsigned short port);
// Seconds without any data from the device after which a channel reports a remote time-out.
void ZtxP2PSetIdleTimeout(int seconds);

// What a channel holds for its caller, and how many frames it took in since it started.
struct ZtxP2PQueueInfo {
    size_t videoFrames;
    size_t videoBytes;
    size_t audioFrames;
    size_t audioBytes;
    unsigned int videoReceived;
    unsigned int audioReceived;
};
// 0 and *info filled, or an AV_ER_ result for an unknown channel.
int ZtxP2PQueueStats(int avIndex, ZtxP2PQueueInfo* info);
