/*
 * Tests the SIP client COvSipClient and its manager over loopback UDP. Plain sockets play the
 * dialled camera, a stranger on the network and the camera's RTP port. When installed, sipp
 * scenarios play a full user agent through SippPeer. Reply builds answers to the client's INVITE
 * from the parsed INVITE itself, so the dialog headers match. The tests check which sender's
 * messages the client obeys, when audio leaves as RTP and its packet layout, port fallback and
 * lookup in the manager, and how CANCEL and BYE end calls. State changes are awaited with
 * WaitForState.
 */
#include "SippPeer.h"
#include "sip/OvSipCtl.h"
#include "sip/SipMessage.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "fixtures/Ports.h"
#include "fixtures/Wait.h"

namespace {

using namespace std::chrono;
using ztx::fixtures::kDeadlineMs;

// A UDP socket on 127.0.0.1.
struct Udp {
    int fd = -1;
    int port = 0;
    // BindLoopback returns the socket and stores the bound port in port; that port is what the
    // tests hand to the client.
    explicit Udp(int wanted = 0) { fd = ztx::fixtures::BindLoopback(SOCK_DGRAM, wanted, &port); }
    ~Udp() { close(fd); }
    // Waits up to timeoutMs for one datagram. Returns nullopt on timeout, poll error, receive
    // error or an empty datagram. The 65536-byte buffer holds any UDP datagram.
    std::optional<std::string> Recv(int timeoutMs, sockaddr_in* from = nullptr) const {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) {
            return std::nullopt;
        }
        char buf[65536];
        sockaddr_in f{};
        socklen_t len = sizeof f;
        const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&f), &len);
        if (from != nullptr) {
            *from = f;
        }
        return n > 0 ? std::optional<std::string>(std::string(buf, static_cast<size_t>(n))) : std::nullopt;
    }
    void SendTo(int toPort, const std::string& data) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(toPort));
        sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
};

// True once the client reaches state s, false if WaitFor's deadline passes first.
bool WaitForState(const COvSipClient& c, COvSipClient::CallState s) {
    return ztx::fixtures::WaitFor([&] { return c.GetCallState() == s; });
}

std::unique_ptr<COvSipClient> LoopbackClient() {
    // EXPECT_NE records a failure but still returns null; the callers' ASSERTs stop the test.
    auto c = COvSipClient::Create(1, 0, "127.0.0.1", "", 5060);
    EXPECT_NE(nullptr, c);
    if (c) {
        c->InitClient(0);
    }
    return c;
}

// Our answer to the client's INVITE, built from it.
std::string Reply(const sip::SipMessage& invite, int status, const std::string& toTag,
                  const std::string& sdp) {
    // Every Via header of the INVITE is copied in order. The To header gets our tag, the Call-ID
    // and CSeq are copied unchanged, and Content-Length is the SDP size.
    std::string r = "SIP/2.0 " + std::to_string(status) + " X\r\n";
    for (const auto& v : invite.Headers("Via")) {
        r += "Via: " + v + "\r\n";
    }
    r += "From: " + invite.Header("From") + "\r\nTo: " + invite.Header("To") + ";tag=" + toTag +
         "\r\nCall-ID: " + invite.Header("Call-ID") + "\r\nCSeq: " + invite.Header("CSeq") +
         "\r\nContact: <sip:508@127.0.0.1>\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" +
         sdp;
    return r;
}

// 320 bytes, sent as two 160-byte RTP payloads, which is 20 ms each at 8000 Hz.
std::vector<unsigned char> Chunk(unsigned char fill) {
    return std::vector<unsigned char>(320, fill);
}

