/*
 * Places one outgoing SIP call at a time over UDP and, once it is answered, streams queued mu-law
 * audio to the callee as RTP. The public calls (MakeACall, CancelACall, SendAudioData,
 * GetCallState) and the worker thread started by InitClient share the call list, the active-call
 * pointer and the audio queue under m_lock. Each call is a small state machine: answers and
 * in-dialog BYEs arrive through Run, HandleDatagram and HandleResponse or HandleRequest, Timers
 * retransmits and expires transactions, and SendRtp paces packets every 20 ms. Ended calls stay
 * listed while their CANCEL or BYE completes, beside at most one active call.
 */
#include "sip/OvSipClient.h"

#include "sip/SipMessage.h"

#include <arpa/inet.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using namespace std::chrono;

namespace {

// The RTP timestamp also advances by this count each period, so it must stay 20 ms worth of 8 kHz
// one-byte samples.
constexpr size_t kRtpPayload = 160;  // 20 ms of 8000 Hz mu-law
constexpr auto kRtpPeriod = milliseconds(20);

// Two hex characters per random byte; if RAND_bytes fails, the result is the single character 0
// instead.
std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> b(bytes);
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
        return "0";
    }
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : b) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

uint32_t Random32() {
    uint32_t v = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v);
    return v;
}

// Compares address and port only, both in network byte order; the family is not checked.
bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Opens a non-blocking, close-on-exec UDP socket bound to bindAddress, or to any address when it
// is empty, and to port, where 0 asks the kernel for a free port. Returns -1 on any failure, with
// the descriptor closed.
int OpenUdp(const std::string& bindAddress, int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (bindAddress.empty()) {
        a.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, bindAddress.c_str(), &a.sin_addr) != 1) {
        close(fd);
        return -1;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads back the port actually bound, which matters after binding port 0; if getsockname fails,
// the zeroed address yields 0.
int BoundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// The local address the kernel picks to reach dest.
std::string LocalAddressFor(const sockaddr_in& dest) {
    // connect on a UDP socket sends nothing; it only makes the kernel pick a route and source
    // address, which getsockname then reports. Any failure falls back to loopback.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::string out = "127.0.0.1";
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&dest), sizeof dest) == 0) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        char buf[INET_ADDRSTRLEN];
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 &&
            inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf) != nullptr) {
            out = buf;
        }
    }
    if (fd >= 0) {
        close(fd);
    }
    return out;
}

// "sip:user@host:port" out of a Contact value, without parameters; "" when unusable.
std::string ContactUri(const std::string& contact) {
    // Example: "<sip:100@host:5060;transport=udp>;expires=60" becomes "sip:100@host:5060"; a value
    // with '<' but no '>' gives "".
    std::string v = contact;
    const size_t lt = v.find('<');
    if (lt != std::string::npos) {
        const size_t gt = v.find('>', lt);
        v = gt == std::string::npos ? "" : v.substr(lt + 1, gt - lt - 1);
    }
    v = v.substr(0, v.find(';'));
    return v.rfind("sip:", 0) == 0 && sip::IsSafeToken(v) ? v : "";
}

}  // namespace

// One call attempt and the dialog it may become; once in m_calls it is read and changed only under
// m_lock.
struct COvSipClient::Call {
    // Calling: INVITE sent, no answer yet. Proceeding: a provisional answer was seen. Established:
    // 2xx acknowledged. Cancelling and Terminating: CANCEL or BYE in flight. Done: ready for
    // removal.
    enum Phase { kCalling, kProceeding, kEstablished, kCancelling, kTerminating, kDone };
    Phase phase = kCalling;
    std::string number;
    std::string host;
    int port = 0;
    sockaddr_in dest{};
    std::string localIp;
    std::string callId;
    std::string fromTag;
    std::string toTag;
    // Branch of the INVITE transaction, reused by its CANCEL and by the ACK for a failure answer.
    std::string inviteBranch;
    std::string requestUri;
    // Starts as the dialled URI and becomes the Contact of a 2xx; it addresses the 2xx ACK and the
    // BYE, while requestUri stays for CANCEL and the failure ACK.
    std::string remoteTarget;
    unsigned inviteCSeq = 1;
    std::string invite;
    std::string pending;  // CANCEL or BYE while it is retransmitted
    std::string pendingBranch;
    // ACK for the 2xx, kept so a retransmitted 2xx can be answered again.
    std::string ack2xx;
    // Set when the call is ended before any provisional answer; the CANCEL then goes out once a
    // 1xx arrives.
    bool cancelWanted = false;
    // Audio port from the answer's SDP; 0 keeps SendRtp from sending.
    int remoteRtpPort = 0;
    // Next retransmission time, the transaction or ring deadline, and the current retransmission
    // interval in milliseconds.
    Clock::time_point retransmitAt;
    Clock::time_point deadline;
    int interval = kT1;
};

