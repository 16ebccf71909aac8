#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../media/RecordCount.h"
#include "SimClip.h"
#include "SimProcess.h"
#include "fixtures/AviFrames.h"
#include "fixtures/AviTimeline.h"
#include "fixtures/MediaClips.h"
#include "fixtures/ProbedFrames.h"
#include "fixtures/RecordSplitter.h"
#include "fixtures/StderrCapture.h"
#include "fixtures/Wait.h"
#include "media/FFMpegContext.h"
#include "p2p/OvP2PCamera.h"
#include "p2p/P2PSettings.h"
#include "player/RecordPlayer.h"
#include "session/VideoSession.h"

namespace {

const char* kMac = "00E04C680001";

struct Counter : CVideoSessionOwner {
    std::atomic<int> frames{0}, samples{0}, width{0}, height{0};
    int DoVideoBuffer(CVideoSession*, unsigned char*, int w, int h) override {
        width = w;
        height = h;
        ++frames;
        return 0;
    }
    int DoAudioBuffer(CVideoSession*, unsigned short*, int count) override {
        samples += count;
        return 0;
    }
};

using ztx::fixtures::WaitFor;

class P2PStream : public ::testing::Test {
protected:
    // Recordings go to a folder of the test's own: another run of the suite may run this test
    // at the same time, and would otherwise write, read and remove the same files.
    ~P2PStream() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Recording(const std::string& name) const { return dir_ + "/" + name; }
    void Start(std::vector<std::string> args) {
        args.insert(args.end(), {"--seconds", "2", "--mac", kMac});
        sim_ = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim_->ok());
        ASSERT_EQ(0, P2PSetServerAddress("127.0.0.1", static_cast<unsigned short>(sim_->port())));
        ASSERT_EQ(0, P2PSetUidServerHost(("127.0.0.1:" + std::to_string(sim_->httpPort())).c_str()));
        cam_ = std::make_unique<COvP2PCamera>(kMac, "admin", "123456");
        session_.SetP2PCamera(cam_.get());
    }
    void TearDown() override {
        session_.VideoFree();
        if (cam_)
            cam_->closeSession();
        DestroyGlobalP2pRes();
    }
    const std::string dir_ = ztx::fixtures::MakeTempDir("p2p_stream");
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<COvP2PCamera> cam_;
    CUrlVideoSession session_;
    Counter owner_;
};

TEST_F(P2PStream, CodecsAreSniffedAndFramesAndSoundArrive) {
    struct Case {
        const char* video;
        const char* audio;
        const char* audioValue;
        AVCodecID videoId, audioId;
    } cases[] = {
        {"h264", "pcmu", "-1", AV_CODEC_ID_H264, AV_CODEC_ID_PCM_MULAW},
        {"hevc", "pcma", "-1", AV_CODEC_ID_HEVC, AV_CODEC_ID_PCM_ALAW},
        {"mpeg4", "aac", "-1", AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC},
        {"mjpeg", "pcma", "150", AV_CODEC_ID_MJPEG, AV_CODEC_ID_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.video);
        TearDown();
        owner_.frames = owner_.samples = 0;
        Start({"--video", c.video, "--audio", c.audio, "--audio-codec", c.audioValue});
        ASSERT_EQ(0, session_.VideoInit(&owner_, "", 1));
        FFMpegContext* ctx = session_.GetContext();
        EXPECT_EQ(c.videoId, ctx->nVideoCodecId);
        EXPECT_EQ(c.audioId, ctx->nAudioCodecId);
        EXPECT_EQ(320, ctx->nWidth.load());
        EXPECT_EQ(240, ctx->nHeight.load());
        EXPECT_TRUE(WaitFor([&] { return owner_.frames >= 5; }));
        EXPECT_EQ(320, owner_.width.load());
        if (c.audioId != AV_CODEC_ID_NONE) {
            EXPECT_TRUE(WaitFor([&] { return owner_.samples >= 800; }));
        } else {
            EXPECT_EQ(0, owner_.samples.load());
        }
    }
}