TEST(SipCall, OnlyTheDialledPeerCountsAndAudioOnlyWhileEstablished) {
    Udp peer;      // the camera's SIP port
    Udp stranger;  // someone else on the network
    Udp media;     // the camera's RTP port
    auto client = LoopbackClient();
    ASSERT_NE(nullptr, client);
    // A host that is not an IP address and a number containing a space are both refused.
    ASSERT_EQ(-1, client->MakeACall("508", "not-an-ip", peer.port));
    ASSERT_EQ(-1, client->MakeACall("5 08", "127.0.0.1", peer.port));
    ASSERT_EQ(0, client->MakeACall("508", "127.0.0.1", peer.port));

    const auto first = peer.Recv(kDeadlineMs);
    ASSERT_TRUE(first);
    const auto invite = sip::ParseSipMessage(*first);
    ASSERT_TRUE(invite);
    EXPECT_EQ("INVITE", invite->method);
    // The offer must carry audio with payload type 0, PCMU at 8000 Hz.
    EXPECT_NE(std::string::npos, invite->body.find("m=audio "));
    EXPECT_NE(std::string::npos, invite->body.find("a=rtpmap:0 PCMU/8000"));
    // Unanswered, the INVITE is sent again unchanged.
    const auto again = peer.Recv(kDeadlineMs);
    ASSERT_TRUE(again);
    EXPECT_EQ(*first, *again);

    const std::string sdp =
        "v=0\r\nc=IN IP4 10.9.9.9\r\nm=audio " + std::to_string(media.port) + " RTP/AVP 0\r\n";
    // A 200 that is correct in every header but comes from a port other than the dialled one is
    // ignored; 150 ms later the call is still Calling.
    stranger.SendTo(client->GetLocalPort(), Reply(*invite, 200, "evil", sdp));
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_EQ(COvSipClient::kCalling, client->GetCallState());

    // Audio before the call is up goes nowhere.
    const auto early = Chunk(0x11);
    client->SendAudioData(early.data(), 320);

    // The same answer from the dialled peer sets up the call, and the client acknowledges it with
    // an ACK.
    peer.SendTo(client->GetLocalPort(), Reply(*invite, 200, "cam1", sdp));
    ASSERT_TRUE(WaitForState(*client, COvSipClient::kEstablished));
    const auto ack = peer.Recv(kDeadlineMs);
    ASSERT_TRUE(ack);
    EXPECT_EQ(0u, ack->rfind("ACK ", 0));

    const auto live = Chunk(0x22);
    client->SendAudioData(live.data(), 320);
    const auto rtp = media.Recv(kDeadlineMs);  // sent to the dialled address, not to c= of the answer
    ASSERT_TRUE(rtp);
    // 172 = 12 header bytes + 160 payload bytes, with payload type 0 in the low 7 bits of byte 1.
    // The payload being all 0x22 shows the early 0x11 chunk was never sent.
    ASSERT_EQ(172u, rtp->size());
    EXPECT_EQ(0, (*rtp)[1] & 0x7F);
    EXPECT_EQ(std::string(160, '\x22'), rtp->substr(12));

    // A new call from the stranger is not taken, and draws no answer.
    stranger.SendTo(
        client->GetLocalPort(),
        "INVITE sip:ztx@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(stranger.port) +
            ";branch=z9hG4bKs\r\nCall-ID: other\r\nCSeq: 1 INVITE\r\n"
            "From: <sip:x@127.0.0.1>;tag=1\r\nTo: <sip:ztx@127.0.0.1>\r\n"
            "Content-Length: 0\r\n\r\n");
    EXPECT_FALSE(stranger.Recv(200));

    // The camera hangs up: we answer 200 and stop sending.
    const std::string bye =
        "BYE sip:ztx@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer.port) +
        ";branch=z9hG4bKbye\r\nFrom: " + invite->Header("To") + ";tag=cam1\r\nTo: " + invite->Header("From") +
        "\r\nCall-ID: " + invite->Header("Call-ID") + "\r\nCSeq: 7 BYE\r\nContent-Length: 0\r\n\r\n";
    peer.SendTo(client->GetLocalPort(), bye);
    const auto ok = peer.Recv(kDeadlineMs);
    ASSERT_TRUE(ok);
    EXPECT_EQ(0u, ok->rfind("SIP/2.0 200", 0));
    EXPECT_NE(std::string::npos, ok->find("CSeq: 7 BYE"));
    EXPECT_TRUE(WaitForState(*client, COvSipClient::kIdle));
    client->SendAudioData(live.data(), 320);
    // Drains packets still on their way from the earlier chunk, so the final check sees only what
    // was sent after the hang-up.
    while (media.Recv(100)) {
    }
    EXPECT_FALSE(media.Recv(200));
}

TEST(SipCall, BusyPortFallsBackToAnother) {
    Udp holder;
    auto* mgr = COvSipClientManager::GetInstance();
    ASSERT_EQ(mgr, COvSipClientManager::GetInstance());
    // Asked for a port another socket already holds, AddClient gets a different, non-zero one.
    COvSipClient* c = mgr->AddClient(42, holder.port, "127.0.0.1", "", "", "", 5060);
    ASSERT_NE(nullptr, c);
    EXPECT_GT(c->GetLocalPort(), 0);
    EXPECT_NE(holder.port, c->GetLocalPort());
    EXPECT_EQ(0, c->InitClient(0));
    EXPECT_EQ(c, mgr->GetClient(42, 0));
    EXPECT_EQ(nullptr, mgr->GetClient(43, 0));
    // A second client with id 42 is refused; looking up id 43 finds nothing.
    EXPECT_EQ(nullptr, mgr->AddClient(42, 0, "127.0.0.1", "", "", "", 5060));
    const auto bytes = Chunk(0x33);
    mgr->SendAudioData(bytes.data(), 320);  // no call: taken and dropped
    // The manager is a single shared instance, deleted here so it does not outlast the test.
    COvSipClientManager::DeleteInstance();
}