std::unique_ptr<COvSipClient> COvSipClient::Create(int id, int localPort, const std::string& bindAddress,
                                                   const std::string& userName, int remotePort) {
    std::unique_ptr<COvSipClient> c(new COvSipClient());
    c->m_id = id;
    c->m_bindAddress = bindAddress == "0.0.0.0" ? "" : bindAddress;
    if (!userName.empty() && sip::IsSafeToken(userName) &&
        userName.find_first_of("@:") == std::string::npos) {
        c->m_user = userName;
    }
    c->m_defaultRemotePort = remotePort > 0 && remotePort <= 65535 ? remotePort : 5060;
    if (localPort > 0 && localPort <= 65535) {
        c->m_sipFd = OpenUdp(c->m_bindAddress, localPort);
    }
    if (c->m_sipFd < 0) {
        c->m_sipFd = OpenUdp(c->m_bindAddress, 0);  // the port is taken: any free one will do
    }
    if (c->m_sipFd < 0) {
        return nullptr;
    }
    c->m_localPort = BoundPort(c->m_sipFd);
    // Up to 16 tries for an even RTP port; the 16th socket is kept whatever its parity.
    for (int attempt = 0; attempt < 16 && c->m_rtpFd < 0; ++attempt) {
        const int fd = OpenUdp(c->m_bindAddress, 0);
        if (fd >= 0 && (BoundPort(fd) % 2 == 0 || attempt == 15)) {
            c->m_rtpFd = fd;
        } else if (fd >= 0) {
            close(fd);
        }
    }
    if (c->m_rtpFd < 0) {
        return nullptr;
    }
    c->m_rtpPort = BoundPort(c->m_rtpFd);
    return c;
}

COvSipClient::~COvSipClient() {
    {
        // Leave the peer in no doubt: a CANCEL or BYE for every call still running.
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& call : m_calls) {
            if (call->phase == Call::kCalling || call->phase == Call::kProceeding ||
                call->phase == Call::kEstablished) {
                EndCall(*call);
            }
        }
    }
    // Without a running thread nothing would send or time these transactions, so the wait is
    // skipped.
    if (m_thread.joinable()) {
        // The running thread finishes those transactions (a cancelled INVITE's 487 is
        // acknowledged, so the peer stops resending it), for a bounded time.
        const auto until = Clock::now() + milliseconds(kCloseWaitMs);
        while (Clock::now() < until) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                // A call ended while still Calling gets its CANCEL only after a provisional
                // answer, so it may hold this wait for the whole bound.
                if (std::all_of(m_calls.begin(), m_calls.end(),
                                [](const std::unique_ptr<Call>& c) { return c->phase == Call::kDone; })) {
                    break;
                }
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
    }
    // m_run is cleared only after the wait so Run keeps servicing the transactions; the join
    // precedes closing the sockets so the thread never uses a closed descriptor.
    m_run = false;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_sipFd >= 0) {
        close(m_sipFd);
    }
    if (m_rtpFd >= 0) {
        close(m_rtpFd);
    }
}

int COvSipClient::InitClient(int /*flags*/) {
    // exchange makes repeated calls, including the one inside MakeACall, start no second thread.
    if (!m_run.exchange(true)) {
        m_thread = std::thread([this] { Run(); });
    }
    return 0;
}

// With no active call, any call still winding down reports kEnding; otherwise the active call's
// phase maps to the public state.
COvSipClient::CallState COvSipClient::GetCallState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_active == nullptr) {
        for (const auto& c : m_calls) {
            if (c->phase != Call::kDone) {
                return kEnding;
            }
        }
        return kIdle;
    }
    switch (m_active->phase) {
        case Call::kCalling:
            return kCalling;
        case Call::kProceeding:
            return kRinging;
        case Call::kEstablished:
            return kEstablished;
        default:
            return kEnding;
    }
}

