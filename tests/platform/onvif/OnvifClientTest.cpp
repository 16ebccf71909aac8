/*
 * Tests the ONVIF device and media clients, CDeviceMgr and CMedia, against a FakeOnvifDevice that
 * serves device, Media, Imaging and PTZ paths on loopback. The fake records each call by operation
 * and body, and also keeps the raw traffic. Each test starts from Opts() and changes fields such
 * as clock skew, profile count, a failing media path, HTTP Digest, hostile addresses or deeply
 * nested replies. Assertions cover both what the client returns and what reached the device: how
 * many calls, in what order, and which ones passed authentication.
 */
#include "FakeOnvifDevice.h"
#include "onvif/NdOnvif.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Value-initialised Options, so every test starts from the fake's defaults and changes only what
// it names.
FakeOnvifDevice::Options Opts() {
    return {};
}

TEST(OnvifClient, CapabilitiesWithSkewedDeviceClock) {
    auto o = Opts();
    // 3 × 3600 = 10800 seconds ahead. Exactly one GetCapabilities call below shows the first
    // authenticated request was accepted with no retry.
    o.clockSkew = 3 * 3600;  // digest time stamps must follow the device clock
    FakeOnvifDevice dev(o);
    CDeviceMgr mgr(dev.Url("/onvif/device_service").c_str(), "admin", "s3cret");
    Ov_Namespace ns{};
    ASSERT_EQ(0, mgr.GetAllCapability(&ns));
    EXPECT_EQ(dev.Url("/onvif/Media"), ns.media);
    EXPECT_EQ(dev.Url("/onvif/Imaging"), ns.imaging);
    EXPECT_EQ(dev.Url("/onvif/PTZ"), ns.ptz);
    EXPECT_EQ(1u, dev.CallsOf("GetCapabilities").size());
}

TEST(OnvifClient, DeviceClockThatMovedIsLearnedAgain) {
    FakeOnvifDevice dev(Opts());
    CDeviceMgr first(dev.Url("/onvif/device_service").c_str(), "admin", "s3cret");
    Ov_Namespace ns{};
    ASSERT_EQ(0, first.GetAllCapability(&ns));
    // The first client met no skew. A second client made after the device clock moved 7200 s back
    // must still authenticate, so the offset is not simply carried over from the earlier client.
    dev.SetClockSkew(-7200);  // the camera's clock was set back since
    CMedia media(dev.Url("/onvif/Media").c_str(), "admin", "s3cret");
    EXPECT_EQ(0, media.Init_Media());
}

class OnvifProfiles : public ::testing::TestWithParam<int> {};

TEST_P(OnvifProfiles, ProfilesMeasuresAndUris) {
    // Run with 1, 2 and 3 profiles; GetStreamType is expected to report n - 1.
    const int n = GetParam();
    auto o = Opts();
    o.profiles = n;
    FakeOnvifDevice dev(o);
    CMedia media(dev.Url("/onvif/Media").c_str(), "admin", "s3cret");
    ASSERT_EQ(0, media.Init_Media());
    EXPECT_EQ(n - 1, media.GetStreamType());
    // Three zeroed records; LoadMediaInfo returns how many it filled.
    Media m[3]{};
    EXPECT_EQ(n, media.LoadMediaInfo(m, 3));
    // The field second holds the pixel count of each profile, for example 1920 × 1080 = 2073600
    // for Profile_0.
    static const int kPixels[3] = {1920 * 1080, 640 * 360, 320 * 180};
    for (int i = 0; i < n; ++i) {
        EXPECT_STREQ(("Profile_" + std::to_string(i)).c_str(), m[i].token);
        EXPECT_EQ(kPixels[i], m[i].second);
        EXPECT_STREQ("VS_main", m[i].videoSource);
        char uri[256];
        ASSERT_EQ(0, media.GetStreamUri(m[i].token, uri, sizeof uri));
        EXPECT_EQ("rtsp://127.0.0.1:8554/Profile_" + std::to_string(i), std::string(uri));
    }
    for (int i = n; i < 3; ++i) {
        EXPECT_EQ('\0', m[i].token[0]);  // records beyond the profiles stay as zeroed
    }
}
INSTANTIATE_TEST_SUITE_P(Counts, OnvifProfiles, ::testing::Values(1, 2, 3));

TEST(OnvifClient, MediaPathFailsButDeviceServiceServes) {
    auto o = Opts();
    // The Media path fails, so Init_Media fails and GetStreamType reports -1. Pointing the same
    // object at device_service with SetIP then lets Init_Media succeed.
    o.mediaPathFails = true;
    FakeOnvifDevice dev(o);
    CMedia media(dev.Url("/onvif/Media").c_str(), "admin", "s3cret");
    EXPECT_NE(0, media.Init_Media());
    EXPECT_EQ(-1, media.GetStreamType());
    media.SetIP(dev.Url("/onvif/device_service").c_str());
    ASSERT_EQ(0, media.Init_Media());
    EXPECT_EQ(1, media.GetStreamType());
}

