/*
 * Tests the P2P camera helpers: decoding a 40-digit hex UID with a MAC id and the configured key,
 * setting that key, parsing the UID server's HTTP reply, checking a MAC id and building its query
 * path, and picking a local UDP port. The decode key is process-wide state, so a test that changes
 * it restores it before it ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "p2p/OvP2PCamera.h"
#include "p2p/P2PSettings.h"

namespace {

TEST(P2PUid, DecodesTheKnownVector) {
    // MD5("KTPWODLE19761103" "5AE290010203") = 02e0e890 0626b8b1 132359b8 36d25797
    char out[32];
    ASSERT_EQ(0, COvP2PCamera::decode_uid("56A5BBC4536FFC812313698806E267A731313533", "5AE290010203", out,
                                          sizeof(out)));
    EXPECT_STREQ("TESTUID0000000000042", out);
    // An 8-byte buffer still returns 0: the result is cut to 7 characters and stays terminated.
    char small[8];
    ASSERT_EQ(0, COvP2PCamera::decode_uid("56A5BBC4536FFC812313698806E267A731313533", "5AE290010203", small,
                                          sizeof(small)));
    EXPECT_STREQ("TESTUID", small);
}

TEST(P2PUid, DecodeUsesTheKeySetting) {
    // A five-character key and a lowercase sixteen-character one are both refused with -1.
    ASSERT_EQ(-1, P2PSetUidDecodeKey("short"));
    ASSERT_EQ(-1, P2PSetUidDecodeKey("ktpwodle19761103"));
    ASSERT_EQ(0, P2PSetUidDecodeKey("ABCDEFGH12345678"));
    char out[32];
    ASSERT_EQ(0, COvP2PCamera::decode_uid("56A5BBC4536FFC812313698806E267A731313533", "5AE290010203", out,
                                          sizeof(out)));
    EXPECT_STRNE("TESTUID0000000000042", out);
    ASSERT_EQ(0, P2PSetUidDecodeKey("KTPWODLE19761103"));
}

TEST(P2PUid, RefusesMalformedHex) {
    char out[32];
    // Cases are 39 digits, 41 digits, a non-hex last digit, a leading space, and the empty string.
    for (const char* hex :
         {"56A5BBC4536FFC812313698806E267A73131353", "56A5BBC4536FFC812313698806E267A7313135333",
          "56A5BBC4536FFC812313698806E267A73131353G", " 6A5BBC4536FFC812313698806E267A731313533", ""}) {
        SCOPED_TRACE(hex);
        EXPECT_EQ(-1, COvP2PCamera::decode_uid(hex, "5AE290010203", out, sizeof(out)));
    }
}

TEST(P2PUid, ParsesRepliesStrictly) {
    const std::string hex = "56A5BBC4536FFC812313698806E267A731313533";
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n";
    struct Case {
        std::string reply;
        int expected;
    } cases[] = {
        {head + "UID=" + hex + " OK\\r\\n", 0},
        {"HTTP/1.0 200 OK\r\n\r\nxx UID=" + hex + " OK\\r\\n", 0},
        {"HTTP/1.1 404 Not Found\r\n\r\nUID=" + hex + " OK\\r\\n", -1},
        {head + "UID=" + hex + " OK\r\n", -1},  // real line end instead of the literal marker
        {head + "UID=" + hex.substr(1) + " OK\\r\\n", -1},
        {head + "UID=" + hex + "0 OK\\r\\n", -1},
        {head + "UID=ZZ" + hex.substr(2) + " OK\\r\\n", -1},
        {head + "UID=NONE\r\n", -1},
        {"UID=" + hex + " OK\\r\\n", -1},  // no HTTP answer at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // Holds the 40 hex digits plus the terminator.
        char out[41] = {0};
        EXPECT_EQ(c.expected, P2PParseUidReply(c.reply.c_str(), out));
        if (c.expected == 0) {
            EXPECT_EQ(hex, out);
        }
    }
}

TEST(P2PUid, DeviceIdIsCheckedBeforeTheRequest) {
    EXPECT_TRUE(P2PValidMacId("5AE290010203"));
    EXPECT_TRUE(P2PValidMacId("5A:E2:90:01:02:03"));
    EXPECT_TRUE(P2PValidMacId("5A-E2-90-01-02-03"));
    EXPECT_EQ("/p2p/getuid.asp?MACID=5AE290010203", P2PUidQueryTarget("5AE290010203"));
    // Colons and dashes are percent-encoded as %3A and %2D.
    EXPECT_EQ("/p2p/getuid.asp?MACID=5A%3AE2%3A90", P2PUidQueryTarget("5A:E2:90"));
    EXPECT_EQ("/p2p/getuid.asp?MACID=5A%2DE2", P2PUidQueryTarget("5A-E2"));
    for (const char* bad : {"", "5AE29001 203", "5AE2&x=1", "5AE290010203\r\nHost: x", "../../etc",
                            "0123456789012345678901234567890123"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(P2PValidMacId(bad));
    }
}

TEST(P2PUid, LocalUdpPortStaysInItsRange) {
    // Covers zero and both sides of the 31-bit and 32-bit wrap.
    for (uint32_t tick : {0u, 9999u, 10000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        const unsigned short port = P2PLocalUdpPort(tick);
        EXPECT_GE(port, 10000);
        EXPECT_LE(port, 19999);
    }
}

}  // namespace