// Via and From carry the local address and SIP port, with rport so the peer answers to the source
// port. The To tag is added only when asked for and known, which keeps it off the first INVITE and
// the CANCEL. Contact, Allow and the SDP content type go on INVITE only, and Content-Length always
// matches body.
std::string COvSipClient::Request(const Call& call, const std::string& method, unsigned cseq,
                                  const std::string& branch, bool withToTag, const std::string& uri,
                                  const std::string& body) const {
    const std::string local = call.localIp + ":" + std::to_string(m_localPort);
    std::string m = method + " " + uri + " SIP/2.0\r\n";
    m += "Via: SIP/2.0/UDP " + local + ";branch=" + branch + ";rport\r\n";
    m += "Max-Forwards: 70\r\n";
    m += "From: <sip:" + m_user + "@" + local + ">;tag=" + call.fromTag + "\r\n";
    m += "To: <" + call.requestUri + ">";
    if (withToTag && !call.toTag.empty()) {
        m += ";tag=" + call.toTag;
    }
    m += "\r\nCall-ID: " + call.callId + "\r\n";
    m += "CSeq: " + std::to_string(cseq) + " " + method + "\r\n";
    if (method == "INVITE") {
        m += "Contact: <sip:" + m_user + "@" + local + ">\r\n";
        m += "Allow: INVITE, ACK, CANCEL, BYE\r\n";
        m += "Content-Type: application/sdp\r\n";
    }
    m += "User-Agent: OstrilaneZTX\r\n";
    m += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return m;
}

// Send errors are ignored; recovery rests on the retransmission timers.
void COvSipClient::Send(const Call& call, const std::string& msg) {
    sendto(m_sipFd, msg.data(), msg.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&call.dest),
           sizeof call.dest);
}

// Returns -1 for a number that fails IsSafeToken or contains '@' or ':', a port out of range or an
// address that is not a dotted IPv4 literal; port 0 means the default remote port. The INVITE and
// its SDP offer (PCMU on the RTP port, send only) are built before the lock is taken. Then any
// active call is ended, the INVITE is sent once and the new call becomes active.
int COvSipClient::MakeACall(const char* number, const char* address, int port) {
    if (number == nullptr || address == nullptr || !sip::IsSafeToken(number) ||
        std::strpbrk(number, "@:") != nullptr) {
        return -1;
    }
    if (port == 0) {
        port = m_defaultRemotePort;
    }
    auto call = std::make_unique<Call>();
    call->dest.sin_family = AF_INET;
    // 15 characters is the longest dotted IPv4 address.
    if (port < 1 || port > 65535 || std::strlen(address) > 15 ||
        inet_pton(AF_INET, address, &call->dest.sin_addr) != 1) {
        return -1;
    }
    call->dest.sin_port = htons(static_cast<uint16_t>(port));
    call->number = number;
    call->host = address;
    call->port = port;
    call->localIp = m_bindAddress.empty() ? LocalAddressFor(call->dest) : m_bindAddress;
    call->callId = RandomHex(12) + "@" + call->localIp;
    call->fromTag = RandomHex(6);
    call->inviteBranch = "z9hG4bK" + RandomHex(8);
    call->requestUri = "sip:" + call->number + "@" + call->host + ":" + std::to_string(port);
    call->remoteTarget = call->requestUri;
    // The SDP session id and version share one random value, masked to stay non-negative.
    const std::string session = std::to_string(Random32() & 0x7FFFFFFF);
    const std::string sdp = "v=0\r\no=" + m_user + " " + session + " " + session + " IN IP4 " +
                            call->localIp + "\r\ns=ZTX talk\r\nc=IN IP4 " + call->localIp +
                            "\r\nt=0 0\r\nm=audio " + std::to_string(m_rtpPort) +
                            " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=ptime:20\r\na=sendonly\r\n";
    call->invite =
        Request(*call, "INVITE", call->inviteCSeq, call->inviteBranch, false, call->requestUri, sdp);

    // The worker must be running to receive answers, retransmit and time out.
    InitClient(0);
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_active != nullptr) {
        EndCall(*m_active);
    }
    const auto now = Clock::now();
    call->retransmitAt = now + milliseconds(kT1);
    call->deadline = now + milliseconds(kTransactionTimeout);
    Send(*call, call->invite);
    // Audio queued for an earlier call is discarded.
    m_audio.clear();
    m_active = call.get();
    m_calls.push_back(std::move(call));
    return 0;
}

// Ends the active call, if any; it then finishes in the background and the result is always 0.
int COvSipClient::CancelACall() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_active != nullptr) {
        EndCall(*m_active);
    }
    return 0;
}

