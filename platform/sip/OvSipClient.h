#pragma once
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sip {
struct SipMessage;
}

// One SIP user agent on a local UDP port. It places calls only: nothing that is not an answer to
// our own call, from the address and port that was dialled, is acted upon, and no incoming call
// is ever accepted. While our call is established, queued G.711 mu-law audio goes out as RTP
// payload type 0, 160 bytes every 20 ms, to the dialled address.
class COvSipClient {
public:
    enum CallState { kIdle = 0, kCalling = 1, kRinging = 2, kEstablished = 3, kEnding = 4 };

    // Opens the SIP socket on localPort, or on a free port when that one is taken.
    // bindAddress "" listens on every interface. remotePort is used when MakeACall gets port 0.
    static std::unique_ptr<COvSipClient> Create(int id, int localPort, const std::string& bindAddress,
                                                const std::string& userName, int remotePort);
    ~COvSipClient();
    COvSipClient(const COvSipClient&) = delete;
    COvSipClient& operator=(const COvSipClient&) = delete;

    // Starts the agent's thread. 0 on success.
    int InitClient(int flags);

    // Calls number@address:port (an IPv4 address). A running call is ended first. 0 when the
    // INVITE went out, -1 for a bad address or number.
    int MakeACall(const char* number, const char* address, int port);

    // Ends the running call: CANCEL while it rings, BYE once established. 0 always.
    int CancelACall();

    // Queues mu-law bytes for the established call; dropped when there is none.
    void SendAudioData(const unsigned char* data, int len);

    int GetId() const { return m_id; }
    int GetLocalPort() const { return m_localPort; }
    CallState GetCallState() const;

    // Retransmission timers (RFC 3261 T1, T2 and the transaction time-out), in ms.
    static constexpr int kT1 = 500;
    static constexpr int kT2 = 4000;
    static constexpr int kTransactionTimeout = 64 * kT1;
    static constexpr int kRingTimeout = 120000;
    // How long destruction waits for calls still ending (CANCEL or BYE answered).
    static constexpr int kCloseWaitMs = 3000;
    static constexpr size_t kMaxQueuedAudio = 8000;  // one second

private:
    using Clock = std::chrono::steady_clock;
    struct Call;

    COvSipClient() = default;
    void Run();
    void HandleDatagram(const char* data, size_t len, const sockaddr_in& from);
    void HandleResponse(Call& call, const sip::SipMessage& msg);
    void HandleRequest(Call& call, const sip::SipMessage& msg);
    void Timers(Clock::time_point now);
    void SendRtp(Clock::time_point now);
    void EndCall(Call& call);  // starts CANCEL or BYE as the state asks
    void Send(const Call& call, const std::string& msg);
    std::string Request(const Call& call, const std::string& method, unsigned cseq, const std::string& branch,
                        bool withToTag, const std::string& uri, const std::string& body = "") const;
    void StartAudio(Call& call);

    int m_id = 0;
    int m_sipFd = -1;
    int m_rtpFd = -1;
    int m_localPort = 0;
    int m_rtpPort = 0;
    int m_defaultRemotePort = 5060;
    std::string m_bindAddress;
    std::string m_user = "ztx";

    mutable std::mutex m_lock;  // guards everything below
    std::vector<std::unique_ptr<Call>> m_calls;
    Call* m_active = nullptr;
    std::deque<unsigned char> m_audio;
    Clock::time_point m_nextRtp;
    uint16_t m_rtpSeq = 0;
    uint32_t m_rtpTimestamp = 0;
    uint32_t m_ssrc = 0;
    bool m_marker = true;

    std::atomic<bool> m_run{false};
    std::thread m_thread;
};