// With a wrong password every call fails and ns.media stays empty. The fake logs only the clock
// reads, which need no login.
TEST(OnvifClient, WrongPasswordFailsEverywhere) {
    FakeOnvifDevice dev(Opts());
    CDeviceMgr mgr(dev.Url("/onvif/device_service").c_str(), "admin", "wrong");
    Ov_Namespace ns{};
    EXPECT_EQ(-1, mgr.GetAllCapability(&ns));
    EXPECT_EQ('\0', ns.media[0]);
    Network net{};
    EXPECT_EQ(-1, mgr.GetNetwork(&net));
    CMedia media(dev.Url("/onvif/Media").c_str(), "admin", "wrong");
    EXPECT_NE(0, media.Init_Media());
    media.SetIP(dev.Url("/onvif/device_service").c_str());
    EXPECT_NE(0, media.Init_Media());
    for (const auto& c : dev.Calls()) {
        EXPECT_EQ("GetSystemDateAndTime", c.op);  // only the unauthenticated clock reads got through
    }
}

TEST(OnvifClient, HttpDigestWhenAskedAndNoClearPassword) {
    auto o = Opts();
    o.httpDigest = true;
    // A password that appears nowhere else, so finding it in the raw traffic would mean it was
    // sent in clear. The traffic must carry a Digest header and no Basic one.
    o.password = "Pa55-unique-word";
    FakeOnvifDevice dev(o);
    CMedia media(dev.Url("/onvif/Media").c_str(), "admin", "Pa55-unique-word");
    ASSERT_EQ(0, media.Init_Media());
    const std::string raw = dev.RawTraffic();
    EXPECT_NE(std::string::npos, raw.find("Digest username=\"admin\""));
    EXPECT_EQ(std::string::npos, raw.find("Pa55-unique-word"));
    EXPECT_EQ(std::string::npos, raw.find("Basic "));
}

TEST(OnvifClient, UnexpectedSchemesAreRefused) {
    auto o = Opts();
    // A non-http Media address and a non-rtsp stream URI from the device are both refused.
    o.mediaXAddr = "file:///etc/passwd";
    o.streamUri = "http://127.0.0.1/not-a-stream";
    FakeOnvifDevice dev(o);
    CDeviceMgr mgr(dev.Url("/onvif/device_service").c_str(), "admin", "s3cret");
    Ov_Namespace ns{};
    mgr.GetAllCapability(&ns);
    // Only the bad Media address is dropped; the PTZ address in the same reply is still kept.
    EXPECT_EQ('\0', ns.media[0]);
    EXPECT_EQ(dev.Url("/onvif/PTZ"), ns.ptz);

    CMedia media(dev.Url("/onvif/Media").c_str(), "admin", "s3cret");
    ASSERT_EQ(0, media.Init_Media());
    char uri[256];
    // Filled with 'x' so the check below shows that a refused URI still writes a terminator at the
    // start.
    std::memset(uri, 'x', sizeof uri);
    EXPECT_EQ(-1, media.GetStreamUri("Profile_0", uri, sizeof uri));
    EXPECT_EQ('\0', uri[0]);

    // A client built directly on a file: address fails to initialise.
    CMedia bad("file:///etc/passwd", "admin", "s3cret");
    EXPECT_NE(0, bad.Init_Media());
}

TEST(OnvifClient, UriThatDoesNotFitIsRefused) {
    auto o = Opts();
    // About 317 characters cannot fit in 256 bytes, so the URI is refused whole and the buffer is
    // left empty rather than holding a cut-off address.
    o.streamUri = "rtsp://127.0.0.1/" + std::string(300, 'a');
    FakeOnvifDevice dev(o);
    CMedia media(dev.Url("/onvif/Media").c_str(), "admin", "s3cret");
    ASSERT_EQ(0, media.Init_Media());
    char uri[256];
    EXPECT_EQ(-1, media.GetStreamUri("Profile_0", uri, sizeof uri));
    EXPECT_EQ('\0', uri[0]);
}

TEST(OnvifClient, UnreachableCameraFails) {
    int port = 0;
    {
        FakeOnvifDevice dev(Opts());  // a port that nobody listens on once it is gone
        port = std::stoi(dev.Url("").substr(17));
    }
    CMedia media(("http://127.0.0.1:" + std::to_string(port) + "/onvif/Media").c_str(), "admin", "x");
    EXPECT_NE(0, media.Init_Media());
}