void COvSipClient::SendAudioData(const unsigned char* data, int len) {
    if (data == nullptr || len <= 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_active == nullptr || m_active->phase != Call::kEstablished) {
        return;  // the microphone goes nowhere without our established call
    }
    m_audio.insert(m_audio.end(), data, data + len);
    // The queue is capped by dropping the oldest bytes, so a stalled sender keeps the newest
    // audio.
    while (m_audio.size() > kMaxQueuedAudio) {
        m_audio.pop_front();
    }
}

// Frees the active slot and starts the ending that fits the phase: a deferred CANCEL while
// Calling, a CANCEL on the INVITE's branch and CSeq while Proceeding, or, once Established, a BYE
// with the next CSeq and a fresh branch to the remote target. Other phases are left alone, so a
// repeated call sends nothing more.
void COvSipClient::EndCall(Call& call) {
    if (m_active == &call) {
        m_active = nullptr;
        m_audio.clear();
    }
    const auto now = Clock::now();
    switch (call.phase) {
        case Call::kCalling:
            call.cancelWanted = true;  // a CANCEL may only follow a provisional answer
            break;
        case Call::kProceeding:
            call.pending =
                Request(call, "CANCEL", call.inviteCSeq, call.inviteBranch, false, call.requestUri);
            call.pendingBranch = call.inviteBranch;
            call.phase = Call::kCancelling;
            break;
        case Call::kEstablished:
            call.pendingBranch = "z9hG4bK" + RandomHex(8);
            call.pending =
                Request(call, "BYE", call.inviteCSeq + 1, call.pendingBranch, true, call.remoteTarget);
            call.phase = Call::kTerminating;
            break;
        default:
            return;
    }
    // Only CANCEL and BYE fill pending; the deferred Calling case sends nothing yet.
    if (!call.pending.empty()) {
        Send(call, call.pending);
        call.interval = kT1;
        call.retransmitAt = now + milliseconds(kT1);
        call.deadline = now + milliseconds(kTransactionTimeout);
    }
}

// Only the active call gets audio; sequence, timestamp and SSRC start at random values and the
// first packet carries the marker.
void COvSipClient::StartAudio(Call& call) {
    if (m_active != &call) {
        return;
    }
    m_audio.clear();
    m_nextRtp = Clock::now();
    m_rtpSeq = static_cast<uint16_t>(Random32());
    m_rtpTimestamp = Random32();
    m_ssrc = Random32();
    m_marker = true;
}

void COvSipClient::HandleResponse(Call& call, const sip::SipMessage& msg) {
    unsigned cseq = 0;
    std::string method;
    const std::vector<std::string> vias = msg.Headers("Via");
    // Responses are tied to our transactions by the top Via branch together with the CSeq number
    // and method.
    if (!msg.CSeq(cseq, method) || vias.empty()) {
        return;
    }
    const std::string branch = sip::Param(vias.front(), "branch");
    const std::string toTag = sip::Param(msg.Header("To"), "tag");
    // A To tag failing IsSafeToken is refused because it would be copied into later requests.
    if (!toTag.empty() && !sip::IsSafeToken(toTag)) {
        return;
    }
    if (method == "INVITE" && cseq == call.inviteCSeq && branch == call.inviteBranch) {
        // A 1xx moves Calling to Proceeding and swaps the transaction timeout for the ring
        // timeout; a CANCEL held back while Calling goes out now.
        if (msg.status < 200) {
            if (call.phase == Call::kCalling) {
                call.phase = Call::kProceeding;
                call.deadline = Clock::now() + milliseconds(kRingTimeout);
                if (call.cancelWanted) {
                    EndCall(call);
                }
            }
        } else if (msg.status < 300) {
            // A retransmitted 2xx only gets our ACK again; the state does not change.
            if (call.phase == Call::kEstablished || call.phase == Call::kTerminating) {
                if (!call.ack2xx.empty()) {
                    Send(call, call.ack2xx);  // our ACK was lost
                }
                return;
            }
            // A 2xx without a To tag cannot form a dialog and is ignored.
            if (call.phase == Call::kDone || toTag.empty()) {
                return;
            }
            call.toTag = toTag;
            const std::string target = ContactUri(msg.Header("Contact"));
            if (!target.empty()) {
                call.remoteTarget = target;
            }
            call.remoteRtpPort = sip::SdpAudioPort(msg.body);
            call.ack2xx =
                Request(call, "ACK", call.inviteCSeq, "z9hG4bK" + RandomHex(8), true, call.remoteTarget);
            Send(call, call.ack2xx);
            // The 2xx is taken even when we already gave up: the call becomes Established and the
            // CANCEL is dropped, so EndCall then sends a BYE.
            const bool wanted = m_active == &call && !call.cancelWanted && call.phase != Call::kCancelling;
            call.phase = Call::kEstablished;
            call.pending.clear();
            if (wanted) {
                StartAudio(call);
            } else {
                EndCall(call);  // answered after we gave up on it
            }
        } else {
            // A final failure, including the 487 after our CANCEL, is acknowledged on the INVITE's
            // own branch to the request URI, and the call ends.
            call.toTag = toTag;
            Send(call, Request(call, "ACK", call.inviteCSeq, call.inviteBranch, true, call.requestUri));
            if (call.phase != Call::kDone) {
                call.phase = Call::kDone;
            }
        }
        return;
    }
    // A final answer to CANCEL stops its retransmission; only a failure ends the call here, since
    // a success is followed by the INVITE's 487.
    if (method == "CANCEL" && call.phase == Call::kCancelling && branch == call.pendingBranch) {
        if (msg.status >= 200) {
            call.pending.clear();  // stop resending; the INVITE's 487 ends the call
            if (msg.status >= 300) {
                call.phase = Call::kDone;
            }
        }
        return;
    }
    // Any final answer to BYE, success or failure, finishes the call.
    if (method == "BYE" && call.phase == Call::kTerminating && branch == call.pendingBranch &&
        msg.status >= 200) {
        call.phase = Call::kDone;
    }
}

