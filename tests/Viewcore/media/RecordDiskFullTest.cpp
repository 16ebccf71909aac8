// A recording whose disk fills to the last byte while it is written: the file ends at once with
// what reached the disk, readable and named by what it holds, and gets its index as soon as there
// is room for it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "WriterSource.h"
#include "fixtures/MediaClips.h"
#include "fixtures/Process.h"
#include "fixtures/SmallDisk.h"
#include "media/AviCutEnd.h"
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
    EXPECT_EQ(std::vector<std::string>{renamed}, FFMpegPendingAviIndexFiles());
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
    EXPECT_TRUE(FFMpegPendingAviIndexFiles().empty());
    EXPECT_GT(std::filesystem::file_size(renamed), static_cast<std::uintmax_t>(st.st_size)) << "no index";
    EXPECT_TRUE(DecodesCleanly(renamed));
}