TEST(OnvifClient, NetworkRead) {
    FakeOnvifDevice dev(Opts());
    CDeviceMgr mgr(dev.Url("/onvif/device_service").c_str(), "admin", "s3cret");
    Network net{};
    ASSERT_EQ(0, mgr.GetNetwork(&net));
    // These are the fake's default network settings.
    EXPECT_STREQ("192.168.1.64", net.address);
    EXPECT_STREQ("255.255.255.0", net.netmask);
    EXPECT_STREQ("192.168.1.1", net.gateway);
    EXPECT_EQ(8080, net.port);
}

TEST(OnvifClient, NetworkWrite) {
    FakeOnvifDevice dev(Opts());
    CDeviceMgr mgr(dev.Url("/onvif/device_service").c_str(), "admin", "s3cret");
    Network net{};
    std::strcpy(net.address, "10.0.0.7");
    std::strcpy(net.netmask, "255.255.0.0");
    std::strcpy(net.gateway, "10.0.0.1");
    std::strcpy(net.gateway2, "10.0.0.1");
    ASSERT_EQ(0, mgr.SetNetwork(&net));
    const auto gw = dev.CallsOf("SetDefaultGateway");
    ASSERT_EQ(1u, gw.size());
    EXPECT_NE(std::string::npos, gw[0].body.find(">10.0.0.1<"));
    const auto nic = dev.CallsOf("SetNetworkInterfaces");
    ASSERT_EQ(1u, nic.size());
    EXPECT_NE(std::string::npos, nic[0].body.find(">eth0<"));
    EXPECT_NE(std::string::npos, nic[0].body.find(">10.0.0.7<"));
    EXPECT_NE(std::string::npos, nic[0].body.find("PrefixLength>16<"));
    EXPECT_TRUE(dev.CallsOf("SetNetworkProtocols").empty());  // port 0 leaves the web port alone
    // The address change is the last call: after it the device is no longer at the old address.
    EXPECT_EQ("SetNetworkInterfaces", dev.Calls().back().op);
}

TEST(OnvifClient, NetworkWriteRefusesBadValuesWithoutTouchingDevice) {
    struct Case {
        const char* address;
        const char* mask;
        const char* gateway;
    };
    // Four refused inputs: a mask whose bits are not contiguous, an address carrying XML markup,
    // an empty gateway and an empty address.
    const Case cases[] = {{"10.0.0.7", "255.0.255.0", "10.0.0.1"},
                          {"10.0.0.7</tt:Address>", "255.0.0.0", "10.0.0.1"},
                          {"10.0.0.7", "255.0.0.0", ""},
                          {"", "255.0.0.0", "10.0.0.1"}};
    FakeOnvifDevice dev(Opts());
    CDeviceMgr mgr(dev.Url("/onvif/device_service").c_str(), "admin", "s3cret");
    for (const Case& c : cases) {
        Network net{};
        std::strcpy(net.address, c.address);
        std::strcpy(net.netmask, c.mask);
        std::strcpy(net.gateway, c.gateway);
        EXPECT_EQ(-1, mgr.SetNetwork(&net)) << c.address << " " << c.mask << " " << c.gateway;
    }
    // Not one request reached the fake, not even a clock read, so the values are checked before
    // any traffic is sent.
    EXPECT_TRUE(dev.Calls().empty());
}

// Any host on a camera's address can answer before login; a reply of deeply nested elements
// must fail cleanly, never exhaust the stack.
TEST(OnvifClient, DeeplyNestedRepliesFailCleanly) {
    struct Case {
        const char* op;
        int depth;
    };
    // Each operation is tried at depths of 10, 1000 and 200000, each against a fresh device.
    for (const Case c :
         {Case{"GetSystemDateAndTime", 10}, Case{"GetSystemDateAndTime", 1000},
          Case{"GetSystemDateAndTime", 200000}, Case{"GetCapabilities", 10}, Case{"GetCapabilities", 1000},
          Case{"GetCapabilities", 200000}, Case{"GetDefaultGateway", 10}, Case{"GetDefaultGateway", 1000},
          Case{"GetDefaultGateway", 200000}}) {
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.depth));
        auto o = Opts();
        o.nestedOp = c.op;
        o.nestedDepth = c.depth;
        FakeOnvifDevice dev(o);
        CDeviceMgr mgr(dev.Url("/onvif/device_service").c_str(), "admin", "s3cret");
        Ov_Namespace ns{};
        const int caps = mgr.GetAllCapability(&ns);
        if (std::string(c.op) == "GetCapabilities") {
            // A nested capabilities reply fails and leaves the Media address empty.
            EXPECT_EQ(-1, caps);
            EXPECT_STREQ("", ns.media);
        } else {
            // A clock reply without a time is only a device without a clock answer.
            EXPECT_EQ(0, caps);
        }
        Network net{};
        EXPECT_EQ(0, mgr.GetNetwork(&net));
        if (std::string(c.op) == "GetDefaultGateway") {
            EXPECT_STREQ("", net.gateway);
        } else {
            EXPECT_STREQ("192.168.1.1", net.gateway);
        }
    }
}

}  // namespace
