// A P2P device for tests and demonstrations: serves a generated clip over our P2P protocol
// (PROTOCOL.md) under one UID, user and password, and answers UID queries over HTTP.
// Listens on 127.0.0.1 only, by default on the program's device port 32100 and on 32101 for the
// UID query. Prints what a user enters in the program (the device ID as the P2P page takes it,
// the user, the two addresses), then "READY <p2p port> <http port>" once it serves.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../P2PSdk.h"
#include "../P2PWire.h"
#include "SimClip.h"
#include "url/PercentDecode.h"

using namespace ztxp2p;
using Clock = std::chrono::steady_clock;

namespace {

// Filled once by ParseArgs. Every connection thread and the UID server then read it without
// changing it.
struct Config {
    std::string uid = "SIMU0000000000000001";
    std::string mac = "5AE290000001";  // the P2P page keeps "5A:E2:90:" and takes the rest
    std::string user = "admin";
    std::string password = "123456";
    std::string key = "KTPWODLE19761103";
    std::string state = "online";           // online, offline, inactive
    int port = kZtxP2PDefaultPort;          // where the program looks when nothing is set
    int httpPort = kZtxP2PDefaultPort + 1;  // -1: no UID server
    int mode = IOTC_MODE_LAN;
    int videoCodec = -1;  // header value override
    int audioCodec = -1;
    int closeAfter = -1;       // video frames per session before the device hangs up
    int muteAfter = -1;        // video frames per session before the device goes silent, link kept open
    bool hostile = false;      // after every frame also an oversized frame and block, and header-only ones
    size_t padTo = 0;          // video frames padded with zero bytes to this size
    bool sliceFrames = false;  // every slice of a picture in a frame of its own, one stamp
    int loseSlice = -1;        // picture of every key interval whose last slice is not sent
    ztxsim::ClipOptions clip;
};

// Cleared by SIGINT or SIGTERM. Both accept loops and every connection loop check it on each pass.
std::atomic<bool> g_run{true};
// Counts the connections that currently have video on. Every media header carries this count in
// its viewer byte.
std::atomic<int> g_viewers{0};

void OnSignal(int) {
    g_run = false;
}

// Binds to loopback only. With port 0 the kernel picks a free port, and getsockname reports the
// port actually bound through *bound.
int Listen(int port, int* bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *bound = ntohs(a.sin_port);
    return fd;
}

// Waits at most ms for a connection, so the accept loops notice g_run going false. Accepted
// sockets get a 2-second send time-out, so a client that stops reading makes Send fail and ends
// its connection.
int AcceptWithin(int lfd, int ms) {
    pollfd p{lfd, POLLIN, 0};
    if (::poll(&p, 1, ms) != 1)
        return -1;
    const int fd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        timeval tv{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    }
    return fd;
}

unsigned short VideoValue(const Config& c) {
    if (c.videoCodec >= 0)
        return static_cast<unsigned short>(c.videoCodec);
    if (c.clip.video == "hevc")
        return MEDIA_CODEC_VIDEO_HEVC;
    if (c.clip.video == "mjpeg")
        return MEDIA_CODEC_VIDEO_MJPEG;
    if (c.clip.video == "mpeg4")
        return MEDIA_CODEC_VIDEO_MPEG4;
    return MEDIA_CODEC_VIDEO_H264;
}

unsigned short AudioValue(const Config& c) {
    if (c.audioCodec >= 0)
        return static_cast<unsigned short>(c.audioCodec);
    if (c.clip.audio == "pcma")
        return MEDIA_CODEC_AUDIO_PCMA;
    if (c.clip.audio == "aac")
        return MEDIA_CODEC_AUDIO_AAC;
    return MEDIA_CODEC_AUDIO_PCMU;
}

// Lays out the 16-byte frame header the client parses: the codec little-endian in bytes 0 and 1,
// the frame flag in byte 2, the viewer count capped at 255 in byte 4, and the timestamp
// little-endian in bytes 12 to 15. All other header bytes are zero.
std::vector<uint8_t> MediaBody(unsigned short codec, bool key, unsigned int ts,
                               const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b(16, 0);
    b[0] = static_cast<uint8_t>(codec);
    b[1] = static_cast<uint8_t>(codec >> 8);
    b[2] = key ? IPC_FRAME_FLAG_IFRAME : IPC_FRAME_FLAG_PBFRAME;
    b[4] = static_cast<uint8_t>(std::min(255, g_viewers.load()));
    for (int i = 0; i < 4; ++i)
        b[12 + i] = static_cast<uint8_t>(ts >> (8 * i));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The code goes out as a big-endian 32-bit value, which is the form IOTC_Connect_ByUID and RxLoop
// read.
void SendError(Conn& c, int code) {
    std::vector<uint8_t> b;
    PutU32(b, static_cast<uint32_t>(code));
    c.Send(kError, b);
}

// Handles one connection on its own thread. It checks the hello, answers with the mode and a fresh
// nonce, then loops: it handles at most one incoming message every 5 ms, paces video, audio and a
// one-second ping by their due times, and ends on a Bye, a broken link, a send failure or
// shutdown.
void ServeDevice(int fd, const Config& cfg, const ztxsim::Clip& clip) {
    Conn conn(fd);
    Msg msg;
    // Anything other than a hello with first byte 1 within 5 s is closed without an answer.
    if (conn.Recv(msg, 5000) != 1 || msg.type != kHello || msg.body.empty() || msg.body[0] != 1)
        return;
    const std::string uid(msg.body.begin() + 1, msg.body.end());
    if (uid != cfg.uid)
        return SendError(conn, IOTC_ER_CAN_NOT_FIND_DEVICE);
    if (cfg.state == "offline")
        return SendError(conn, IOTC_ER_DEVICE_OFFLINE);
    if (cfg.state == "inactive")
        return SendError(conn, IOTC_ER_DEVICE_NOT_ACTIVE);
    uint8_t nonce[kNonceSize];
    RAND_bytes(nonce, sizeof(nonce));
    std::vector<uint8_t> ok{static_cast<uint8_t>(cfg.mode)};
    ok.insert(ok.end(), nonce, nonce + kNonceSize);
    if (!conn.Send(kHelloOk, ok))
        return;

    bool authed = false, video = false, audio = false, counted = false, muted = false;
    size_t vi = 0, ai = 0;
    int sent = 0;
    const auto t0 = Clock::now();
    auto nextVideo = t0, nextAudio = t0, nextPing = t0;
    // With integer division, 30 fps gives a 33 ms gap, so each second of clip is sent in 990 ms.
    const auto frameGap = std::chrono::milliseconds(1000 / std::max(1, cfg.clip.fps));
    const auto audioGap = std::chrono::milliseconds(clip.audioBlockMs);
    // Keeps g_viewers changing at most once per state change, so repeated start or stop requests
    // from one client count once.
    auto setViewing = [&](bool on) {
        if (on != counted)
            g_viewers += on ? 1 : -1;
        counted = on;
    };
    while (g_run) {
        const int r = conn.Recv(msg, 5);
        if (r < 0)
            break;
        if (r == 1) {
            if (msg.type == kBye)
                break;
            if (msg.type == kAuth && msg.body.size() >= 2) {
                // The body is the channel, the user length, the user, and the proof. A size that
                // disagrees with the stated length ends the connection.
                const size_t ulen = msg.body[1];
                if (msg.body.size() != 2 + ulen + kProofSize)
                    break;
                const std::string user(msg.body.begin() + 2, msg.body.begin() + 2 + ulen);
                const auto want = AuthProof(cfg.password, nonce, user);
                // A wrong login gets an error but keeps the connection open, so the client may try
                // again.
                authed = user == cfg.user && ProofEqual(want.data(), msg.body.data() + 2 + ulen);
                if (authed) {
                    std::vector<uint8_t> b;
                    // The 5-byte answer holds service type 0 and resend flag 0, the minimum length
                    // RxLoop accepts.
                    PutU32(b, 0);
                    b.push_back(0);
                    if (!conn.Send(kAuthOk, b))
                        break;
                } else {
                    SendError(conn, AV_ER_WRONG_VIEWACCorPWD);
                }
            } else if (msg.type == kIoCtrl && msg.body.size() >= 4 && authed) {
                const uint32_t t = GetU32(msg.body.data());
                if (t == IOTYPE_USER_IPCAM_START) {
                    video = true;
                    vi = 0;  // a new viewer starts at a key frame
                    nextVideo = Clock::now();
                } else if (t == IOTYPE_USER_IPCAM_STOP) {
                    video = false;
                } else if (t == IOTYPE_USER_IPCAM_AUDIOSTART) {
                    audio = true;
                    nextAudio = Clock::now();
                } else if (t == IOTYPE_USER_IPCAM_AUDIOSTOP) {
                    audio = false;
                }
                setViewing(video);
            }
        }
        const auto now = Clock::now();
        // A device stamps its frames when it takes them, not when they leave it.
        const auto stamp = [&](Clock::time_point taken) {
            return static_cast<unsigned int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(taken - t0).count());
        };
        // Muting skips pings too, so the client receives nothing and reports a remote time-out
        // after its idle limit.
        if (muted)
            continue;
        if (video && !clip.video.empty() && now >= nextVideo) {
            const size_t k = vi++ % clip.video.size();
            std::vector<uint8_t> frame = clip.video[k];
            if (frame.size() < cfg.padTo)
                frame.resize(cfg.padTo, 0);  // trailing zero bytes leave the stream decodable
            // Stamps come from the scheduled time, not the send time. At 25 fps the stamps run 0,
            // 40, 80 and so on, even when the loop runs late.
            const unsigned int ts = stamp(nextVideo);
            const bool hevc = cfg.clip.video == "hevc";
            std::vector<std::vector<uint8_t>> parts{frame};
            if (cfg.sliceFrames || cfg.loseSlice >= 0)
                parts = ztxsim::SplitSlices(frame, hevc);
            // The lost slice is chosen by k modulo fps, so with 25 fps and a lose-slice value of
            // 3, pictures 3, 28, 53 and so on lose their last slice. Pictures of one slice are
            // sent whole.
            if (cfg.loseSlice >= 0 &&
                static_cast<int>(k % static_cast<size_t>(cfg.clip.fps)) == cfg.loseSlice && parts.size() > 1)
                parts.pop_back();
            // Without per-slice frames, the slices are joined back into one frame, so a lost slice
            // leaves that frame short rather than missing.
            if (!cfg.sliceFrames) {
                std::vector<uint8_t> whole;
                for (const auto& p : parts)
                    whole.insert(whole.end(), p.begin(), p.end());
                parts = {whole};
            }
            bool sentAll = true;
            // Every slice carries its picture's key flag and stamp. The && stops sending after the
            // first failure.
            for (const auto& p : parts)
                sentAll = sentAll && conn.Send(kVideo, MediaBody(VideoValue(cfg), clip.videoKey[k], ts, p));
            if (!sentAll)
                break;
            // Each bad frame is one byte over the client's limit (2000001 video, 1025 audio) or
            // has a header with no payload. All four should be dropped by the client.
            if (cfg.hostile &&
                (!conn.Send(kVideo, MediaBody(VideoValue(cfg), true, ts, std::vector<uint8_t>(2000001, 0))) ||
                 !conn.Send(kVideo, MediaBody(VideoValue(cfg), true, ts, {})) ||
                 !conn.Send(kAudio, MediaBody(AudioValue(cfg), true, ts, std::vector<uint8_t>(1025, 0))) ||
                 !conn.Send(kAudio, MediaBody(AudioValue(cfg), true, ts, {}))))
                break;
            nextVideo += frameGap;
            ++sent;
            // sent counts pictures, not slices. With a close-after value of 0 the device hangs up
            // after the first picture.
            if (cfg.closeAfter >= 0 && sent >= cfg.closeAfter) {
                conn.Send(kBye, nullptr, 0);
                break;
            }
            if (cfg.muteAfter >= 0 && sent >= cfg.muteAfter)
                muted = true;
        }
        if (audio && !clip.audio.empty() && now >= nextAudio) {
            const size_t k = ai++ % clip.audio.size();
            // Every audio block is marked as a key frame.
            if (!conn.Send(kAudio, MediaBody(AudioValue(cfg), true, stamp(nextAudio), clip.audio[k])))
                break;
            nextAudio += audioGap;
        }
        if (now >= nextPing) {
            if (!conn.Send(kPing, nullptr, 0))
                break;
            nextPing = now + std::chrono::seconds(1);
        }
    }
    setViewing(false);
}

// Produces 40 uppercase hex digits. Each of the 20 UID bytes is XORed with the matching MD5 byte
// of key followed by mac for the first 16 positions, and with 1 for the last 4. A UID shorter than
// 20 characters is padded with zero bytes.
std::string EncodeUid(const Config& cfg) {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int dlen = 0;
    const std::string text = cfg.key + cfg.mac;
    EVP_Digest(text.data(), text.size(), digest, &dlen, EVP_md5(), nullptr);
    std::string hex;
    char b[3];
    for (size_t i = 0; i < 20; ++i) {
        const uint8_t u = i < cfg.uid.size() ? static_cast<uint8_t>(cfg.uid[i]) : 0;
        std::snprintf(b, sizeof(b), "%02X", u ^ (i < 16 ? digest[i] : 1));
        hex += b;
    }
    return hex;
}

void ServeHttp(int fd, const Config& cfg) {
    std::string req;
    char buf[1024];
    const auto end = Clock::now() + std::chrono::seconds(3);
    // Reads until the end of the headers, 4096 bytes, a closed peer or 3 s, whichever comes first.
    while (req.find("\n\r\n") == std::string::npos && req.size() < 4096 && Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) != 1)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0)
            break;
        req.append(buf, static_cast<size_t>(n));
    }
    const std::string prefix = "GET /p2p/getuid.asp?MACID=";
    std::string body = "UID=NONE\r\n";
    // Only the request line is examined. The MACID value, up to the next space, is percent-decoded
    // and must match mac exactly, including letter case. Anything else gets UID=NONE, still with
    // status 200.
    if (req.compare(0, prefix.size(), prefix) == 0) {
        const auto sp = req.find(' ', prefix.size());
        if (sp != std::string::npos &&
            ztxurl::PercentDecode(req.substr(prefix.size(), sp - prefix.size())) == cfg.mac)
            body = "UID=" + EncodeUid(cfg) + " OK\\r\\n";  // the marker is literal backslash text
    }
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(fd);
}

