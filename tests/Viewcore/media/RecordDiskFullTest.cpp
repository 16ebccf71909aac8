// A recording whose disk fills to the last byte while it is written: the file ends at once with
// what reached the disk, readable and named by what it holds, and gets its index as soon as there
// is room for it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <atomic>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AviProbe.h"
#include "WriterSource.h"
#include "fixtures/MediaClips.h"
#include "fixtures/Process.h"
#include "fixtures/SmallDisk.h"
#include "fixtures/Wait.h"
#include "media/AviCutEnd.h"
#include "media/AviIndex.h"
#include "media/AviMendWorker.h"
#include "media/FFMpegContext.h"

using namespace ztx::fixtures;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The video packets ffprobe reads and, of those, the ones it takes for key frames (from the
// index when there is one).
struct ProbedVideo {
    int packets = 0;
    std::vector<int> keys;
};

// Logs go beside the disk, which may be full.
std::string LogPath(const std::string& avi, const char* what) {
    return std::filesystem::path(avi).parent_path().parent_path().string() + "/" + what + ".log";
}

ProbedVideo ProbeVideo(const std::string& avi) {
    const std::string log = LogPath(avi, "packets");
    RunProgram({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=flags,size", "-of",
                "csv=p=0", avi},
               log);
    ProbedVideo out;
    std::istringstream in(ReadAll(log));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("0,", 0) == 0) {
            continue;  // an empty slot
        }
        if (line.find('K') != std::string::npos) {
            out.keys.push_back(out.packets);
        }
        ++out.packets;
    }
    return out;
}

bool DecodesCleanly(const std::string& avi) {
    const std::string log = LogPath(avi, "decode");
    return RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-f", "null", "-"}, log) == 0 &&
           ReadAll(log).empty();
}

bool HasIndex(const std::string& avi) {
    return ReadAll(avi).find("idx1") != std::string::npos;
}

}  // namespace

