/*
 * Tests sip::ParseSipMessage and sip::SdpAudioPort on raw strings. One response uses compact
 * header names, a comma-joined Via and a CSeq split over two lines. A list of malformed messages
 * must each be rejected, and a table of SDP bodies maps each to its audio port, with 0 where none
 * can be read.
 */
#include "sip/SipMessage.h"

#include <gtest/gtest.h>

namespace {

TEST(SipMessage, ParsesResponseWithCompactAndFoldedHeaders) {
    // "l: 5" is Content-Length, so only "hello" of the trailing bytes becomes the body; extra
    // bytes are cut off, not rejected.
    const std::string raw =
        "SIP/2.0 200 OK\r\n"
        "v: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKabc;rport=5060, SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKx\r\n"
        "f: <sip:ztx@127.0.0.1>;tag=111\r\n"
        "t: <sip:508@127.0.0.1>;tag=222\r\n"
        "i: call-1\r\n"
        "CSeq: 1\r\n INVITE\r\n"
        "l: 5\r\n\r\nhello-and-more";
    const auto m = sip::ParseSipMessage(raw);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->isResponse);
    EXPECT_EQ(200, m->status);
    // The single "v:" line with two comma-separated entries yields two Via values, and lookup
    // matches "Via" and "via" alike.
    ASSERT_EQ(2u, m->Headers("Via").size());
    EXPECT_EQ("z9hG4bKabc", sip::Param(m->Headers("via")[0], "branch"));
    EXPECT_EQ("222", sip::Param(m->Header("To"), "tag"));
    EXPECT_EQ("call-1", m->Header("Call-ID"));
    unsigned n = 0;
    std::string method;
    // The CSeq value continued on the next line after "\r\n " is joined, so the method is still
    // read.
    ASSERT_TRUE(m->CSeq(n, method));
    EXPECT_EQ(1u, n);
    EXPECT_EQ("INVITE", method);
    EXPECT_EQ("hello", m->body);
}

TEST(SipMessage, RejectsMalformed) {
    const char* bad[] = {
        "",
        "SIP/2.0 200 OK\r\nVia: x\r\n",                       // no end of headers
        "SIP/2.0 099 Odd\r\n\r\n",                            // status out of range
        "INVITE sip:x\r\n\r\n",                               // no version
        "SIP/2.0 200 OK\r\nno colon here\r\n\r\n",            // broken header
        "SIP/2.0 200 OK\r\nContent-Length: 50\r\n\r\nshort",  // body shorter than announced
    };
    for (const char* b : bad) {
        EXPECT_FALSE(sip::ParseSipMessage(b)) << b;
    }
}

TEST(SipMessage, SdpAudioPort) {
    struct Case {
        const char* sdp;
        int port;
    };
    // Port 0, 70000 (above 65535), a non-number and a body without "m=audio" all give 0. The
    // second case uses bare "\n" and has a video line first.
    const Case cases[] = {
        {"v=0\r\nm=audio 40000 RTP/AVP 0\r\n", 40000},
        {"v=0\nm=video 5000 RTP/AVP 96\nm=audio 6000 RTP/AVP 0 8\n", 6000},
        {"m=audio 0 RTP/AVP 0\r\n", 0},
        {"m=audio 70000 RTP/AVP 0\r\n", 0},
        {"m=audio x RTP/AVP 0\r\n", 0},
        {"v=0\r\n", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.port, sip::SdpAudioPort(c.sdp)) << c.sdp;
    }
}

}  // namespace
