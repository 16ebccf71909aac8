// A recording past 1 GB goes on in further RIFF pieces. One whose disk fills while its last piece
// is written, or that a crash cuts there and the next start finds, ends with an index for
// every piece: ffprobe, a full decode and our own player find every picture, and seeks and steps
// in the last piece land where they are asked to.
//
// The gigabyte is a hole: a "JUNK" chunk of 1 GB written between two pictures, sparse on the
// small disk, which the muxer counts towards its piece like any chunk.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "FrameProbe.h"
#include "WriterSource.h"
#include "fixtures/MediaClips.h"
#include "fixtures/ProbedFrames.h"
#include "fixtures/Process.h"
#include "fixtures/SmallDisk.h"
#include "fixtures/TestPattern.h"
#include "fixtures/Wait.h"
#include "media/AviCutEnd.h"
#include "media/AviHeader.h"
#include "media/FFMpegContext.h"
#include "record/RecordRecovery.h"
#include "session/VideoSession.h"

using namespace ztx::fixtures;

namespace {

constexpr uint32_t kHole = (1u << 30) + (1u << 20);

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A JUNK chunk of kHole bytes at the muxer's place: a seek over it leaves a sparse hole.
void WriteHole(AVIOContext* pb) {
    avio_write(pb, reinterpret_cast<const unsigned char*>("JUNK"), 4);
    avio_wl32(pb, kHole);
    avio_seek(pb, kHole, SEEK_CUR);
}

struct Indexed {
    int pictures = 0;  // index entries of the video stream (empty slots have none)
    std::vector<int> keys;
    int64_t lastSlot = -1;
};

// What libavformat's AVI reader takes from the file's indexes.
Indexed ReadIndex(const std::string& path) {
    Indexed out;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) != 0) {
        return out;
    }
    const int v = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v >= 0) {
        AVStream* st = in->streams[v];
        const int n = avformat_index_get_entries_count(st);
        for (int i = 0; i < n; ++i) {
            const AVIndexEntry* e = avformat_index_get_entry(st, i);
            if ((e->flags & AVINDEX_KEYFRAME) != 0) {
                out.keys.push_back(out.pictures);
            }
            ++out.pictures;
            out.lastSlot = e->timestamp;
        }
    }
    avformat_close_input(&in);
    return out;
}

// Plays a file paused and reads the frame number of the picture each request brings.
class Player {
public:
    explicit Player(const std::string& path) {
        probe_.yuv = true;
        ok_ = session_.VideoInit(&probe_, path.c_str(), 1) == 0 && probe_.WaitFrames(1);
        if (ok_) {
            session_.Pause();
            ok_ = WaitResting();
        }
    }
    ~Player() { session_.VideoFree(); }
    bool Ok() const { return ok_; }
    CFileVideoSession& Session() { return session_; }

    template <class Request>
    int ShownAfter(Request request) {
        int before = 0;
        {
            std::lock_guard lock(probe_.m);
            before = probe_.frames;
        }
        request();
        if (!probe_.WaitFrames(before + 1) || !WaitResting()) {
            return -1;
        }
        std::lock_guard lock(probe_.m);
        int x = 0;
        int y = 0;
        QuadrantCentre(Quadrant::kTopLeft, probe_.lastWidth, probe_.lastHeight, &x, &y);
        return FrameFromMarkerLuma(
            PixelFromI420(probe_.last.data(), probe_.lastWidth, probe_.lastHeight, x, y).y);
    }

private:
    bool WaitResting() {
        FFMpegContext* ctx = session_.GetContext();
        return WaitFor([&] { return ctx->bDecoderResting.load() != 0 && ctx->bStepPending.load() == 0; });
    }
    FrameProbe probe_;
    CFileVideoSession session_;
    bool ok_ = false;
};

}  // namespace

struct BigCase {
    const char* name;
    bool crash;  // cut by a crash and mended at the next start, else ended by a full disk
};
class RecordBigFile : public ::testing::TestWithParam<BigCase> {};