class SippCall : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SippPeer::Available()) {
            GTEST_SKIP() << "sipp is not installed";
        }
    }
};

TEST_F(SippCall, CallCarriesPcmuAtFiftyPacketsASecondAndByeEndsIt) {
    Udp media;
    // The scenario's SDP uses media.port, so RTP from the client lands on this socket.
    SippPeer sipp("uas_answer.xml", media.port);
    ASSERT_TRUE(sipp.Started());
    auto client = LoopbackClient();
    ASSERT_EQ(0, client->MakeACall("508", "127.0.0.1", sipp.Port()));
    ASSERT_TRUE(WaitForState(*client, COvSipClient::kEstablished)) << sipp.Log();

    // One second of sound in 40 ms chunks, fed as the talk-back device does.
    std::thread feeder([&] {
        auto next = steady_clock::now();
        for (unsigned char n = 0; n < 25; ++n) {
            const auto chunk = Chunk(n);
            client->SendAudioData(chunk.data(), 320);
            next += milliseconds(40);
            std::this_thread::sleep_until(next);
        }
    });
    // All of it arrives, in packets of 20 ms each (50 a second by their time stamps).
    std::vector<std::string> packets;
    // Non-blocking reads collect packets until 50 have come or the deadline passes.
    ztx::fixtures::WaitFor([&] {
        while (auto p = media.Recv(0)) {
            packets.push_back(*p);
        }
        return packets.size() >= 50;
    });
    feeder.join();

    // 25 × 320 = 8000 bytes = 50 × 160, so exactly 50 packets.
    ASSERT_EQ(packets.size(), 50u);
    for (size_t i = 0; i < packets.size(); ++i) {
        const std::string& p = packets[i];
        ASSERT_EQ(172u, p.size());
        // 0x80 is RTP version 2 with no padding, extension or CSRC entries.
        EXPECT_EQ(0x80, static_cast<unsigned char>(p[0]));
        EXPECT_EQ(0, p[1] & 0x7F);
        if (i > 0) {
            const std::string& q = packets[i - 1];
            // Reads a big-endian 16-bit value at offset o: the sequence number is at 2 and the
            // timestamp at 4 to 7.
            auto u16 = [](const std::string& s, int o) {
                return (static_cast<unsigned>(static_cast<unsigned char>(s[o])) << 8) |
                       static_cast<unsigned char>(s[o + 1]);
            };
            auto u32 = [&](const std::string& s) { return (u16(s, 4) << 16) | u16(s, 6); };
            // Sequence numbers rise by one, wrapping at 65536.
            EXPECT_EQ((u16(q, 2) + 1) & 0xFFFF, u16(p, 2));
            EXPECT_EQ(0u, (u32(p) - u32(q)) % 160);  // a gap between chunks skips whole packets
            EXPECT_GE(u32(p) - u32(q), 160u);
        }
    }

    // Ending the established call must let the sipp scenario finish with exit code 0, and the
    // client returns to Idle.
    client->CancelACall();
    EXPECT_EQ(0, sipp.Wait(kDeadlineMs)) << sipp.Log();
    EXPECT_TRUE(WaitForState(*client, COvSipClient::kIdle));
}

TEST_F(SippCall, ClientDestroyedWhileRingingFinishesTheCancel) {
    Udp media;
    SippPeer sipp("uas_cancel.xml", media.port);
    ASSERT_TRUE(sipp.Started());
    auto client = LoopbackClient();
    ASSERT_EQ(0, client->MakeACall("508", "127.0.0.1", sipp.Port()));
    ASSERT_TRUE(WaitForState(*client, COvSipClient::kRinging)) << sipp.Log();
    // Destroying the client while the call is still ringing runs its destructor at once, in the
    // middle of the sipp scenario.
    client.reset();
    // The peer's 487 was acknowledged: its scenario ends with the ACK.
    EXPECT_EQ(0, sipp.Wait(kDeadlineMs)) << sipp.Log();
}

TEST_F(SippCall, CancelEndsARingingCall) {
    Udp media;
    SippPeer sipp("uas_cancel.xml", media.port);
    ASSERT_TRUE(sipp.Started());
    auto client = LoopbackClient();
    ASSERT_EQ(0, client->MakeACall("508", "127.0.0.1", sipp.Port()));
    ASSERT_TRUE(WaitForState(*client, COvSipClient::kRinging)) << sipp.Log();
    // After a CANCEL while ringing, the client returns to Idle and later audio is not sent.
    client->CancelACall();
    EXPECT_EQ(0, sipp.Wait(kDeadlineMs)) << sipp.Log();
    EXPECT_TRUE(WaitForState(*client, COvSipClient::kIdle));
    const auto bytes = Chunk(0x44);
    client->SendAudioData(bytes.data(), 320);
    EXPECT_FALSE(media.Recv(100));
}

}  // namespace
