/*
 * Tests the P2P camera connection against a simulator process. Each test starts the simulator with
 * its options and points the SDK's P2P server and UID server at the simulator's ports. It then
 * calls CreateP2PConnection on a COvP2PCamera and checks the fetched UID, the session and channel
 * IDs, the refusal flags and the device table entry. RecvVideo polls for frames on an open
 * session. TearDown shuts the engine down, so sessions kept for reuse do not carry into the next
 * test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "P2PSdk.h"
#include "SimProcess.h"
#include "p2p/OvP2PCamera.h"
#include "p2p/P2PDeviceTable.h"
#include "p2p/P2PSettings.h"

namespace {

const char* kMac = "00E04C680001";

class P2PCamera : public ::testing::Test {
protected:
    // Appends the fixed options (one second, the shared device ID) to the caller's. It then starts
    // a simulator and aims the SDK's P2P address at its port and the UID lookup at its HTTP port.
    void Start(std::vector<std::string> args) {
        args.insert(args.end(), {"--seconds", "1", "--mac", kMac});
        sim_ = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim_->ok());
        ASSERT_EQ(0, P2PSetServerAddress("127.0.0.1", static_cast<unsigned short>(sim_->port())));
        ASSERT_EQ(0, P2PSetUidServerHost(("127.0.0.1:" + std::to_string(sim_->httpPort())).c_str()));
    }
    // Runs even when a test ended early, so a session kept for reuse never leaks into the next
    // test.
    void TearDown() override { DestroyGlobalP2pRes(); }

    // Retries up to 60 times while the SDK reports no data yet. It returns the first other result:
    // a positive value when a frame arrived, or an error such as a remote close. If every try is
    // still not ready, that code comes back.
    int RecvVideo(COvP2PCamera& cam, _FRAMEINFO& fi) {
        int r = AV_ER_DATA_NOREADY;
        for (int i = 0; i < 60 && r == AV_ER_DATA_NOREADY; ++i)
            r = RecvP2PVideoData(&cam, buf_.data(), &fi, &idx_);
        return r;
    }

    std::unique_ptr<SimProcess> sim_;
    // One buffer and one index, reused by every receive in the test.
    std::vector<char> buf_ = std::vector<char>(2000000);
    unsigned int idx_ = 0;
};

TEST_F(P2PCamera, ConnectsReceivesAndReusesSessionAndChannel) {
    Start({"--video", "h264", "--audio", "pcma", "--mode", "2"});
    COvP2PCamera cam(kMac, "admin", "123456");
    ASSERT_EQ(0, CreateP2PConnection(&cam));
    EXPECT_STREQ("SIMU0000000000000001", cam.m_szUID);
    EXPECT_EQ(2, cam.m_nSessionMode.load());
    // Kept so the reopen below can be compared and the shutdown check can ask about the session
    // after both camera objects released it.
    const int sid = cam.m_nSessionID, ch = cam.m_nChannelID;
    ASSERT_GE(sid, 0);
    ASSERT_GE(ch, 0);

    _FRAMEINFO fi{};
    ASSERT_GT(RecvVideo(cam, fi), 0);
    EXPECT_EQ(MEDIA_CODEC_VIDEO_H264, fi.codec_id);
    EXPECT_EQ(1, cam.m_nOnlineNum.load());

    // A stream reopened on the same or a second camera object keeps the device's session and channel.
    ASSERT_EQ(0, DestroyP2PConnection(&cam));
    // A second object with the same identity finds the device's kept session instead of opening a
    // new one.
    COvP2PCamera sub(kMac, "admin", "123456");
    ASSERT_EQ(0, CreateP2PConnection(&sub));
    EXPECT_EQ(sid, sub.m_nSessionID);
    EXPECT_EQ(ch, sub.m_nChannelID);
    ASSERT_GT(RecvVideo(sub, fi), 0);
    DestroyP2PConnection(&sub);

    // Engine shutdown ends the sessions kept for reuse.
    DestroyGlobalP2pRes();
    EXPECT_EQ(IOTC_ER_INVALID_SID, IOTC_Session_Check(sid, nullptr));
}

// Each case starts its own simulator and expects exactly one flag to be set, with no channel
// opened.
TEST_F(P2PCamera, StateFlagsFollowTheRefusals) {
    struct Case {
        const char* state;
        const char* password;
        unsigned char authFail, offline, notActive;
    } cases[] = {
        {"online", "wrong", 1, 0, 0},
        {"offline", "123456", 0, 1, 0},
        {"inactive", "123456", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Start({"--state", c.state, "--video", "none", "--audio", "none"});
        COvP2PCamera cam(kMac, "admin", c.password);
        EXPECT_EQ(-1, CreateP2PConnection(&cam));
        EXPECT_EQ(c.authFail, cam.m_bAuthFail.load());
        EXPECT_EQ(c.offline, cam.m_bOffline.load());
        EXPECT_EQ(c.notActive, cam.m_bNotActive.load());
        EXPECT_EQ(-1, cam.m_nChannelID);
        // TearDown runs once after the whole loop, so each case ends the engine itself before the
        // next simulator starts.
        DestroyGlobalP2pRes();
    }
}

// One camera tried again and again as its device changes: the flags tell what the latest attempt
// met, and a device that is gone leaves none of them (nothing refused it).
TEST_F(P2PCamera, StateFlagsFollowTheLatestAttempt) {
    struct Step {
        const char* state;  // nullptr: the device is gone
        unsigned char authFail, offline, notActive;
    } steps[] = {
        {"online", 1, 0, 0},   {nullptr, 0, 0, 0}, {"offline", 0, 1, 0},  {"online", 1, 0, 0},
        {"inactive", 0, 0, 1}, {nullptr, 0, 0, 0}, {"inactive", 0, 0, 1}, {"online", 1, 0, 0},
    };
    // One object with a wrong password throughout, so an online device always refuses it on
    // authentication.
    COvP2PCamera cam(kMac, "admin", "wrong");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.state ? step.state : "gone");
        if (step.state != nullptr) {
            Start({"--state", step.state, "--video", "none", "--audio", "none"});
        } else {
            // With no simulator running, the attempt reaches nothing, so nothing refuses it.
            sim_.reset();
        }
        // Flags left by the step before must be cleared. For example, after the first online step
        // sets the authentication flag, the gone step expects all three at 0.
        EXPECT_EQ(-1, CreateP2PConnection(&cam));
        EXPECT_EQ(step.authFail, cam.m_bAuthFail.load());
        EXPECT_EQ(step.offline, cam.m_bOffline.load());
        EXPECT_EQ(step.notActive, cam.m_bNotActive.load());
    }
}

TEST_F(P2PCamera, DeviceNotFoundSetsOffline) {
    Start({"--video", "none", "--audio", "none"});
    COvP2PCamera cam(kMac, "admin", "123456");
    // The simulator only knows its own UID, so this one finds no device: the offline flag is set
    // and no session ID is kept.
    cam.setP2PCamUID("OTHER000000000000001");  // a stored UID is used as it stands
    EXPECT_EQ(-1, CreateP2PConnection(&cam));
    EXPECT_EQ(1, cam.m_bOffline.load());
    EXPECT_LT(cam.m_nSessionID, 0);
}

TEST_F(P2PCamera, UnknownDeviceIdIsNotActive) {
    Start({"--video", "none", "--audio", "none"});
    // An ID the UID server does not know: no UID is stored and no device table entry is made.
    COvP2PCamera cam("00E04C68FFFF", "admin", "123456");
    EXPECT_EQ(-1, CreateP2PConnection(&cam));
    EXPECT_EQ(1, cam.m_bNotActive.load());
    EXPECT_STREQ("", cam.m_szUID);
    EXPECT_EQ(nullptr, FindP2PDeviceEntry("00E04C68FFFF"));
}

TEST_F(P2PCamera, RemoteCloseResetsTheEntryAndAReopenConnects) {
    // The simulator hangs up after two frames; the loop drains frames until the first result that
    // is not a frame.
    Start({"--video", "h264", "--audio", "none", "--close-after", "2"});
    COvP2PCamera cam(kMac, "admin", "123456");
    ASSERT_EQ(0, CreateP2PConnection(&cam));
    _FRAMEINFO fi{};
    int r;
    while ((r = RecvVideo(cam, fi)) > 0) {
    }
    EXPECT_EQ(AV_ER_SESSION_CLOSE_BY_REMOTE, r);
    EXPECT_EQ(-1, cam.m_nSessionID);
    EXPECT_EQ(-1, cam.m_nChannelID);
    const P2PDeviceEntry* e = FindP2PDeviceEntry(kMac);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(-1, e->nSessionID);
    // With the session reset to -1, a receive fails at once instead of polling.
    EXPECT_EQ(-1, RecvP2PVideoData(&cam, buf_.data(), &fi, &idx_));

    // The reset entry lets a plain reopen connect a new session.
    ASSERT_EQ(0, CreateP2PConnection(&cam));
    EXPECT_GT(RecvVideo(cam, fi), 0);
    cam.closeSession();
}

TEST_F(P2PCamera, DeviceIdWithSeparatorsIsEncodedIntoTheUidRequest) {
    // Start is not used here because it would append the plain ID; the simulator must get the same
    // separated form.
    const char* mac = "00:E0:4C-68:00:01";
    sim_ = std::make_unique<SimProcess>(
        std::vector<std::string>{"--video", "h264", "--audio", "none", "--seconds", "1", "--mac", mac});
    ASSERT_TRUE(sim_->ok());
    ASSERT_EQ(0, P2PSetServerAddress("127.0.0.1", static_cast<unsigned short>(sim_->port())));
    ASSERT_EQ(0, P2PSetUidServerHost(("127.0.0.1:" + std::to_string(sim_->httpPort())).c_str()));
    COvP2PCamera cam(mac, "admin", "123456");
    ASSERT_EQ(0, CreateP2PConnection(&cam));
    EXPECT_STREQ("SIMU0000000000000001", cam.m_szUID);
    _FRAMEINFO fi{};
    EXPECT_GT(RecvVideo(cam, fi), 0);
    cam.closeSession();
}

TEST_F(P2PCamera, ChangedDeviceIdFetchesANewUid) {
    Start({"--video", "h264", "--audio", "none"});
    COvP2PCamera cam(kMac, "admin", "123456");
    ASSERT_EQ(0, CreateP2PConnection(&cam));
    EXPECT_TRUE(P2PSameIdentity(&cam, kMac, "admin", "123456"));
    EXPECT_FALSE(P2PSameIdentity(&cam, "00E04C680002", "admin", "123456"));

    // Replacing the identity clears the camera's UID and session, and also the session in the old
    // ID's table entry, which must still exist since it is dereferenced below.
    P2PReplaceIdentity(&cam, "00E04C680002", "admin", "123456");
    EXPECT_STREQ("", cam.m_szUID);
    EXPECT_EQ(-1, cam.m_nSessionID);
    EXPECT_EQ(-1, FindP2PDeviceEntry(kMac)->nSessionID);
    // The server knows no UID for the new ID, so nothing connects to the old device.
    EXPECT_EQ(-1, CreateP2PConnection(&cam));
    EXPECT_EQ(1, cam.m_bNotActive.load());
    EXPECT_EQ(-1, cam.m_nSessionID);
}

}  // namespace