TEST_F(P2PStream, RecordsToAvi) {
    Start({"--video", "h264", "--audio", "pcma"});
    ASSERT_EQ(0, session_.VideoInit(&owner_, "", 0));
    const std::string path = Recording("p2p_record.avi");
    ASSERT_EQ(0, session_.StartSaveAvi(path.c_str()));
    ASSERT_TRUE(WaitFor([&] { return RecordedFrames(session_.GetContext()) >= 25; }));
    session_.StopSaveAvi();
    const std::string cmd =
        "ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=codec_name,nb_read_packets "
        "-of csv=p=0 '" +
        path + "' > '" + path + ".txt'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    std::ifstream in(path + ".txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(0u, line.rfind("h264,", 0)) << line;
    EXPECT_GE(std::atoi(line.c_str() + 5), 25) << line;
    std::remove(path.c_str());
    std::remove((path + ".txt").c_str());
}

std::string RunText(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

// Seconds of one stream of a file by ffprobe ("video" or "audio"); -1 when it has none. G.711 in
// AVI has no stream duration: its frame count is its sample count.
double StreamSeconds(const std::string& path, const char* type) {
    const std::string out =
        RunText(std::string("ffprobe -v error -select_streams ") + type[0] +
                ":0 -show_entries stream=duration,nb_frames,sample_rate -of default=nw=1 '" + path + "'");
    auto field = [&](const char* key) {
        const auto at = out.find(std::string(key) + "=");
        return at == std::string::npos ? std::string() : out.substr(at + std::strlen(key) + 1);
    };
    const std::string duration = field("duration");
    if (!duration.empty() && duration.rfind("N/A", 0) != 0) {
        return std::atof(duration.c_str());
    }
    const double rate = std::atof(field("sample_rate").c_str());
    return rate > 0 ? std::atof(field("nb_frames").c_str()) / rate : -1;
}

// The rate the file's video stream header gives (bytes 132-135 over the scale 100).
double HeaderFrameRate(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char b[136] = {0};
    in.read(reinterpret_cast<char*>(b), sizeof b);
    return (b[132] | b[133] << 8 | b[134] << 16 | static_cast<uint32_t>(b[135]) << 24) / 100.0;
}

TEST_F(P2PStream, RecordingsWithSoundKeepTheirFrameRateAndLength) {
    for (const char* audio : {"pcmu", "pcma", "aac"}) {
        SCOPED_TRACE(audio);
        TearDown();
        Start({"--video", "h264", "--audio", audio});
        ASSERT_EQ(0, session_.VideoInit(&owner_, "", 0));
        // Sound that queued up while the stream opened has been taken in by then.
        ASSERT_TRUE(WaitFor([&] { return owner_.frames >= 25; }));
        const std::string path = Recording(std::string("p2p_rate_") + audio + ".avi");
        ASSERT_EQ(0, session_.StartSaveAvi(path.c_str()));
        EXPECT_TRUE(WaitFor([&] { return RecordedFrames(session_.GetContext()) >= 75; }));
        int64_t frames = 0;
        int seconds = 0;
        session_.StopSaveAvi(&frames, &seconds);
        // The simulator sends 25 pictures for every second of its sound, on one schedule however
        // late it runs; they sit in 10 ms slots by the device's stamps, which a delivery burst
        // may move a little.
        EXPECT_EQ(100.0, HeaderFrameRate(path));
        const double video = StreamSeconds(path, "video");
        EXPECT_NEAR(25.0, static_cast<double>(frames) / video, 4.0);
        const double sound = StreamSeconds(path, "audio");
        EXPECT_GT(sound, 0);
        EXPECT_NEAR(sound, video, 0.5);
        std::remove(path.c_str());
    }
}

// What the record player hands out while it plays a file to its end: seconds of sound, and how far
// the sound handed out ran ahead of or behind the pictures shown (the most either way).
struct PlayedSound {
    std::atomic<long> samples{0};
    std::atomic<long> frames{0};
    std::atomic<double> fps{25};  // pictures a second (the file's slots are shorter: held ones)
    std::atomic<double> ahead{0}, behind{0};
    const CRecordPlayer* player = nullptr;

    static int OnAudio(void*, void* user, unsigned short*, int count) {
        static_cast<PlayedSound*>(user)->samples += count;
        return 0;
    }
    static int OnVideo(void*, void* user, unsigned char*, int, int) {
        auto* s = static_cast<PlayedSound*>(user);
        // A picture the player passed over because the machine fell behind still had its time.
        const auto shown = ++s->frames + s->player->GetSkippedCount();
        const double lead = s->samples / 8000.0 - static_cast<double>(shown) / s->fps.load();
        s->ahead = std::max(s->ahead.load(), lead);
        s->behind = std::max(s->behind.load(), -lead);
        return 0;
    }
};

void PlayToTheEnd(const std::string& path, int fromSecond, PlayedSound& sound) {
    CRecordPlayer player;
    sound.player = &player;
    player.SetVideoBufCallBack(PlayedSound::OnVideo, &sound);
    player.SetAudioBufCallBack(PlayedSound::OnAudio, &sound);
    // The pictures' own rate, not the slots': a held picture fills several slots.
    sound.fps = ztx::fixtures::AviVideoFrames(path) / StreamSeconds(path, "video");
    ASSERT_EQ(0, player.PlayFile(path, true));
    if (fromSecond > 0) {
        player.SeekTime(fromSecond);
    }
    EXPECT_TRUE(WaitFor([&] { return player.IsPlayFinish(); }));
    player.Stop();
}

TEST_F(P2PStream, PlayingARecordingHandsOutItsSoundInStepWithThePicture) {
    Start({"--video", "h264", "--audio", "pcmu"});
    ASSERT_EQ(0, session_.VideoInit(&owner_, "", 0));
    ASSERT_TRUE(WaitFor([&] { return owner_.frames >= 25; }));
    const std::string path = Recording("p2p_played_sound.avi");
    ASSERT_EQ(0, session_.StartSaveAvi(path.c_str()));
    ASSERT_TRUE(WaitFor([&] { return RecordedFrames(session_.GetContext()) >= 250; }));
    session_.StopSaveAvi();
    const double seconds = StreamSeconds(path, "audio");
    ASSERT_GT(seconds, 9.0);
    // From the start and, after a seek, from the middle: every second of sound comes, and never
    // more than a second away from its picture (a sound device plays it as it comes).
    for (int from : {0, 5}) {
        SCOPED_TRACE(from);
        PlayedSound sound;
        PlayToTheEnd(path, from, sound);
        EXPECT_NEAR(seconds - from, sound.samples / 8000.0, 0.5);
        EXPECT_LT(sound.ahead.load(), 1.0);
        EXPECT_LT(sound.behind.load(), 1.0);
    }
    std::remove(path.c_str());
}

// Splits as a camera makes them, noting the device's stamp of each new file's first picture.
class StampedSplitter : public ztx::fixtures::RecordSplitter {
public:
    StampedSplitter(std::string dir, double every, CUrlVideoSession& session)
        : RecordSplitter(std::move(dir), every), m_session(session) {}
    void OnVideoKeyFrame(CVideoSession* s) override {
        const int before = Files();
        RecordSplitter::OnVideoKeyFrame(s);
        if (Files() > before) {
            FFMpegContext* ctx = m_session.GetContext();
            std::lock_guard rec(ctx->recordMutex);
            std::lock_guard own(m_lock);
            m_starts.push_back(static_cast<double>(ctx->nSplitKeyTsUs) / 1e6);
        }
    }
    std::vector<double> Starts() {
        std::lock_guard lock(m_lock);
        return m_starts;
    }

private:
    CUrlVideoSession& m_session;
    std::mutex m_lock;
    std::vector<double> m_starts;
};

// Whether the file's first video packet is a key frame.
bool StartsWithKeyFrame(const std::string& path) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return false;
    const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* pkt = av_packet_alloc();
    bool key = false;
    while (v >= 0 && pkt && av_read_frame(fmt, pkt) >= 0) {
        const bool found = pkt->stream_index == v && pkt->size > 0;
        key = found && (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(pkt);
        if (found)
            break;
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return key;
}

TEST_F(P2PStream, SplitFilesStartAtKeyFramesMeetAndKeepAllTheirSound) {
    Start({"--video", "h264", "--audio", "pcmu"});
    const std::string dir = ::testing::TempDir() + "/p2p_split_stream";
    std::filesystem::create_directories(dir);
    StampedSplitter splitter(dir, 1.5, session_);
    // The stream stops before its owner goes, also when an assertion ends the test.
    struct StopFirst {
        CUrlVideoSession& session;
        ~StopFirst() { session.VideoFree(); }
    } stopFirst{session_};
    ASSERT_EQ(0, session_.VideoInit(&splitter, "", 0));
    ASSERT_TRUE(splitter.Start(session_));
    EXPECT_TRUE(WaitFor([&] { return splitter.Files() >= 6; }));
    // The file before the last has had the sound sent after its end.
    EXPECT_TRUE(WaitFor([&] { return RecordedFrames(session_.GetContext()) >= 25; }));
    const std::vector<ztx::fixtures::RecordedFile> files = splitter.Stop();
    const std::vector<double> starts = splitter.Starts();
    session_.VideoFree();
    ASSERT_GE(files.size(), 5u);
    ASSERT_EQ(files.size(), starts.size());

    // The last file ends at the stop, not at a split: the files before it are checked.
    double span = 0, sound = 0;
    for (size_t i = 0; i + 1 < files.size(); ++i) {
        SCOPED_TRACE(files[i].path);
        EXPECT_TRUE(StartsWithKeyFrame(files[i].path));
        const double video = StreamSeconds(files[i].path, "video");
        const ztx::fixtures::AviTimeline t = ztx::fixtures::ReadAviTimeline(files[i].path);
        ASSERT_FALSE(t.pictures.empty());
        EXPECT_NEAR(0.0, t.pictures.front().t, 1e-6);
        // Its span reaches the next file's first picture, and its sound lasts as long.
        EXPECT_NEAR(starts[i + 1] - starts[i], video, 0.041);
        EXPECT_NEAR(video, t.soundSeconds, 0.041);
        // Heard to its end: the sound after the split came into it, no quiet stands in for it.
        EXPECT_TRUE(t.gaps.empty());
        EXPECT_LT(t.quietAtEnd, 0.041);
        span += video;
        sound += t.soundSeconds;
    }
    // The device sends sound without a break: the files hold all of it, within a packet a split.
    const double splits = static_cast<double>(files.size() - 2);
    EXPECT_NEAR(starts.back() - starts.front(), sound, 0.04 * splits + 0.001);
    EXPECT_NEAR(span, sound, 0.04 * splits + 0.001);
    std::filesystem::remove_all(dir);
}

TEST_F(P2PStream, Mpeg4RecordingCarriesItsFourCC) {
    Start({"--video", "mpeg4", "--audio", "none"});
    ASSERT_EQ(0, session_.VideoInit(&owner_, "", 0));
    const std::string path = Recording("p2p_mpeg4.avi");
    ASSERT_EQ(0, session_.StartSaveAvi(path.c_str()));
    EXPECT_TRUE(WaitFor([&] { return RecordedFrames(session_.GetContext()) >= 25; }));
    session_.StopSaveAvi();
    EXPECT_EQ("mpeg4,FMP4\n", RunText("ffprobe -v error -select_streams v:0 -show_entries "
                                      "stream=codec_name,codec_tag_string -of csv=p=0 '" +
                                      path + "'"));
    std::remove(path.c_str());
}

TEST_F(P2PStream, ClosedChannelEndsTheStream) {
    Start({"--video", "h264", "--audio", "none"});
    ASSERT_EQ(0, session_.VideoInit(&owner_, "", 0));
    cam_->closeSession();
    EXPECT_TRUE(WaitFor([&] { return session_.IsPlayFinish(); }));
}

TEST_F(P2PStream, UnknownVideoCodecValueIsTakenAsH264) {
    Start({"--video", "h264", "--audio", "none", "--video-codec", "81"});
    ASSERT_EQ(0, session_.VideoInit(&owner_, "", 1));
    EXPECT_EQ(AV_CODEC_ID_H264, session_.GetContext()->nVideoCodecId);
    EXPECT_TRUE(WaitFor([&] { return owner_.frames >= 5; }));
}

TEST_F(P2PStream, DeviceWithoutVideoFailsToOpen) {
    Start({"--video", "none", "--audio", "pcmu"});
    EXPECT_EQ(-1, session_.VideoInit(&owner_, "", 0));
}

TEST_F(P2PStream, RemoteCloseEndsTheStreamAndItReopens) {
    Start({"--video", "h264", "--audio", "pcmu", "--close-after", "60"});
    ASSERT_EQ(0, session_.VideoInit(&owner_, "", 0));
    EXPECT_TRUE(WaitFor([&] { return session_.IsPlayFinish(); }));
    EXPECT_GT(owner_.frames.load(), 0);
    EXPECT_EQ(-1, cam_->m_nSessionID);

    session_.VideoFree();
    owner_.frames = 0;
    ASSERT_EQ(0, session_.VideoInit(&owner_, "", 0));
    EXPECT_TRUE(WaitFor([&] { return owner_.frames >= 3; }));
}

using ztx::fixtures::StderrCapture;

// Devices that send a picture in several slices, each slice a frame of its own under the
// picture's stamp: every picture is shown, and recorded as one chunk that decodes cleanly.
TEST_F(P2PStream, PicturesInSeveralSlicesAndFramesAreShownAndRecordedWhole) {
    for (const char* video : {"h264", "hevc"}) {
        SCOPED_TRACE(video);
        TearDown();
        owner_.frames = 0;
        Start({"--video", video, "--audio", "none", "--slices", "4", "--slice-frames", "1"});
        StderrCapture capture;
        ASSERT_EQ(0, session_.VideoInit(&owner_, "", 0));
        const std::string path = ::testing::TempDir() + "/p2p_slices_" + video + ".avi";
        ASSERT_EQ(0, session_.StartSaveAvi(path.c_str()));
        const int shownBefore = owner_.frames;
        ASSERT_TRUE(WaitFor([&] { return RecordedFrames(session_.GetContext()) >= 60; }));
        // Every recorded picture is shown too; the decoder may still hold the last few.
        const int64_t recorded = RecordedFrames(session_.GetContext());
        EXPECT_TRUE(WaitFor([&] { return owner_.frames - shownBefore >= recorded - 8; }))
            << owner_.frames - shownBefore << " of " << recorded;
        session_.StopSaveAvi();
        session_.VideoFree();
        const std::string log = capture.Take();
        EXPECT_EQ(std::string::npos, log.find("=Bad Frame=="));
        const int chunks = ztx::fixtures::AviVideoFrames(path);
        EXPECT_GE(chunks, 60);
        EXPECT_EQ(chunks, ztx::fixtures::ProbedVideoFrames(path, path + ".log"));
        EXPECT_TRUE(ztx::fixtures::DecodesCleanly(path, path + ".log"));
        const std::vector<int> starts = ztx::fixtures::PictureStartsPerChunk(path, path + ".log");
        EXPECT_EQ(static_cast<size_t>(chunks), starts.size());
        EXPECT_EQ(std::vector<int>(starts.size(), 1), starts);
        std::remove(path.c_str());
        std::remove((path + ".log").c_str());
    }
}

// A picture whose last slice never came is damaged: it and the pictures after it are withheld
// until the next key frame (25 pictures on), which is shown.
TEST_F(P2PStream, APictureWithASliceMissingIsWithheldUntilTheNextKeyFrame) {
    Start({"--video", "h264", "--audio", "none", "--slices", "2", "--lose-slice", "1"});
    StderrCapture capture;
    ASSERT_EQ(0, session_.VideoInit(&owner_, "", 0));
    const std::string path = ::testing::TempDir() + "/p2p_lost_slice.avi";
    ASSERT_EQ(0, session_.StartSaveAvi(path.c_str()));
    const int shownBefore = owner_.frames;
    ASSERT_TRUE(WaitFor([&] { return RecordedFrames(session_.GetContext()) >= 75; }));
    const int shown = owner_.frames - shownBefore;
    const int64_t recorded = RecordedFrames(session_.GetContext());
    EXPECT_TRUE(WaitFor([&] { return owner_.frames - shownBefore >= 2; }));
    session_.StopSaveAvi();
    session_.VideoFree();
    const std::string log = capture.Take();
    EXPECT_NE(std::string::npos, log.find("=Bad Frame=="));
    // Only the key pictures come through: one in 25, and one more read before the recording began.
    EXPECT_LE(shown, recorded / 25 + 2) << recorded;
    std::remove(path.c_str());
}

// A device whose slices have a size limit sends its key pictures in more slices than the others,
// each slice a frame of its own. The stream is read from the picture after the key picture the
// open decodes, so the count of slices is first learnt from the smaller pictures: it must not cut
// the next key picture, the one the recording starts with, in two.
TEST_F(P2PStream, ARecordingHoldsEveryPictureWholeWhenItsSliceCountGrows) {
    Start({"--video", "h264", "--audio", "none", "--slice-bytes", "2000", "--slice-frames", "1"});
    StderrCapture capture;
    ASSERT_EQ(0, session_.VideoInit(&owner_, "", 0));
    const std::string path = Recording("p2p_slice_count.avi");
    ASSERT_EQ(0, session_.StartSaveAvi(path.c_str()));
    ASSERT_TRUE(WaitFor([&] { return RecordedFrames(session_.GetContext()) >= 30; }));
    session_.StopSaveAvi();
    session_.VideoFree();
    capture.Take();

    // What the device sent: its clip's pictures.
    ztxsim::ClipOptions options;
    options.audio = "none";
    options.sliceBytes = 2000;
    options.workDir = Recording("");
    ztxsim::Clip clip;
    ASSERT_TRUE(ztxsim::MakeClip(options, clip));
    std::vector<size_t> sizes;
    std::istringstream out(
        RunText("ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 '" + path + "'"));
    for (size_t size = 0; out >> size;) {
        if (size > 0)  // an empty chunk holds the picture before it
            sizes.push_back(size);
    }
    ASSERT_GE(sizes.size(), 25u);
    // One chunk a picture, as the device sent it, from a key picture on.
    bool sent = false;
    for (size_t first = 0; first < clip.video.size() && !sent; ++first) {
        sent = clip.videoKey[first];
        for (size_t i = 0; sent && i < sizes.size(); ++i)
            sent = sizes[i] == clip.video[(first + i) % clip.video.size()].size();
    }
    EXPECT_TRUE(sent);
    EXPECT_EQ(static_cast<int>(sizes.size()), ztx::fixtures::ProbedVideoFrames(path, path + ".log"));
    EXPECT_TRUE(ztx::fixtures::DecodesCleanly(path, path + ".log"));
    EXPECT_EQ(std::vector<int>(sizes.size(), 1), ztx::fixtures::PictureStartsPerChunk(path, path + ".log"));
}

}  // namespace