constexpr const char* kUsage =
    "usage: P2PDeviceSim [options]\n"
    "Serves a generated clip as one P2P device on 127.0.0.1 and answers its UID query.\n"
    "  --port N            device port (default 32100, the program's default; 0: any free port)\n"
    "  --http-port N|-1    UID query port (default 32101; 0: any free port; -1: none)\n"
    "  --mac M             device ID, 12 hex digits (default 5AE290000001: the P2P page's\n"
    "                      5A:E2:90:00:00:01)\n"
    "  --uid U             P2P UID (default SIMU0000000000000001)\n"
    "  --user U --password P   login the device accepts (default admin / 123456)\n"
    "  --key K             UID decode key (default KTPWODLE19761103)\n"
    "  --state online|offline|inactive   how the device answers (default online)\n"
    "  --mode 0|1|2        session mode reported: P2P, relay, LAN (default 2)\n"
    "  --video h264|hevc|mjpeg|mpeg4|none   --audio pcmu|pcma|aac|none\n"
    "  --fps N  --seconds N  --size WxH   the clip (made with the ffmpeg program)\n"
    "  --workdir DIR       where the clip is made (default a temporary folder)\n"
    "  test options: --video-codec N --audio-codec N --close-after N --mute-after N\n"
    "                --hostile 0|1 --pad BYTES\n"
    "  --slices N          H.264 and HEVC pictures in N slices\n"
    "  --slice-frames 0|1  each slice sent as a frame of its own, under its picture's stamp\n"
    "  --lose-slice K      the last slice of picture K of every key interval is not sent\n"
    "  --slice-bytes N     H.264 slices of at most N bytes: key pictures have more than the others\n"
    "  --help              this text\n"
    "The program reaches the device through two settings of its settings store, group\n"
    "SOFTWARE/Ostrilane/ZTX: P2PServer (host:port of the device) and P2PUidServer (host:port\n"
    "of the UID query).\n";