void COvSipClient::HandleRequest(Call& call, const sip::SipMessage& msg) {
    // Only an in-dialog BYE is taken: its To tag must be our From tag, and the call must be
    // established or already sending its own BYE. The 200 OK echoes Via, From, To, Call-ID and
    // CSeq, and the call ends at once.
    if (msg.method != "BYE" || sip::Param(msg.Header("To"), "tag") != call.fromTag ||
        (call.phase != Call::kEstablished && call.phase != Call::kTerminating)) {
        return;  // nothing else from the peer is taken up, and no new call is accepted
    }
    std::string r = "SIP/2.0 200 OK\r\n";
    for (const std::string& via : msg.Headers("Via")) {
        r += "Via: " + via + "\r\n";
    }
    r += "From: " + msg.Header("From") + "\r\nTo: " + msg.Header("To") +
         "\r\nCall-ID: " + msg.Header("Call-ID") + "\r\nCSeq: " + msg.Header("CSeq") +
         "\r\nContent-Length: 0\r\n\r\n";
    Send(call, r);
    call.phase = Call::kDone;
    if (m_active == &call) {
        m_active = nullptr;
        m_audio.clear();
    }
}

void COvSipClient::HandleDatagram(const char* data, size_t len, const sockaddr_in& from) {
    // Datagrams that do not parse or match no call are dropped without a reply.
    const auto msg = sip::ParseSipMessage(std::string_view(data, len));
    if (!msg) {
        return;
    }
    const std::string callId = msg->Header("Call-ID");
    for (auto& call : m_calls) {
        // Only the dialled address and port speak for our call.
        if (call->callId != callId || !SameEndpoint(call->dest, from)) {
            continue;
        }
        if (msg->isResponse) {
            HandleResponse(*call, *msg);
        } else {
            HandleRequest(*call, *msg);
        }
        return;
    }
}

void COvSipClient::Timers(Clock::time_point now) {
    for (auto& call : m_calls) {
        Call& c = *call;
        switch (c.phase) {
            // INVITE retransmissions double the interval each time with no cap until the
            // transaction deadline ends the call.
            case Call::kCalling:
                if (now >= c.deadline) {
                    c.phase = Call::kDone;
                } else if (now >= c.retransmitAt) {
                    Send(c, c.invite);
                    c.interval *= 2;
                    c.retransmitAt = now + milliseconds(c.interval);
                }
                break;
            case Call::kProceeding:
                // Past the ring timeout a proceeding call is cancelled.
                if (now >= c.deadline) {
                    EndCall(c);  // rang too long
                }
                break;
            case Call::kCancelling:
            case Call::kTerminating:
                // At the deadline the call ends whether or not its CANCEL or BYE was answered.
                // Before then, pending requests are resent with the interval doubling up to kT2. A
                // cancelled call whose CANCEL was answered waits here for the INVITE's 487.
                if (now >= c.deadline) {
                    c.phase = Call::kDone;
                } else if (!c.pending.empty() && now >= c.retransmitAt) {
                    Send(c, c.pending);
                    c.interval = std::min(c.interval * 2, kT2);
                    c.retransmitAt = now + milliseconds(c.interval);
                }
                break;
            default:
                break;
        }
    }
    // The active call is released first so the erase below can remove it as well.
    if (m_active != nullptr && m_active->phase == Call::kDone) {
        m_active = nullptr;
        m_audio.clear();
    }
    m_calls.erase(std::remove_if(m_calls.begin(), m_calls.end(),
                                 [this](const std::unique_ptr<Call>& c) {
                                     return c->phase == Call::kDone && c.get() != m_active;
                                 }),
                  m_calls.end());
}

