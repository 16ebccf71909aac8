/*
 * Tests the discovery path, from probe-match answers to device records. It covers
 * SplitServiceAddress on its own, ParseProbeMatches on good, foreign, malformed and oversized
 * answers, and COvDiscovery and DiscoverDevices against a local Responder on a loopback port.
 * kCamA and kCamB are shared fragments used by several tests, so changing their scopes or
 * addresses changes the expectations of all of them. The socket tests rely on SetProbeTarget or
 * the target argument sending probes to the responder's port.
 */
#include "discovery/DiscoverDevices.h"
#include "discovery/OvDiscovery.h"
#include "discovery/ProbeMatches.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "DiscoveryResponder.h"

namespace {

using discovery_test::Answer;
using discovery_test::Match;
using discovery_test::Responder;

// One camera with a single IPv4 service URL and hardware, name and MAC scopes; the %20 in the name
// scope is expected to come out as a space in the parsed record.
const std::string kCamA =
    Match("http://192.168.1.64/onvif/device_service",
          "onvif://www.onvif.org/hardware/M2100 onvif://www.onvif.org/name/Front%20door "
          "onvif://www.onvif.org/MAC/00:11:22:33:44:55",
          "urn:uuid:aaaa");
// Its URL list puts an IPv6 URL first; parsing is expected to skip it and take the IPv4 URL with
// port 8080. It has no hardware scope, so its model stays empty.
const std::string kCamB =
    Match("http://[fe80::1]/onvif/device_service http://192.168.1.65:8080/onvif/device_service",
          "onvif://www.onvif.org/name/Yard", "urn:uuid:bbbb");

// Each row says whether SplitServiceAddress accepts the URL and, if so, the address and port it
// yields. The http URL without a port gets 80, while host names, bracketed IPv6, octets above 255,
// three-part addresses, ports 0, 65536 or empty, other schemes and user info are rejected.
TEST(ProbeMatches, ServiceAddressForms) {
    struct Case {
        const char* url;
        bool ok;
        const char* address;
        int port;
    };
    const Case cases[] = {
        {"http://192.168.1.64/onvif/device_service", true, "192.168.1.64", 80},
        {"https://10.0.0.1:8443/x", true, "10.0.0.1", 8443},
        {"http://10.0.0.1:65535", true, "10.0.0.1", 65535},
        {"http://10.0.0.1:0/x", false, "", 0},
        {"http://10.0.0.1:65536/x", false, "", 0},
        {"http://10.0.0.1:/x", false, "", 0},
        {"http://camera.local/x", false, "", 0},
        {"http://[fe80::1]/x", false, "", 0},
        {"http://300.1.1.1/x", false, "", 0},
        {"http://1.2.3/x", false, "", 0},
        {"ftp://10.0.0.1/x", false, "", 0},
        {"http://user@10.0.0.1/x", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string address;
        int port = 0;
        // The URL goes into the failure message so a failing row can be identified.
        EXPECT_EQ(c.ok, discovery::SplitServiceAddress(c.url, address, port)) << c.url;
        // Outputs are compared only on success, since rejected rows carry no expected values.
        if (c.ok) {
            EXPECT_EQ(c.address, address);
            EXPECT_EQ(c.port, port);
        }
    }
}

TEST(ProbeMatches, FieldsAndBadAnswers) {
    const std::set<std::string> ids{"urn:uuid:ours"};
    const std::string good = Answer("urn:uuid:ours", kCamA + kCamB);
    auto recs = discovery::ParseProbeMatches(good.data(), good.size(), ids);
    // The indexed checks below rely on records coming out in the order the matches appear in the
    // answer.
    ASSERT_EQ(2u, recs.size());
    EXPECT_STREQ("192.168.1.64", recs[0].address);
    EXPECT_EQ(80, recs[0].port);
    EXPECT_STREQ("http://192.168.1.64/onvif/device_service", recs[0].text1);
    EXPECT_STREQ("urn:uuid:aaaa", recs[0].text2);
    EXPECT_STREQ("00:11:22:33:44:55", recs[0].mac);
    EXPECT_STREQ("Front door", recs[0].text3);
    EXPECT_STREQ("M2100", recs[0].model);
    EXPECT_STREQ("192.168.1.65", recs[1].address);  // the IPv6 address is passed over
    EXPECT_EQ(8080, recs[1].port);
    EXPECT_STREQ("", recs[1].model);

    // Each must yield no records: an id outside the set, a host name, a port above 65535, an empty
    // service address, unclosed XML and plain text.
    const std::string bad[] = {
        Answer("urn:uuid:someone-else", kCamA),
        Answer("urn:uuid:ours", Match("http://cam.local/x", "", "e")),
        Answer("urn:uuid:ours", Match("http://10.0.0.1:99999/x", "", "e")),
        Answer("urn:uuid:ours", Match("", "", "e")),
        "<s:Envelope><unclosed>",
        "not xml at all",
    };
    for (const std::string& b : bad) {
        EXPECT_TRUE(discovery::ParseProbeMatches(b.data(), b.size(), ids).empty()) << b;
    }
    // A null buffer with zero length is expected to give an empty result, not a failure.
    EXPECT_TRUE(discovery::ParseProbeMatches(nullptr, 0, ids).empty());
}

// 40 copies of a two-byte character decode to 80 bytes of model, which must be cut to 62, an even
// count, so no character is split in half.
TEST(ProbeMatches, LongFieldsAreCutWhole) {
    const std::set<std::string> ids{"id"};
    const std::string longName(200, 'n');
    std::string model;
    for (int i = 0; i < 40; ++i) {
        model += "%C3%A9";  // "é", two bytes each
    }
    const std::string a =
        Answer("id", Match("http://10.0.0.2/onvif/device_service",
                           "onvif://www.onvif.org/name/" + longName + " onvif://www.onvif.org/hardware/" +
                               model + " onvif://www.onvif.org/MAC/%0A%01evil",
                           "urn:uuid:" + std::string(100, 'u')));
    auto recs = discovery::ParseProbeMatches(a.data(), a.size(), ids);
    ASSERT_EQ(1u, recs.size());
    // The 200-byte name is cut to 127 bytes, and the 109-byte endpoint (9-byte prefix plus 100) to
    // 63.
    EXPECT_EQ(127u, std::strlen(recs[0].text3));
    EXPECT_EQ(63u, std::strlen(recs[0].text2));
    EXPECT_EQ(62u, std::strlen(recs[0].model));  // 31 whole characters, none split
    // The two escaped control bytes must be removed, leaving only the printable part.
    EXPECT_STREQ("evil", recs[0].mac);           // control characters dropped
}

// One of the three matches has a host-name URL and must be rejected, so two devices are expected.
// With arguments 2 and 1 the responder must see two probes, yet each device is reported once, so
// repeated answers across probes must be merged.
TEST(OvDiscovery, FindsEachDeviceOnceOverRounds) {
    Responder responder({kCamA, kCamB, Match("http://cam.local/x", "", "urn:uuid:cccc")});
    COvDiscovery disc;
    disc.SetProbeTarget("127.0.0.1", responder.Port());
    OvDeviceList* list = nullptr;
    int count = -1;
    EXPECT_EQ(2, disc.LoadDevice(&list, &count, 2, 1));
    EXPECT_EQ(2, responder.Probes());
    ASSERT_EQ(2, count);
    ASSERT_NE(nullptr, list);
    // Addresses are compared as a set because the order of the list is not checked.
    std::set<std::string> addresses{list[0].address, list[1].address};
    EXPECT_EQ((std::set<std::string>{"192.168.1.64", "192.168.1.65"}), addresses);
    // The list from LoadDevice is released through DeleteData on the same object.
    disc.DeleteData(list);
}

TEST(OvDiscovery, NothingFoundGivesNullList) {
    Responder responder({});
    COvDiscovery disc;
    disc.SetProbeTarget("127.0.0.1", responder.Port());
    // list starts as a non-null marker, so the test shows LoadDevice writes null when nothing
    // answers instead of leaving the pointer untouched.
    OvDeviceList* list = reinterpret_cast<OvDeviceList*>(0x1);
    int count = -1;
    EXPECT_EQ(0, disc.LoadDevice(&list, &count, 1, 1));
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(0, count);
    // DeleteData is expected to accept the null list.
    disc.DeleteData(list);
    // A null output pointer is expected to make LoadDevice return -1.
    EXPECT_EQ(-1, disc.LoadDevice(nullptr, &count, 1, 1));
}

// What the device search dialog and the Scoutlet run: the records come out whole, and a search
// that nothing answers leaves nothing behind.
TEST(DiscoverDevices, CopiesTheRecordsOfOneSearch) {
    Responder responder({kCamA, kCamB});
    // The records come back by value in a vector, so nothing needs releasing here.
    const std::vector<OvDeviceList> found = discovery::DiscoverDevices("127.0.0.1", responder.Port(), 1, 1);
    ASSERT_EQ(2u, found.size());
    std::set<std::string> rows;
    for (const OvDeviceList& d : found) {
        // Each record is flattened to address, name and MAC, so one row can be checked without
        // relying on order.
        rows.insert(std::string(d.address) + " " + d.text3 + " " + d.mac);
    }
    EXPECT_EQ(1u, rows.count("192.168.1.64 Front door 00:11:22:33:44:55")) << *rows.begin();
    // A responder with no matches must give an empty vector.
    Responder silent({});
    EXPECT_TRUE(discovery::DiscoverDevices("127.0.0.1", silent.Port(), 1, 1).empty());
}

}  // namespace
