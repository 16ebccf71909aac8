// The pure decisions of the device dialogs, as tables.
#include <gtest/gtest.h>

#include "core/db/Records.h"
#include "devices/CameraProbe.h"
#include "devices/DeviceChecks.h"
#include "onvif/OnvifTypes.h"

using namespace devices;

TEST(DeviceChecks, AddressTests) {
    struct Case {
        const char* text;
        bool address;
        bool quad;
    };
    const Case cases[] = {
        {"192.168.1.10", true, true},      {"192.168.1.0", false, true},
        {"192.168.1.255", false, true},    {"0.0.0.0", false, false},
        {"255.255.255.255", false, false}, {"255.255.255.0", false, true},
        {"0.1.2.3", false, true},          {"1.2.3", false, false},
        {"1.2.3.4.5", false, false},       {"1.2.3.256", false, false},
        {"01.2.3.4", false, false},        {"1.2.3.4/x", false, false},
        {" 1.2.3.4", false, false},        {"", false, false},
        {"a.b.c.d", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidIpAddress(c.text), c.address) << c.text;
        EXPECT_EQ(IsDottedQuad(c.text), c.quad) << c.text;
    }
    EXPECT_TRUE(IsUsableDeviceAddress("127.0.0.2"));
    EXPECT_FALSE(IsUsableDeviceAddress("239.255.255.250"));
    EXPECT_FALSE(IsUsableDeviceAddress("10.0.0.255"));
}

TEST(DeviceChecks, PortsNamesUrlsAndIds) {
    // ParsePort accepts plain digits from 1 to 65535. Zero, 65536, a sign, trailing text, an empty
    // string and leading zeros all give -1.
    const std::pair<const char*, int> ports[] = {{"80", 80},  {"65535", 65535}, {"0", -1},  {"65536", -1},
                                                 {"80x", -1}, {"", -1},         {"-5", -1}, {"000080", -1}};
    for (const auto& [text, port] : ports) {
        EXPECT_EQ(ParsePort(text), port) << text;
    }
    // Each of these nine characters is refused in a name, while spaces, '#' and parentheses are
    // allowed, as the next check shows.
    for (const char* bad : {"a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"}) {
        EXPECT_TRUE(NameHasForbiddenChar(bad)) << bad;
    }
    EXPECT_FALSE(NameHasForbiddenChar("Front door #2 (east)"));
    // The scheme must be rtsp or rtsps in any letter case, with something after "://".
    const std::pair<const char*, bool> urls[] = {
        {"rtsp://10.0.0.1/a", true},   {"RTSPS://h/x", true}, {"rtsp://", false}, {"rtsps://", false},
        {"file:///etc/passwd", false}, {"http://h/x", false}, {"", false}};
    for (const auto& [url, ok] : urls) {
        EXPECT_EQ(IsStreamUrl(url), ok) << url;
    }
    EXPECT_EQ(LiveUrlOf("rtsp://a/main", "rtsp://"), "rtsp://a/main");
    EXPECT_EQ(LiveUrlOf("rtsp://a/main", "rtsp://a/sub"), "rtsp://a/sub");
    // A device id must be exactly 12 hex digits and comes back upper-cased. Eleven digits or a
    // non-hex digit give an empty string.
    EXPECT_EQ(NormaliseDeviceId("5ae290010203"), "5AE290010203");
    EXPECT_EQ(NormaliseDeviceId("5ae29001020"), "");
    EXPECT_EQ(NormaliseDeviceId("5ae29001020g"), "");
    // A model of "IPC" or an empty one maps to "networkcamera", and any other model passes through
    // unchanged.
    EXPECT_EQ(MakerUuidOf("M2100"), "M2100");
    EXPECT_EQ(MakerUuidOf("IPC"), "networkcamera");
    EXPECT_EQ(MakerUuidOf(""), "networkcamera");
}