// Sends one packet for each 20 ms tick that has come due, each taking 160 queued bytes. A tick
// with fewer bytes sends nothing but still advances the timestamp, so the receiver sees the gap,
// and sets the marker for the next packet. Example: 400 queued bytes over three due ticks send two
// packets and leave 80 bytes.
void COvSipClient::SendRtp(Clock::time_point now) {
    if (m_active == nullptr || m_active->phase != Call::kEstablished || m_active->remoteRtpPort == 0) {
        return;
    }
    while (now >= m_nextRtp) {
        if (m_audio.size() >= kRtpPayload) {
            unsigned char pkt[12 + kRtpPayload];
            // 0x80 is RTP version 2 with no padding, extension or CSRCs; sequence, timestamp and
            // SSRC follow in network byte order.
            pkt[0] = 0x80;
            pkt[1] = static_cast<unsigned char>((m_marker ? 0x80 : 0) | 0);  // payload type 0, PCMU
            pkt[2] = static_cast<unsigned char>(m_rtpSeq >> 8);
            pkt[3] = static_cast<unsigned char>(m_rtpSeq);
            for (int i = 0; i < 4; ++i) {
                pkt[4 + i] = static_cast<unsigned char>(m_rtpTimestamp >> (24 - 8 * i));
                pkt[8 + i] = static_cast<unsigned char>(m_ssrc >> (24 - 8 * i));
            }
            std::copy_n(m_audio.begin(), kRtpPayload, pkt + 12);
            m_audio.erase(m_audio.begin(), m_audio.begin() + kRtpPayload);
            sockaddr_in to = m_active->dest;  // media goes to the dialled address only
            to.sin_port = htons(static_cast<uint16_t>(m_active->remoteRtpPort));
            sendto(m_rtpFd, pkt, sizeof pkt, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
            ++m_rtpSeq;
            m_marker = false;
        } else {
            m_marker = true;  // the next packet starts a new talk spurt
        }
        m_rtpTimestamp += kRtpPayload;
        m_nextRtp += kRtpPeriod;
        // Ticks more than 200 ms overdue are skipped rather than sent in a burst, and the schedule
        // restarts one period from now.
        if (now - m_nextRtp > milliseconds(200)) {
            m_nextRtp = now + kRtpPeriod;  // we fell far behind: do not burst
        }
    }
}

// Each pass picks a poll timeout, waits without the lock so the public calls can proceed, then
// under the lock reads every pending SIP datagram, drains RTP, runs the timers and sends due
// audio.
void COvSipClient::Run() {
    std::vector<char> buf(65536);
    while (m_run) {
        int waitMs = 20;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_calls.empty()) {
                waitMs = 100;  // nothing to time: wake seldom, still soon enough to stop
            }
            if (m_active != nullptr && m_active->phase == Call::kEstablished) {
                const auto until = duration_cast<milliseconds>(m_nextRtp - Clock::now()).count();
                // With audio flowing, the wait ends at the next RTP tick: at most 20 ms, and 0
                // when it is already due.
                waitMs = static_cast<int>(std::clamp<long long>(until, 0, 20));
            }
        }
        pollfd p[2] = {{m_sipFd, POLLIN, 0}, {m_rtpFd, POLLIN, 0}};
        poll(p, 2, waitMs);
        std::lock_guard<std::mutex> lock(m_lock);
        while (true) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(m_sipFd, buf.data(), buf.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &len);
            // The socket is non-blocking, so an empty queue ends the loop with -1; a zero-length
            // datagram also ends it.
            if (n <= 0) {
                break;
            }
            HandleDatagram(buf.data(), static_cast<size_t>(n), from);
        }
        while (recv(m_rtpFd, buf.data(), buf.size(), MSG_DONTWAIT) > 0) {
            // Audio from the camera is not played here; the socket is only kept drained.
        }
        const auto now = Clock::now();
        Timers(now);
        SendRtp(now);
    }
}