// The device ID as the P2P page shows it: "5A:E2:90:00:00:01".
std::string DeviceIdText(const std::string& mac) {
    // A colon goes before every even position after the start, and letters become uppercase, so
    // "abcde" becomes "AB:CD:E".
    std::string out;
    for (size_t i = 0; i < mac.size(); ++i) {
        if (i > 0 && i % 2 == 0)
            out += ':';
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(mac[i])));
    }
    return out;
}

// Every option takes a value, so an option at the end with no value fails. Numbers go through
// atoi, so text that is not a number reads as 0. The final checks require fps from 1 to 60,
// seconds above 0 and mode from 0 to 2.
bool ParseArgs(int argc, char** argv, Config& c) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return false;
        const std::string v = argv[++i];
        if (a == "--uid")
            c.uid = v;
        else if (a == "--mac")
            c.mac = v;
        else if (a == "--user")
            c.user = v;
        else if (a == "--password")
            c.password = v;
        else if (a == "--key")
            c.key = v;
        else if (a == "--state")
            c.state = v;
        else if (a == "--port")
            c.port = std::atoi(v.c_str());
        else if (a == "--http-port")
            c.httpPort = std::atoi(v.c_str());
        else if (a == "--mode")
            c.mode = std::atoi(v.c_str());
        else if (a == "--video")
            c.clip.video = v;
        else if (a == "--audio")
            c.clip.audio = v;
        else if (a == "--video-codec")
            c.videoCodec = std::atoi(v.c_str());
        else if (a == "--audio-codec")
            c.audioCodec = std::atoi(v.c_str());
        else if (a == "--close-after")
            c.closeAfter = std::atoi(v.c_str());
        else if (a == "--mute-after")
            c.muteAfter = std::atoi(v.c_str());
        else if (a == "--hostile")
            c.hostile = v == "1";
        else if (a == "--slices")
            c.clip.slices = std::atoi(v.c_str());
        else if (a == "--slice-frames")
            c.sliceFrames = v == "1";
        else if (a == "--lose-slice")
            c.loseSlice = std::atoi(v.c_str());
        else if (a == "--slice-bytes")
            c.clip.sliceBytes = std::atoi(v.c_str());
        else if (a == "--pad")
            c.padTo = static_cast<size_t>(std::max(0, std::atoi(v.c_str())));
        else if (a == "--fps")
            c.clip.fps = std::atoi(v.c_str());
        else if (a == "--seconds")
            c.clip.seconds = std::atoi(v.c_str());
        else if (a == "--workdir")
            c.clip.workDir = v;
        else if (a == "--size") {
            if (std::sscanf(v.c_str(), "%dx%d", &c.clip.width, &c.clip.height) != 2)
                return false;
        } else
            return false;
    }
    return c.clip.fps > 0 && c.clip.fps <= 60 && c.clip.seconds > 0 && c.mode >= 0 && c.mode <= 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is looked for before parsing because ParseArgs would treat --help as an unknown option.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    Config cfg;
    if (!ParseArgs(argc, argv, cfg)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    bool ownDir = false;
    if (cfg.clip.workDir.empty()) {
        char tmpl[] = "/tmp/p2psim.XXXXXX";
        if (!mkdtemp(tmpl))
            return 1;
        cfg.clip.workDir = tmpl;
        ownDir = true;
    }
    ztxsim::Clip clip;
    const bool made = ztxsim::MakeClip(cfg.clip, clip);
    // The working folder is removed as soon as MakeClip returns, whether it succeeded or not. Only
    // a folder this program created is removed.
    if (ownDir)
        std::filesystem::remove_all(cfg.clip.workDir);
    if (!made)
        return 1;

    // A client that disappears must not end the process. Signals only clear g_run, so the loops
    // below wind down and join.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    int p2pPort = 0, httpPort = -1;
    const int lfd = Listen(cfg.port, &p2pPort);
    const int hfd = cfg.httpPort >= 0 ? Listen(cfg.httpPort, &httpPort) : -1;
    if (lfd < 0 || (cfg.httpPort >= 0 && hfd < 0)) {
        std::fprintf(stderr,
                     "P2PDeviceSim: cannot listen on 127.0.0.1 port %d%s (in use? --port 0 and --http-port 0 "
                     "take free ones)\n",
                     lfd < 0 ? cfg.port : cfg.httpPort, lfd < 0 ? "" : " (UID query)");
        return 1;
    }
    std::printf(
        "P2P device simulator\n"
        "  device ID   %s (Device Manager, P2P page)\n"
        "  user        %s\n"
        "  device      127.0.0.1:%d (setting P2PServer)\n",
        DeviceIdText(cfg.mac).c_str(), cfg.user.c_str(), p2pPort);
    if (httpPort >= 0)
        std::printf("  UID query   127.0.0.1:%d (setting P2PUidServer)\n", httpPort);
    // The line is printed only after both sockets listen, so a process reading it can connect at
    // once. A UID port of -1 means there is no UID server.
    std::printf("READY %d %d\n", p2pPort, httpPort);
    // The flush gets the lines out at once even when stdout is a pipe and fully buffered.
    std::fflush(stdout);

    std::vector<std::thread> workers;
    std::thread http;
    if (hfd >= 0)
        http = std::thread([&] {
            while (g_run) {
                const int fd = AcceptWithin(hfd, 100);
                if (fd >= 0)
                    ServeHttp(fd, cfg);
            }
        });
    // Each device connection gets its own thread. All of them are joined after shutdown, which
    // keeps cfg and clip alive for as long as the threads use them.
    while (g_run) {
        const int fd = AcceptWithin(lfd, 100);
        if (fd >= 0)
            workers.emplace_back(ServeDevice, fd, std::cref(cfg), std::cref(clip));
    }
    for (auto& t : workers)
        t.join();
    if (http.joinable())
        http.join();
    ::close(lfd);
    if (hfd >= 0)
        ::close(hfd);
    return 0;
}
