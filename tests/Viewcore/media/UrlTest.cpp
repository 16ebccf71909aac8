#include <gtest/gtest.h>

#include "media/MediaUrl.h"

namespace {
TEST(MediaUrl, CredentialsNeverReachALogLine) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"rtsp://admin:secret@10.0.0.5:554/live?tcp", "rtsp://10.0.0.5:554/live?tcp"},
        {"rtsp://admin@10.0.0.5/live", "rtsp://10.0.0.5/live"},
        {"rtsp://a%40b:p%3Aw@host/x", "rtsp://host/x"},
        {"rtsp://user:p@ss@host/x", "rtsp://host/x"},
        {"rtsp://10.0.0.5/path@odd", "rtsp://10.0.0.5/path@odd"},
        {"/var/rec/cam@1/file.avi", "/var/rec/cam@1/file.avi"},
        // Stored passwords that were never encoded.
        {"rtsp://admin:pa/ss@10.0.0.5/live", "rtsp://10.0.0.5/live"},
        {"rtsp://admin:p@s/s@10.0.0.5/live", "rtsp://10.0.0.5/live"},
        {"rtsp://admin:a?b#c@10.0.0.5:554/live?tcp", "rtsp://10.0.0.5:554/live?tcp"},
        {"rtsp://admin:/@10.0.0.5/live", "rtsp://10.0.0.5/live"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.out, StripUrlCredentials(c.in)) << c.in;
    }
    EXPECT_EQ("[rtsp @ 0x1] Opening 'rtsp://10.0.0.5/live' for reading\n",
              SanitizeLogLine("[rtsp @ 0x1] Opening 'rtsp://admin:secret@10.0.0.5/live' for reading\n"));
    EXPECT_EQ("a tcp://h:1 and rtsp://h2/x", SanitizeLogLine("a tcp://u:p@h:1 and rtsp://u2:p2@h2/x"));
}

TEST(MediaUrl, LiveSchemesAndTcpSuffix) {
    for (const char* live :
         {"rtsp://h/x", "RTSPS://h/x", "rtp://h:1", "srtp://h:1", "udp://h:1", "tcp://h:1", "tls://h:1"}) {
        EXPECT_TRUE(IsLiveUrl(live)) << live;
    }
    for (const char* other : {"http://h/x", "file:/x", "/x.avi", "concat:a|b", "rtmp://h/x", ""}) {
        EXPECT_FALSE(IsLiveUrl(other)) << other;
    }
    bool tcp = false;
    EXPECT_EQ("rtsp://h/x", SplitTcpSuffix("rtsp://h/x?tcp", &tcp));
    EXPECT_TRUE(tcp);
    EXPECT_EQ("rtsp://h/x", SplitTcpSuffix("rtsp://h/x", &tcp));
    EXPECT_FALSE(tcp);
}
}  // namespace
