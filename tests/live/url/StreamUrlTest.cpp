#include <gtest/gtest.h>

#include <QUrl>

#include "live/StreamUrl.h"

using namespace live;

TEST(StreamUrl, Table) {
    struct Case {
        const char* type;
        const char* url;
        const char* user;
        const char* pass;
        const char* proto;
        const char* expected;
    } cases[] = {
        // RTSP camera: credentials only with user and password, never over an existing "@".
        {"1", "rtsp://10.0.0.5:554/live", "admin", "pw", "0", "rtsp://admin:pw@10.0.0.5:554/live"},
        {"1", "rtsp://10.0.0.5/live", "admin", "", "0", "rtsp://10.0.0.5/live"},
        {"1", "rtsp://a:b@10.0.0.5/live", "admin", "pw", "0", "rtsp://a:b@10.0.0.5/live"},
        {"1", "10.0.0.5/live", "u", "p", "1", "rtsp://u:p@10.0.0.5/live?tcp"},
        {"1", "rtsp://10.0.0.5/live extra", "u", "p", "0", "rtsp://u:p@10.0.0.5/live"},
        // Other types: credentials also when empty; without the scheme always prefixed.
        {"0", "rtsp://10.0.0.6/s0", "", "", "0", "rtsp://:@10.0.0.6/s0"},
        {"0", "rtsp://x:y@10.0.0.6/s0", "u", "p", "0", "rtsp://x:y@10.0.0.6/s0"},
        {"2", "10.0.0.7/s1@x", "u", "p", "1", "rtsp://u:p@10.0.0.7/s1@x?tcp"},
        {"0", "rtsp://10.0.0.6/s0", "u", "p", "TCP", "rtsp://u:p@10.0.0.6/s0"},
        // Special characters are percent-encoded.
        {"1", "rtsp://10.0.0.5/live", "ad@m:n", "p@ss:/%?", "1",
         "rtsp://ad%40m%3An:p%40ss%3A%2F%25%3F@10.0.0.5/live?tcp"},
        {"0", "rtsp://10.0.0.5/live", "u", "ä €", "0", "rtsp://u:%C3%A4%20%E2%82%AC@10.0.0.5/live"},
        // P2P: always empty.
        {"3", "rtsp://10.0.0.5/live", "u", "p", "1", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            BuildStreamUrlText(QString::fromUtf8(c.type), QString::fromUtf8(c.url), QString::fromUtf8(c.user),
                               QString::fromUtf8(c.pass), QString::fromUtf8(c.proto))
                .toStdString(),
            c.expected)
            << c.type << " " << c.url;
    }
}

// Whatever the password holds, the host and port parsed from the URL stay the camera's.
TEST(StreamUrl, PasswordNeverChangesHost) {
    const char* passwords[] = {"@evil.example:80/", "a:b@c", "%40x", "?q=1#f", "../..", "p w"};
    for (const char* p : passwords) {
        const QString url =
            BuildStreamUrlText("1", "rtsp://127.0.0.1:8554/cam", "user", QString::fromUtf8(p), "1");
        const QUrl parsed(url);
        EXPECT_EQ(parsed.host(), "127.0.0.1") << p;
        EXPECT_EQ(parsed.port(), 8554) << p;
        EXPECT_EQ(parsed.password(QUrl::FullyDecoded), QString::fromUtf8(p));
        EXPECT_FALSE(UrlForLog(url).contains("user")) << UrlForLog(url).toStdString();
    }
}

TEST(StreamUrl, SizeAndLogForm) {
    const QString longUrl = "rtsp://10.0.0.1/" + QString(600, 'a');
    EXPECT_EQ(BuildStreamUrlText("1", longUrl, "", "", "1", 512).size(), 511);
    EXPECT_EQ(UrlForLog("rtsp://u:p@10.0.0.1:554/x"), "rtsp://10.0.0.1:554/x");
    EXPECT_EQ(UrlForLog("rtsp://10.0.0.1/a@b"), "rtsp://10.0.0.1/a@b");
}