TEST_P(RecordBigFile, AFileCutInALaterRiffPieceIsIndexedWhole) {
    ClipOptions opts;
    opts.audio = ClipOptions::Audio::kPcmu;
    opts.seconds = 10;
    opts.container = "mkv";
    const std::string clip = MakeClip(opts);
    ASSERT_FALSE(clip.empty());
    const std::string dir = MakeTempDir("record_big_file");
    SmallDisk disk(dir + "/disk", 8);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
    FFMpegContext ctx;
    ASSERT_TRUE(OpenWriterSource(ctx, clip, true));
    const std::string written = disk.Path() + "/rec.avi";
    ASSERT_EQ(0, FFMpegStartSaveAvi(&ctx, written.c_str()));
    // Pictures 0-99 in the first piece, then the hole; from picture 100 the second piece, and at
    // picture 200 the disk fills or the program dies (what is on the disk then is copied).
    std::string path = written;
    AVPacket* pkt = av_packet_alloc();
    int pictures = 0;
    while (ctx.nRecordWriteError.load() == 0 && av_read_frame(ctx.pFormatCtx, pkt) >= 0) {
        std::lock_guard lock(ctx.recordMutex);
        if (pkt->stream_index == ctx.nVideoStreamIndex) {
            if (pictures == 100) {
                WriteHole(ctx.pOutFormatCtx->pb);
            } else if (pictures == 200 && GetParam().crash) {
                // The rate the writer stores once a second (100 slots a second).
                ztx::avi::PatchVideoFreq(written.c_str(), 10000);
                const std::string day = disk.Path() + "/ZTX/Gate+3/OV_Record/2026-01-31";
                std::filesystem::create_directories(day);
                path = day + "/Gate+3_20260131-235959_1.avi";
                ASSERT_EQ(0, RunProgram({"cp", "--sparse=always", written, path}, dir + "/cp.log"));
                av_packet_unref(pkt);
                break;
            } else if (pictures == 200) {
                FillToTheLastByte(disk.Path() + "/filler");
            }
            ++pictures;
        }
        FFMpegWriteRecordPacket(&ctx, pkt);
        if (pictures > 100 && ctx.pOutFormatCtx != nullptr) {
            // What the writer's flush once a second does at the camera's pace.
            avio_flush(ctx.pOutFormatCtx->pb);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);

    int64_t frames = 0;
    if (GetParam().crash) {
        ASSERT_EQ(0, FFMpegStopSaveAvi(&ctx));
        avformat_close_input(&ctx.pFormatCtx);
        std::filesystem::remove(written);
        // The crash cut the last chunk short.
        std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);
        // The next start finds it.
        const std::vector<std::string> finished =
            FinishCutRecordings({disk.Path()}, {}, std::time(nullptr) + 60);
        ASSERT_EQ(1u, finished.size());
        path = finished[0];
        frames = ProbedVideoFrames(path, dir + "/frames.log");
        ASSERT_GE(frames, 199) << "the pictures that reached the disk stay";
    } else {
        ASSERT_EQ(AVERROR(ENOSPC), ctx.nRecordWriteError.load()) << "the disk never filled";
        int seconds = 0;
        ASSERT_EQ(0, FFMpegStopSaveAvi(&ctx, &frames, &seconds));
        avformat_close_input(&ctx.pFormatCtx);
        ASSERT_GT(frames, 190) << "the pictures that reached the disk stay";
        ASSERT_LT(frames, 240);
        // Room again: the last piece gets its index.
        std::filesystem::remove(disk.Path() + "/filler");
        FFMpegRetryPendingAviIndexes();
        ASSERT_EQ(0, FFMpegPendingAviIndexes());
    }
    ASSERT_GT(std::filesystem::file_size(path), uintmax_t{1} << 30) << "not past 1 GB";

    const Indexed indexed = ReadIndex(path);
    EXPECT_EQ(frames, indexed.pictures) << "pictures indexed";
    std::vector<int> expectedKeys;
    for (int i = 0; i < frames; i += opts.keyInterval) {
        expectedKeys.push_back(i);
    }
    EXPECT_EQ(expectedKeys, indexed.keys);
    EXPECT_EQ((frames - 1) * 4, indexed.lastSlot)
        << "the last picture at its slot (25 fps, 100 slots a second)";

    const std::string countLog = dir + "/count.log";
    ASSERT_EQ(0, RunProgram({"ffprobe", "-v", "error", "-select_streams", "v", "-count_frames",
                             "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path},
                            countLog));
    EXPECT_EQ(frames, std::atoll(ReadAll(countLog).c_str()));
    const std::string decodeLog = dir + "/decode.log";
    EXPECT_EQ(0, RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, decodeLog));
    EXPECT_EQ("", ReadAll(decodeLog));
    const std::string seekLog = dir + "/seek.log";
    EXPECT_EQ(0,
              RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-ss", "6.5", "-i", path, "-f", "null", "-"},
                         seekLog));
    EXPECT_EQ("", ReadAll(seekLog));

    // Our player: a seek into the last piece, steps there, and back into the first.
    Player player(path);
    ASSERT_TRUE(player.Ok());
    EXPECT_EQ(75, player.ShownAfter([&] { ASSERT_EQ(0, player.Session().SeekTime(7)); }));  // frame 175
    for (int expected : {76, 77}) {
        EXPECT_EQ(expected, player.ShownAfter([&] { ASSERT_EQ(1, player.Session().NextStep(1, 0)); }));
    }
    for (int expected : {76, 75, 74}) {
        EXPECT_EQ(expected, player.ShownAfter([&] { ASSERT_EQ(1, player.Session().LastStep(1, 0)); }));
    }
    EXPECT_EQ(50, player.ShownAfter([&] { ASSERT_EQ(0, player.Session().SeekTime(6)); }));  // frame 150
    EXPECT_EQ(25, player.ShownAfter([&] { ASSERT_EQ(0, player.Session().SeekTime(1)); }));
    EXPECT_EQ(0, player.ShownAfter(
                     [&] { ASSERT_EQ(0, player.Session().SeekTime(4)); }));  // the second piece's first
}

INSTANTIATE_TEST_SUITE_P(Ends, RecordBigFile,
                         ::testing::Values(BigCase{"FailedWrite", false},
                                           BigCase{"CrashMendedInPlace", true}),
                         [](const auto& info) { return std::string(info.param.name); });