// What keeps an address from being opened is named: the user's cases from the field (a blank, no
// host, a port past 65535) and their neighbours.
TEST(DeviceChecks, StreamUrlFaults) {
    using F = StreamUrlFault;
    const struct {
        const char* url;
        F fault;
        const char* port;
    } cases[] = {
        {"rtsp://10.0.0.5:554/h264", F::None, ""},
        {"RTSPS://cam.local/live?ch=1", F::None, ""},
        {"rtsp://admin:p%40ss@[fe80::1]:65535/a", F::None, ""},
        {"rtsp://10.0.0.5:/h264", F::None, ""},  // an empty port: the default one
        {"http://10.0.0.5/h264", F::Scheme, ""},
        {"file:///etc/passwd", F::Scheme, ""},
        {"rtsp:10.0.0.5/h264", F::Scheme, ""},
        {"rtsp://10.0.0.5/my cam", F::Space, ""},
        {"rtsp://10.0.0.5/a\tb", F::Space, ""},
        {"rtsp:///h264", F::Host, ""},
        {"rtsp://", F::Host, ""},
        {"rtsp://user@:554/x", F::Host, ""},
        {"rtsp://10.0.0.5:99999/h264", F::Port, "99999"},
        {"rtsp://10.0.0.5:0/h264", F::Port, "0"},
        {"rtsp://u:p@10.0.0.5:55x/h264", F::Port, "55x"},
        {"rtsp://[::1]:70000/h264", F::Port, "70000"},
        {"rtsp://ca%mera/h264", F::Malformed, ""},
        {"rtsp://[::1/h264", F::Malformed, ""},
    };
    for (const auto& c : cases) {
        const StreamUrlCheck check = CheckStreamUrl(c.url);
        EXPECT_EQ(check.fault, c.fault) << c.url;
        EXPECT_EQ(check.port, c.port) << c.url;
    }
}

// The profile with the larger second measure (pixels) is recorded. On a tie, profile 0 wins only
// if its first measure is nonzero, so {0,1000} against {15,1000} gives 1.
TEST(DeviceChecks, RecordProfileByMeasures) {
    struct Case {
        int first0, second0, first1, second1, record;
    };
    const Case cases[] = {
        {25, 1920 * 1080, 15, 640 * 360, 0},  // larger picture records
        {15, 640 * 360, 25, 1920 * 1080, 1},
        {25, 1000, 15, 1000, 0},  // equal: profile 0 when its first measure is known
        {0, 1000, 15, 1000, 1},
    };
    for (const Case& c : cases) {
        Media a{}, b{};
        a.first = c.first0;
        a.second = c.second0;
        b.first = c.first1;
        b.second = c.second1;
        EXPECT_EQ(RecordProfileIndex(a, b), c.record) << c.first0 << " " << c.second0;
    }
}

// Removing a camera shifts the later cameras and their durations down one slot and zeroes the
// freed last slot. Removing 9 from 7, 9, 11, 13 leaves 7, 11, 13, 0 with durations 10, 30, 40. An
// id that is not present returns false.
TEST(DeviceChecks, RemovingACameraCompactsTheTour) {
    RoundRecord r{};
    const int cams[] = {7, 9, 11, 13};
    for (int i = 0; i < 4; ++i) {
        r.camera[i] = cams[i];
        r.duration[i] = 10 * (i + 1);
    }
    EXPECT_TRUE(RemoveCameraFromRound(r, 9));
    EXPECT_EQ((std::vector<int>{r.camera[0], r.camera[1], r.camera[2], r.camera[3]}),
              (std::vector<int>{7, 11, 13, 0}));
    EXPECT_EQ((std::vector<int>{r.duration[0], r.duration[1], r.duration[2]}),
              (std::vector<int>{10, 30, 40}));
    EXPECT_FALSE(RemoveCameraFromRound(r, 9));
    // All 32 slots are full, and removing the last camera clears slot 31 while leaving slot 30 as
    // it was.
    RoundRecord full{};
    for (int i = 0; i < 32; ++i) {
        full.camera[i] = i + 1;
    }
    EXPECT_TRUE(RemoveCameraFromRound(full, 32));
    EXPECT_EQ(full.camera[31], 0);
    EXPECT_EQ(full.camera[30], 31);
}

TEST(DeviceChecks, RepeatedAddressesAndMediaAddress) {
    std::vector<bool> rep;
    // The first occurrence of an address stays unmarked and each later repeat is marked. The
    // return value counts the repeats, here 2.
    EXPECT_EQ(MarkRepeatedAddresses({"10.0.0.1", "10.0.0.2", "10.0.0.1", "10.0.0.1"}, rep), 2);
    EXPECT_EQ(rep, (std::vector<bool>{false, false, true, true}));
    // A reported address on another host keeps only its path: credentials stay with the camera.
    EXPECT_EQ(MediaAddressOnCamera("http://10.0.0.9:81/onvif/media", "10.0.0.9", "80"),
              "http://10.0.0.9:81/onvif/media");
    // The same host keeps the reported URL whole, port 81 included. A different host, or any user
    // part, gives the camera's address with the given port and only the reported path. A non-http
    // scheme gives an empty string.
    EXPECT_EQ(MediaAddressOnCamera("http://evil.example:81/m", "10.0.0.9", "80"), "http://10.0.0.9:80/m");
    EXPECT_EQ(MediaAddressOnCamera("http://u@10.0.0.9/m", "10.0.0.9", "80"), "http://10.0.0.9:80/m");
    EXPECT_EQ(MediaAddressOnCamera("file:///etc/passwd", "10.0.0.9", "80"), "");
}
