/*
 * Tests the P2P client API (IOTC_*, av* and ZtxP2P*) against a P2PDeviceSim child process on
 * loopback. Start runs the simulator with extra fixed arguments, points the client at its port,
 * and initialises IOTC and AV in that order. OpenVideo connects by UID, logs in and sends START.
 * RecvVideo polls for a frame until the result is not "no data yet" or WaitFor's deadline passes.
 * Tests cover login and streaming, connect refusals with their codes, remote hang-up, idle
 * timeout, hostile frames, how much queued video is kept, and the simulator's help text and
 * startup output.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "P2PSdk.h"
#include "SimProcess.h"
#include "fixtures/Process.h"
#include "fixtures/Wait.h"

namespace {

// The UID the simulator serves; any other UID is expected to be unknown to it.
const char* kUid = "SIMU0000000000000001";

class P2PClient : public ::testing::Test {
protected:
    void Start(std::vector<std::string> args) {
        // Every start turns the simulator's HTTP port off with -1 and passes --seconds 1, after
        // the caller's own arguments.
        args.insert(args.end(), {"--http-port", "-1", "--seconds", "1"});
        // Reassigning builds the new simulator before the old unique_ptr target is deleted, so a
        // test that starts several simulators stops each one as the next one starts.
        sim_ = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim_->ok());
        ASSERT_EQ(0, ZtxP2PSetServer("127.0.0.1", static_cast<unsigned short>(sim_->port())));
        ASSERT_EQ(0, IOTC_Initialize2(10000));
        ASSERT_GE(avInitialize(12), 0);
    }
    // Connects, logs in and starts the video.
    void OpenVideo(int* sid, int* av) {
        *sid = IOTC_Connect_ByUID(kUid);
        // An ASSERT inside this void helper returns only from the helper; callers wrap it in
        // ASSERT_NO_FATAL_FAILURE so the test stops as well.
        ASSERT_GE(*sid, 0);
        unsigned int service = 0;
        int resend = 0;
        *av = avClientStart2(*sid, "admin", "123456", 5, &service, 0, &resend);
        ASSERT_GE(*av, 0);
        ASSERT_EQ(0, avSendIOCtrl(*av, IOTYPE_USER_IPCAM_START, nullptr, 0));
    }
    // Polls for a video frame until one comes or the deadline passes; returns the last result.
    int RecvVideo(int av, std::vector<char>& buf, _FRAMEINFO& info) {
        // If the deadline passes, AV_ER_DATA_NOREADY is returned, which the callers' "> 0" loops
        // treat as the end of the stream.
        int r = AV_ER_DATA_NOREADY;
        ztx::fixtures::WaitFor([&] {
            int outBuf = 0, outFrame = 0, outInfo = 0;
            unsigned int idx = 0;
            r = avRecvFrameData2(av, buf.data(), static_cast<int>(buf.size()), &outBuf, &outFrame,
                                 reinterpret_cast<char*>(&info), sizeof(info), &outInfo, &idx);
            return r != AV_ER_DATA_NOREADY;
        });
        return r;
    }
    std::unique_ptr<SimProcess> sim_;
};

TEST_F(P2PClient, StreamsVideoAndAudioAfterLogin) {
    Start({"--video", "h264", "--audio", "pcmu", "--mode", "1"});
    // The connection is expected to go through relay mode.
    const int sid = IOTC_Connect_ByUID(kUid);
    ASSERT_GE(sid, 0);
    st_SInfo info{};
    EXPECT_EQ(0, IOTC_Session_Check(sid, &info));
    EXPECT_EQ(IOTC_MODE_RELAY, info.Mode);

    unsigned int service = 0;
    int resend = 0;
    // A wrong password is refused with its own code, and the same session still accepts a correct
    // login afterwards.
    EXPECT_EQ(AV_ER_WRONG_VIEWACCorPWD, avClientStart2(sid, "admin", "wrong", 5, &service, 0, &resend));
    const int av = avClientStart2(sid, "admin", "123456", 5, &service, 0, &resend);
    ASSERT_GE(av, 0);
    const char zeros[8] = {0};
    ASSERT_EQ(0, avSendIOCtrl(av, IOTYPE_USER_IPCAM_START, zeros, 8));
    ASSERT_EQ(0, avSendIOCtrl(av, IOTYPE_USER_IPCAM_AUDIOSTART, zeros, 8));

    std::vector<char> buf(2000000);
    _FRAMEINFO fi{};
    // The first frame must be an H.264 I-frame, reporting one viewer online.
    ASSERT_GT(RecvVideo(av, buf, fi), 0);
    EXPECT_EQ(MEDIA_CODEC_VIDEO_H264, fi.codec_id);
    EXPECT_EQ(IPC_FRAME_FLAG_IFRAME, fi.flags);
    EXPECT_EQ(1, fi.onlineNum);

    int queued = 0;
    ASSERT_TRUE(ztx::fixtures::WaitFor([&] { return (queued = avCheckAudioBuf(av)) >= 1; })) << queued;
    char abuf[1024];
    unsigned int idx = 0;
    // A PCMU audio frame is expected to be 320 bytes.
    EXPECT_EQ(320, avRecvAudioData(av, abuf, sizeof(abuf), reinterpret_cast<char*>(&fi), sizeof(fi), &idx));
    EXPECT_EQ(MEDIA_CODEC_AUDIO_PCMU, fi.codec_id);

    // A buffer too small for a frame gets an error, never an overflow.
    char tiny[4];
    int ob = 0, of = 0, oi = 0;
    int r = AV_ER_DATA_NOREADY;
    ztx::fixtures::WaitFor([&] {
        r = avRecvFrameData2(av, tiny, sizeof(tiny), &ob, &of, reinterpret_cast<char*>(&fi), sizeof(fi), &oi,
                             &idx);
        return r != AV_ER_DATA_NOREADY;
    });
    // Frames do not fit in 4 bytes, so the read reports an insufficient buffer.
    EXPECT_EQ(AV_ER_BUFPARA_MAXSIZE_INSUFF, r);

    avClientStop(av);
    EXPECT_EQ(0, IOTC_Session_Close(sid));
    // Once the session is closed, its id is no longer valid.
    EXPECT_EQ(IOTC_ER_INVALID_SID, IOTC_Session_Check(sid, &info));
}

TEST_F(P2PClient, ConnectRefusalsCarryTheirCodes) {
    struct Case {
        const char* state;
        const char* uid;
        int expected;
    } cases[] = {
        {"online", "OTHER000000000000001", IOTC_ER_CAN_NOT_FIND_DEVICE},
        {"offline", kUid, IOTC_ER_DEVICE_OFFLINE},
        {"inactive", kUid, IOTC_ER_DEVICE_NOT_ACTIVE},
    };
    // Each case starts a fresh simulator in the given state. An unknown UID on an online device
    // and the known UID on an offline or inactive one each get their own code.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Start({"--state", c.state, "--video", "none", "--audio", "none"});
        EXPECT_EQ(c.expected, IOTC_Connect_ByUID(c.uid));
    }
    // A UID with spaces and ';' is refused as an invalid argument.
    EXPECT_EQ(IOTC_ER_INVALID_ARG, IOTC_Connect_ByUID("bad uid; with spaces"));
}

TEST_F(P2PClient, RemoteHangUpEndsTheChannel) {
    Start({"--video", "h264", "--audio", "none", "--close-after", "3"});
    int sid = -1, av = -1;
    ASSERT_NO_FATAL_FAILURE(OpenVideo(&sid, &av));
    std::vector<char> buf(2000000);
    _FRAMEINFO fi{};
    int frames = 0, r = 0;
    while ((r = RecvVideo(av, buf, fi)) > 0)
        ++frames;
    // The simulator closes after 3 frames: exactly 3 arrive, then both the AV channel and the
    // session report a close by the remote side. The session check takes a null info pointer here.
    EXPECT_EQ(3, frames);
    EXPECT_EQ(AV_ER_SESSION_CLOSE_BY_REMOTE, r);
    EXPECT_EQ(IOTC_ER_SESSION_CLOSE_BY_REMOTE, IOTC_Session_Check(sid, nullptr));
    IOTC_Session_Close(sid);
}

TEST_F(P2PClient, SilentDeviceTimesOut) {
    Start({"--video", "h264", "--audio", "none", "--mute-after", "2"});
    // The idle timeout takes no session argument, so it is set back to 10 at the end of the test
    // for the tests that follow.
    ZtxP2PSetIdleTimeout(1);
    int sid = -1, av = -1;
    ASSERT_NO_FATAL_FAILURE(OpenVideo(&sid, &av));
    std::vector<char> buf(2000000);
    _FRAMEINFO fi{};
    int r = 0;
    // Reads until the device falls silent after 2 s; with a 1 s idle limit, the last result must
    // be a remote timeout.
    while ((r = RecvVideo(av, buf, fi)) > 0) {
    }
    EXPECT_EQ(AV_ER_REMOTE_TIMEOUT_DISCONNECT, r);
    ZtxP2PSetIdleTimeout(10);
    IOTC_Session_Close(sid);
}

TEST_F(P2PClient, OversizedAndEmptyFramesAreRefusedAndTheStreamGoesOn) {
    Start({"--video", "h264", "--audio", "pcmu", "--hostile", "1"});
    int sid = -1, av = -1;
    ASSERT_NO_FATAL_FAILURE(OpenVideo(&sid, &av));
    ASSERT_EQ(0, avSendIOCtrl(av, IOTYPE_USER_IPCAM_AUDIOSTART, nullptr, 0));
    std::vector<char> buf(2000000);
    _FRAMEINFO fi{};
    unsigned int idx = 0;
    // Twenty rounds: each video frame read must be a real one from the clip, never an oversized
    // one, and each audio read gives either a 320-byte frame or "no data yet".
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const int r = RecvVideo(av, buf, fi);
        ASSERT_GT(r, 0);
        EXPECT_LT(r, 100000);  // the clip's frames, never the 2,000,001 zero bytes
        char abuf[1024];
        const int a = avRecvAudioData(av, abuf, sizeof(abuf), reinterpret_cast<char*>(&fi), sizeof(fi), &idx);
        EXPECT_TRUE(a == 320 || a == AV_ER_DATA_NOREADY) << a;
    }
    avClientStop(av);
    IOTC_Session_Close(sid);
}

TEST_F(P2PClient, QueuedFramesStayBoundedInBytes) {
    // Large legal frames that nobody reads: the channel keeps a bounded amount of them.
    Start({"--video", "h264", "--audio", "none", "--pad", "1900000", "--fps", "50"});
    int sid = -1, av = -1;
    ASSERT_NO_FATAL_FAILURE(OpenVideo(&sid, &av));
    ZtxP2PQueueInfo q{};
    // Waits until the sender has passed 40 frames of 1,900,000 bytes (76,000,000 bytes in all)
    // while nothing is read.
    ASSERT_TRUE(
        ztx::fixtures::WaitFor([&] { return ZtxP2PQueueStats(av, &q) == 0 && q.videoReceived >= 40; }));
    // 16 << 20 = 16,777,216 bytes, enough for at most 8 such frames (9 would be 17,100,000), so
    // older frames must have been dropped, yet at least one is still queued.
    EXPECT_LE(q.videoBytes, size_t{16} << 20);
    EXPECT_GT(q.videoFrames, 0u);
    EXPECT_LT(q.videoFrames, 40u);
    std::vector<char> buf(2000000);
    _FRAMEINFO fi{};
    EXPECT_EQ(1900000, RecvVideo(av, buf, fi));  // the stream goes on
    avClientStop(av);
    IOTC_Session_Close(sid);
}

// A new user's first look at the simulator: --help lists the options and ends without serving;
// a started one names the device ID the way the P2P page takes it, the user and its addresses.
TEST(P2PDeviceSim, HelpAndWhatItServes) {
    // The help output goes to a file in gtest's temporary directory.
    const std::string log = ::testing::TempDir() + "p2psim-help.txt";
    // It returns (a serving simulator never would) having served nothing.
    ASSERT_EQ(0, ztx::fixtures::RunProgram({std::string(ZTX_PROGRAM_DIR) + "/P2PDeviceSim", "--help"}, log));
    std::ifstream in(log);
    const std::string help{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(std::string::npos, help.find("READY")) << help;
    for (const char* option :
         {"--port", "--http-port", "--mac", "--user", "--password", "--video", "P2PServer", "P2PUidServer"}) {
        EXPECT_NE(std::string::npos, help.find(option)) << option << "\n" << help;
    }
    // The help text must show the default port number.
    EXPECT_NE(std::string::npos, help.find("default " + std::to_string(kZtxP2PDefaultPort))) << help;

    SimProcess sim({"--seconds", "1", "--audio", "none"});
    ASSERT_TRUE(sim.ok());
    const std::string& out = sim.output();
    // The device ID, user and both loopback addresses are read from what the simulator printed
    // before READY.
    EXPECT_NE(std::string::npos, out.find("device ID   5A:E2:90:00:00:01")) << out;
    EXPECT_NE(std::string::npos, out.find("user        admin")) << out;
    EXPECT_NE(std::string::npos, out.find("127.0.0.1:" + std::to_string(sim.port()))) << out;
    EXPECT_NE(std::string::npos, out.find("127.0.0.1:" + std::to_string(sim.httpPort()))) << out;
}

}  // namespace