TEST(RecordDiskFull, AFailedWriteEndsTheFileWithWhatReachedTheDiskAndItsIndexOnceThereIsRoom) {
    ClipOptions opts;
    opts.audio = ClipOptions::Audio::kPcmu;
    opts.seconds = 30;
    opts.container = "mkv";
    const std::string clip = MakeClip(opts);
    ASSERT_FALSE(clip.empty());
    const std::string dir = MakeTempDir("record_disk_full");
    SmallDisk disk(dir + "/disk", 2);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
    // Room for some seconds of the clip, far from all of it.
    const std::string filler = disk.Path() + "/filler";
    {
        std::error_code ec;
        const auto room = std::filesystem::space(disk.Path(), ec).available;
        ASSERT_FALSE(ec);
        std::ofstream(filler, std::ios::binary) << std::string(room - (400 << 10), 'x');
    }
    FFMpegContext ctx;
    ASSERT_TRUE(OpenWriterSource(ctx, clip, true));
    const std::string path = disk.Path() + "/rec.avi";
    ASSERT_EQ(0, FFMpegStartSaveAvi(&ctx, path.c_str()));
    AVPacket* pkt = av_packet_alloc();
    int videoIn = 0;
    while (ctx.nRecordWriteError.load() == 0 && av_read_frame(ctx.pFormatCtx, pkt) >= 0) {
        videoIn += pkt->stream_index == ctx.nVideoStreamIndex ? 1 : 0;
        std::lock_guard lock(ctx.recordMutex);
        FFMpegWriteRecordPacket(&ctx, pkt);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    ASSERT_EQ(AVERROR(ENOSPC), ctx.nRecordWriteError.load())
        << "the disk filled after " << videoIn << " frames";
    ASSERT_LT(videoIn, 25 * 30) << "the clip fitted";
    // Not a byte left, not even for the index.
    ztx::fixtures::FillToTheLastByte(disk.Path() + "/more");

    int64_t frames = 0;
    int seconds = 0;
    ASSERT_EQ(0, FFMpegStopSaveAvi(&ctx, &frames, &seconds));
    avformat_close_input(&ctx.pFormatCtx);
    ASSERT_GT(frames, 25) << "the frames that reached the disk stay";
    EXPECT_LT(frames, videoIn);
    EXPECT_EQ(static_cast<int>(frames / 25) + 1, seconds) << "named by what it holds";
    // Readable as it is: every picture it holds decodes, none is cut short.
    EXPECT_EQ(frames, ProbeVideo(path).packets);
    EXPECT_TRUE(DecodesCleanly(path));
    const bool indexedAtOnce = HasIndex(path);
    EXPECT_EQ(indexedAtOnce ? 0 : 1, FFMpegPendingAviIndexes());

    // Room again: the index is written, with the key frames where the source had them.
    std::filesystem::remove(filler);
    std::filesystem::remove(disk.Path() + "/more");
    FFMpegRetryPendingAviIndexes();
    EXPECT_EQ(0, FFMpegPendingAviIndexes());
    EXPECT_TRUE(HasIndex(path));
    const ProbedVideo probed = ProbeVideo(path);
    EXPECT_EQ(frames, probed.packets);
    std::vector<int> expectedKeys;
    for (int i = 0; i < frames; i += opts.keyInterval) {
        expectedKeys.push_back(i);
    }
    EXPECT_EQ(expectedKeys, probed.keys);
    EXPECT_TRUE(DecodesCleanly(path));
    const std::string log = LogPath(path, "seek");
    // A seek lands on a key frame and decodes from there.
    EXPECT_EQ(
        0,
        RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-ss", "2.5", "-i", path, "-f", "null", "-"}, log));
    EXPECT_EQ("", ReadAll(log));
}

namespace {
struct EndCase {
    const char* name;
    bool split;  // ended at a split, where it stays open for its last sound
};
class RecordEndsOnAFullDisk : public ::testing::TestWithParam<EndCase> {};
}  // namespace

// A file ended just as the disk fills: its trailer finds no room. It keeps every picture that is
// whole, with the header's sizes, readable by ffprobe and a full decode, and named by what it
// holds; its index follows once there is room.
TEST_P(RecordEndsOnAFullDisk, TheFileEndsWholeAndIsIndexedOnceThereIsRoom) {
    ClipOptions opts;
    opts.audio = ClipOptions::Audio::kPcmu;
    opts.seconds = 4;
    opts.container = "mkv";
    const std::string clip = MakeClip(opts);
    ASSERT_FALSE(clip.empty());
    const std::string dir = MakeTempDir("record_end_full");
    SmallDisk disk(dir + "/disk", 4);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
    FFMpegContext ctx;
    ASSERT_TRUE(OpenWriterSource(ctx, clip, true));
    const std::string path = disk.Path() + "/rec.avi";
    ASSERT_EQ(0, FFMpegStartSaveAvi(&ctx, path.c_str()));
    AVPacket* pkt = av_packet_alloc();
    AVPacket* lastKey = av_packet_alloc();
    while (av_read_frame(ctx.pFormatCtx, pkt) >= 0) {
        if (pkt->stream_index == ctx.nVideoStreamIndex && (pkt->flags & AV_PKT_FLAG_KEY)) {
            av_packet_unref(lastKey);
            av_packet_ref(lastKey, pkt);
        }
        std::lock_guard lock(ctx.recordMutex);
        FFMpegWriteRecordPacket(&ctx, pkt);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    ASSERT_EQ(0, ctx.nRecordWriteError.load()) << "the clip fits";
    // On the disk, as the writer's flush once a second puts it there.
    avio_flush(ctx.pOutFormatCtx->pb);
    const std::string filler = disk.Path() + "/filler";
    FillToTheLastByte(filler);

    int64_t frames = 0;
    int seconds = 0;
    if (GetParam().split) {
        FFMpegSetSplitKeyFrame(&ctx, lastKey);
    }
    ASSERT_EQ(0, FFMpegStopSaveAvi(&ctx, &frames, &seconds));
    FFMpegSetSplitKeyFrame(&ctx, nullptr);
    FFMpegFinishClosingAvi(&ctx);
    // A kept-open file whose trailer fails is mended apart.
    ASSERT_TRUE(WaitFor([] { return QueuedAviMendPaths().empty(); }));
    av_packet_free(&lastKey);
    avformat_close_input(&ctx.pFormatCtx);
    ASSERT_GT(frames, 25);
    EXPECT_EQ(static_cast<int>(frames / 25) + 1, seconds) << "named by what it holds";
    EXPECT_EQ(frames, ProbeVideo(path).packets);
    EXPECT_TRUE(DecodesCleanly(path));

    std::filesystem::remove(filler);
    FFMpegRetryPendingAviIndexes();
    EXPECT_EQ(0, FFMpegPendingAviIndexes());
    EXPECT_TRUE(HasIndex(path));
    EXPECT_EQ(frames, ProbeVideo(path).packets);
    EXPECT_NEAR(frames / 25.0, StreamDurations(path).first, 0.05);
    EXPECT_TRUE(DecodesCleanly(path));
}

INSTANTIATE_TEST_SUITE_P(Ends, RecordEndsOnAFullDisk,
                         ::testing::Values(EndCase{"Stop", false}, EndCase{"Split", true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {
std::atomic<bool> g_slowEntered{false};
std::atomic<bool> g_slowRelease{false};
std::string g_slowPath;  // set before the hooks are, read by them
// A slow disk under one file: its trailer or mend waits until the test lets it go.
void SlowDisk(const char* path) {
    if (path == nullptr || g_slowPath != path) {
        return;
    }
    g_slowEntered = true;
    while (!g_slowRelease) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

enum class SlowEnd { kTrailer, kMend, kMendAtStreamEnd };
struct SlowCase {
    const char* name;
    SlowEnd slow;
};
}  // namespace

// One stream's file ends on a slow disk (its trailer, or the mend of a file a failed write ended,
// at its stop or when its stream goes): meanwhile another stream ends its file, starts the next,
// as a split does, and stops, and the slow file still ends whole once the disk answers.
class RecordSlowEnd : public ::testing::TestWithParam<SlowCase> {};

TEST_P(RecordSlowEnd, HoldsNoOtherRecording) {
    const SlowEnd slow = GetParam().slow;
    ClipOptions opts;
    opts.seconds = 2;
    const std::string clip = MakeClip(opts);
    ASSERT_FALSE(clip.empty());
    const std::string dir = MakeTempDir("record_slow_end");
    auto* ending = new FFMpegContext;
    ASSERT_TRUE(OpenWriterSource(*ending, clip));
    const std::string slowPath = dir + "/slow.avi";
    ASSERT_EQ(0, FFMpegStartSaveAvi(ending, slowPath.c_str()));
    WriteSourcePackets(*ending, [](AVPacket*) { return true; });
    if (slow != SlowEnd::kTrailer) {
        ending->nRecordWriteError = AVERROR(ENOSPC);  // as a full disk leaves it
    }
    FFMpegContext other;
    ASSERT_TRUE(OpenWriterSource(other, clip));
    ASSERT_EQ(0, FFMpegStartSaveAvi(&other, (dir + "/other1.avi").c_str()));
    WriteSourcePackets(other, [](AVPacket*) { return true; });

    g_slowPath = slowPath;
    g_slowEntered = false;
    g_slowRelease = false;
    FFMpegSetAviTrailerHook(&SlowDisk);
    FFMpegSetAviMendHook(&SlowDisk);
    std::atomic<bool> streamEnded{false};
    std::thread end([&] {
        if (slow == SlowEnd::kMendAtStreamEnd) {
            FFMpegContextDestroy(ending);  // hands the file to the mend worker
            streamEnded = true;
        } else {
            FFMpegStopSaveAvi(ending);
        }
    });
    ASSERT_TRUE(WaitFor([] { return g_slowEntered.load(); }));
    std::atomic<bool> done{false};
    std::thread next([&] {
        int64_t frames = 0;
        FFMpegStopSaveAvi(&other, &frames);
        done = frames > 0 && FFMpegStartSaveAvi(&other, (dir + "/other2.avi").c_str()) == 0 &&
               FFMpegStopSaveAvi(&other) == 0;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); })) << "the other stream waited for the slow file";
    if (slow == SlowEnd::kMendAtStreamEnd) {
        EXPECT_TRUE(WaitFor([&] { return streamEnded.load(); })) << "the stream's end waited for the mend";
        const std::vector<std::string> queued = QueuedAviMendPaths();
        EXPECT_NE(std::find(queued.begin(), queued.end(), slowPath), queued.end())
            << "the file being mended is held from the clean-up";
    }
    g_slowRelease = true;
    end.join();
    next.join();
    StopAviMends();  // what the worker holds is mended
    FFMpegSetAviTrailerHook(nullptr);
    FFMpegSetAviMendHook(nullptr);
    if (!streamEnded) {
        FFMpegContextDestroy(ending);
    }
    avformat_close_input(&other.pFormatCtx);
    EXPECT_TRUE(DecodesCleanly(dir + "/other1.avi"));
    EXPECT_TRUE(HasIndex(slowPath));
    EXPECT_EQ(opts.seconds * 25, ProbeVideo(slowPath).packets);
    EXPECT_TRUE(DecodesCleanly(slowPath));
}

INSTANTIATE_TEST_SUITE_P(Ends, RecordSlowEnd,
                         ::testing::Values(SlowCase{"Trailer", SlowEnd::kTrailer},
                                           SlowCase{"Mend", SlowEnd::kMend},
                                           SlowCase{"MendAtStreamEnd", SlowEnd::kMendAtStreamEnd}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file ended without room for its index stays open until the index is written: it is named
// among the files a writer holds by the name it has now (the camera renames it when it ends), and
// the tries that find no room leave its last-write time alone, so it does not pass for the newest
// recording on a full disk.
TEST(RecordDiskFull, AFileWaitingForItsIndexIsNamedAsHeldAndKeepsItsLastWriteTime) {
    ClipOptions opts;
    opts.seconds = 4;
    opts.container = "mkv";
    const std::string clip = MakeClip(opts);
    ASSERT_FALSE(clip.empty());
    const std::string dir = MakeTempDir("record_index_wait");
    SmallDisk disk(dir + "/disk", 2);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
    // A whole recording, made where there is room, then put on the small disk and filled around.
    const std::string made = dir + "/made.avi";
    {
        FFMpegContext ctx;
        ASSERT_TRUE(OpenWriterSource(ctx, clip));
        ASSERT_EQ(0, FFMpegStartSaveAvi(&ctx, made.c_str()));
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(ctx.pFormatCtx, pkt) >= 0) {
            std::lock_guard lock(ctx.recordMutex);
            FFMpegWriteRecordPacket(&ctx, pkt);
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        ASSERT_EQ(0, FFMpegStopSaveAvi(&ctx));
        avformat_close_input(&ctx.pFormatCtx);
    }
    const std::string path = disk.Path() + "/rec.avi";
    std::filesystem::copy_file(made, path);
    FillToTheLastByte(disk.Path() + "/other");
    AviCutEnd end;
    ASSERT_TRUE(FFMpegEndFailedAvi(path.c_str(), {}, &end));
    ASSERT_FALSE(end.indexed) << "there was room for the index";
    ASSERT_EQ(1, FFMpegPendingAviIndexes());

    const std::string renamed = disk.Path() + "/rec_5.avi";
    std::filesystem::rename(path, renamed);
    EXPECT_EQ(std::vector<std::string>{renamed}, FFMpegPendingAviIndexPaths());
    const timespec written[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, renamed.c_str(), written, 0));
    for (int i = 0; i < 3; ++i) {
        FFMpegRetryPendingAviIndexes();
    }
    struct stat st {};
    ASSERT_EQ(0, ::stat(renamed.c_str(), &st));
    EXPECT_EQ(1700000000, st.st_mtime) << "a try that wrote nothing renewed the last write";
    EXPECT_EQ(1, FFMpegPendingAviIndexes());

    std::filesystem::remove(disk.Path() + "/other");
    FFMpegRetryPendingAviIndexes();
    EXPECT_EQ(0, FFMpegPendingAviIndexes());
    EXPECT_TRUE(FFMpegPendingAviIndexPaths().empty());
    EXPECT_GT(std::filesystem::file_size(renamed), static_cast<std::uintmax_t>(st.st_size)) << "no index";
    EXPECT_TRUE(DecodesCleanly(renamed));
}
