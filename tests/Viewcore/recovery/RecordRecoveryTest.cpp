#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "../media/FrameProbe.h"
#include "../media/WriterSource.h"
#include "fixtures/AviFrames.h"
#include "camera/IpCamera.h"
#include "fixtures/MediaClips.h"
#include "fixtures/OpenDeadline.h"
#include "fixtures/ProbedFrames.h"
#include "fixtures/Process.h"
#include "fixtures/RtspProxy.h"
#include "fixtures/RtspServer.h"
#include "fixtures/SmallDisk.h"
#include "fixtures/Wait.h"
#include "fixtures/WriterClip.h"
#include "manager/IpCameraManager.h"
#include "media/AviCutEnd.h"
#include "media/AviMendWorker.h"
#include "media/FFMpegContext.h"
#include "media/SenderSync.h"
#include "player/RecordPlayer.h"
#include "record/PendingRecordEnds.h"
#include "record/RecordPaths.h"
#include "record/RecordRecovery.h"
#include "session/VideoSession.h"

using namespace ztx::fixtures;
namespace fs = std::filesystem;

namespace {
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A start-up a minute after the files a test wrote: the file system may stamp a file up to a
// clock tick ahead of time(), into the next second.
std::time_t StartUpAfterNow() {
    return std::time(nullptr) + 60;
}

// ffprobe's view of the video: "frames,packets" decoded and read, then the container duration.
std::string Probe(const std::string& avi) {
    const std::string log = avi + ".probe";
    RunProgram(
        {"ffprobe", "-v", "error", "-count_frames", "-count_packets", "-select_streams", "v:0",
         "-show_entries", "stream=nb_read_frames,nb_read_packets:format=duration", "-of", "csv=p=0", avi},
        log);
    return ReadFile(log);
}

TEST(UnfinishedRecordName, OnlyTheWritersUnfinishedNames) {
    struct Case {
        const char* name;
        bool unfinished;
    };
    for (const Case& c :
         {Case{"Gate+3_20240131-235959_4.avi", true}, Case{"Gate+3_20240131-235959_1.AVI", true},
          Case{"My_Cam+12_20240131-235959_2.avi", true}, Case{"Gate+3_20240131-235959_4_1801.avi", false},
          Case{"Gate+3_20240131-235959_4_5.avi", false}, Case{"Gate+3_20240131-235959_8.avi", false},
          Case{"Gate+3_20240131-235959_4.avi.finishing", false}, Case{"Gate3_20240131-235959_4.avi", false},
          Case{"Gate+3_2024013-235959_4.avi", false}, Case{"_4.avi", false},
          Case{"Gate+3_20240131-235959_4.jpg", false}}) {
        EXPECT_EQ(c.unfinished, IsUnfinishedRecordName(c.name)) << c.name;
    }
    struct Finished {
        const char* name;
        const char* unfinished;
    };
    for (const Finished& c :
         {Finished{"Gate+3_20240131-235959_4_1801.avi", "Gate+3_20240131-235959_4.avi"},
          Finished{"My_Cam+12_20240131-235959_2_5(3).AVI", "My_Cam+12_20240131-235959_2.AVI"},
          Finished{"Gate+3_20240131-235959_4.avi", ""}, Finished{"Gate+3_20240131-235959_4_.avi", ""},
          Finished{"Gate+3_20240131-235959_4_5().avi", ""}, Finished{"Gate+3_20240131-235959_4_5(x).avi", ""},
          Finished{"Gate+3_20240131-235959_9_5.avi", ""}, Finished{"clip_5.avi", ""},
          Finished{"Gate+3_20240131-235959_4_5.jpg", ""}}) {
        EXPECT_EQ(c.unfinished, UnfinishedRecordNameOf(c.name)) << c.name;
    }
}

// A child records a low-bit-rate stream and is killed with SIGKILL once a hundred frames are
// safely written; the file it leaves is finished at the next start-up: named with its length,
// indexed, playable, seekable.
TEST(RecordRecovery, RecordingCutByAKillIsFinishedAtStartUp) {
    RtspServer::Options o;
    o.width = 176;
    o.height = 144;
    o.fps = 10;
    o.keyInterval = 5;
    RtspServer server(o);
    ASSERT_TRUE(server.Start());
    const std::string root = MakeTempDir("recovery");
    const std::string cameraFolder = CameraFolderPath(root, "Gate", 3);
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    const std::string day = RecordDayFolderPath(cameraFolder, t);
    ASSERT_TRUE(CreateDirectoryTree(root, day));
    const std::string path = day + "/" + RecordFileName("Gate", 3, t, kRecordManual);
    const std::string url = server.Url("/h264", true);

    // What the writer had on disk at one of its once-a-second flushes: the frames.
    struct Flushed {
        int64_t frames = 0;
    };
    int pipeFds[2];
    ASSERT_EQ(0, ::pipe(pipeFds));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        LongOpenDeadline longOpen;
        FrameProbe probe;
        CUrlVideoSession session;
        if (session.VideoInit(&probe, url.c_str(), 0) != 0 || session.StartSaveAvi(path.c_str()) != 0) {
            ::_exit(1);
        }
        // Reports each flush to the parent.
        FFMpegContext* ctx = session.GetContext();
        int64_t lastFlush = 0;
        for (;;) {
            Flushed f;
            {
                std::lock_guard lock(ctx->recordMutex);
                if (ctx->nVideoFrameCount > 0 && ctx->nLastFlushTick != lastFlush) {
                    lastFlush = ctx->nLastFlushTick;
                    f = {ctx->nVideoFrameCount};
                }
            }
            if (f.frames > 0 && ::write(pipeFds[1], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) {
                ::_exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ::close(pipeFds[1]);
    Flushed flushed;
    bool gone = false;
    const bool recorded = WaitFor([&] {
                              pollfd p{pipeFds[0], POLLIN, 0};
                              Flushed f;
                              while (::poll(&p, 1, 0) == 1 &&
                                     ::read(pipeFds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f)) {
                                  flushed = f;
                              }
                              gone = ::waitpid(child, nullptr, WNOHANG) == child;
                              return flushed.frames >= 100 || gone;
                          }) &&
                          !gone;
    if (!gone) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ::close(pipeFds[0]);
    server.Stop();
    ASSERT_TRUE(recorded) << flushed.frames;

    // What the crash left: an unfinished name that nothing can seek in.
    ASSERT_TRUE(fs::exists(path));
    EXPECT_GT(fs::file_size(path), 1000u);

    const std::vector<std::string> done = FinishCutRecordings({root}, {}, StartUpAfterNow());
    ASSERT_EQ(1u, done.size());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + ".finishing"));
    const std::string stem = path.substr(0, path.size() - 4) + "_";
    ASSERT_EQ(stem, done[0].substr(0, stem.size()));
    const int seconds = std::atoi(done[0].c_str() + stem.size());

    // ffprobe reads every packet and decodes each into a picture; the container knows its length.
    std::istringstream probe(Probe(done[0]));
    std::string counts;
    std::string duration;
    std::getline(probe, counts);
    std::getline(probe, duration);
    const int frames = std::atoi(counts.c_str());
    // Frames written after the last flush may or may not have reached the file before the kill.
    EXPECT_GE(frames, flushed.frames) << counts;
    EXPECT_EQ(counts, std::to_string(frames) + "," + std::to_string(frames));
    // The frames it holds at the source's 10 fps, within two frames, however fast they came in (on
    // a busy machine the stream's opening leaves a backlog that the recording takes in at once);
    // the name counts as the writer does: the whole seconds the file holds, plus one (a cut file
    // ends at its last picture's slot, so 100 pictures hold 9.91 s).
    const double held = std::atof(duration.c_str());
    EXPECT_NEAR(frames / 10.0, held, 0.2) << duration;
    EXPECT_LE(seconds - 1, held) << done[0];
    EXPECT_GT(seconds, held) << done[0];

    // Our player knows its length and seeks in it.
    FrameProbe shown;
    shown.yuv = true;
    CRecordPlayer player;
    player.SetVideoBufCallBack(
        [](void*, void* user, unsigned char*, int, int) {
            auto* p = static_cast<FrameProbe*>(user);
            std::lock_guard lock(p->m);
            ++p->frames;
            p->cv.notify_all();
            return 0;
        },
        &shown);
    ASSERT_EQ(0, player.PlayFile(done[0], true));
    EXPECT_NEAR(seconds, player.GetDuration(), 1);
    EXPECT_TRUE(shown.WaitFrames(3));
    ASSERT_EQ(0, player.SeekTime(6));
    EXPECT_TRUE(WaitFor([&] { return player.GetCurrTime() >= 6; })) << player.GetCurrTime();
    EXPECT_LE(player.GetCurrTime(), 8);
    player.Stop();
    player.SetVideoBufCallBack(nullptr, nullptr);

    // A second start-up finds nothing left to do.
    EXPECT_TRUE(FinishCutRecordings({root}, {}, StartUpAfterNow()).empty());
    fs::remove_all(root);
}

// A recording child: it gets a URL from the parent (sent once the parent made its proxy, so the
// child has none of its threads), runs record(url, the end to report to) and never returns.
struct RecorderChild {
    pid_t pid = -1;
    int toChild = -1;    // the URL goes here
    int fromChild = -1;  // its reports come here
};
template <typename Record>
RecorderChild ForkRecorder(Record record) {
    int to[2];
    int from[2];
    if (::pipe(to) != 0 || ::pipe(from) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(to[1]);
        ::close(from[0]);
        char url[256] = {};
        if (::read(to[0], url, sizeof url - 1) > 0) {
            record(url, from[1]);
        }
        ::_exit(1);
    }
    ::close(to[0]);
    ::close(from[1]);
    return {pid, to[1], from[0]};
}

// A child records a camera with sound whose first sender reports come 6 s into the stream, and is
// killed with SIGKILL 3 s in, while its sound still waits for them: the pictures went to the file
// as they were read, so after the next start-up the file plays and holds them up to about a
// second (the writer's flush) before the kill.
TEST(RecordRecovery, AKillBeforeTheSenderReportsKeepsThePicturesUpToASecondBefore) {
    RtspServer::Options o;
    o.clip = MakeClip(RtspFlashToneClip(20));
    ASSERT_FALSE(o.clip.empty());
    RtspServer server(o);
    ASSERT_TRUE(server.IsRunning());
    const std::string root = MakeTempDir("recovery-kill-reports");
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    const std::string day = RecordDayFolderPath(CameraFolderPath(root, "Gate", 3), t);
    ASSERT_TRUE(CreateDirectoryTree(root, day));
    const std::string path = day + "/" + RecordFileName("Gate", 3, t, kRecordManual);

    // The child records once it has the proxy's address and reports the pictures written and
    // whether the sound still waits.
    struct Written {
        int64_t frames = 0;
        bool waiting = false;
    };
    const RecorderChild child = ForkRecorder([&](const char* url, int report) {
        LongOpenDeadline longOpen;
        FrameProbe probe;
        CUrlVideoSession session;
        if (session.VideoInit(&probe, url, 0) != 0 || session.StartSaveAvi(path.c_str()) != 0) {
            return;
        }
        FFMpegContext* ctx = session.GetContext();
        for (;;) {
            Written w;
            {
                std::lock_guard lock(ctx->recordMutex);
                w = {ctx->nVideoFrameCount, ctx->pSenderSync != nullptr && ctx->pSenderSync->Holding()};
            }
            if (::write(report, &w, sizeof w) != static_cast<ssize_t>(sizeof w)) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ASSERT_GE(child.pid, 0);
    RtspProxy::Behaviour late;
    late.reportsAfterMs = 6000;
    RtspProxy proxy(server.Port(), {late});
    const std::string url = proxy.Url("/clipsync");
    ASSERT_EQ(static_cast<ssize_t>(url.size()), ::write(child.toChild, url.c_str(), url.size()));
    Written written;
    bool gone = false;
    const bool recorded = WaitFor([&] {
                              pollfd p{child.fromChild, POLLIN, 0};
                              Written w;
                              while (::poll(&p, 1, 0) == 1 && ::read(child.fromChild, &w, sizeof w) ==
                                                                  static_cast<ssize_t>(sizeof w)) {
                                  written = w;
                              }
                              gone = ::waitpid(child.pid, nullptr, WNOHANG) == child.pid;
                              return written.frames >= 75 || gone;  // 3 s of the clip's 25 fps
                          }) &&
                          !gone;
    if (!gone) {
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, nullptr, 0);
    }
    ::close(child.toChild);
    ::close(child.fromChild);
    ASSERT_TRUE(recorded) << written.frames;
    EXPECT_TRUE(written.waiting) << "the reports came before the kill";

    const std::vector<std::string> done = FinishCutRecordings({root}, {}, StartUpAfterNow());
    ASSERT_EQ(1u, done.size());
    std::istringstream probe(Probe(done[0]));
    std::string counts;
    std::getline(probe, counts);
    const int frames = std::atoi(counts.c_str());
    EXPECT_EQ(counts, std::to_string(frames) + "," + std::to_string(frames));
    // A flush a second: at most 1.2 s of pictures (at 25 fps) written before the kill are lost.
    EXPECT_GE(frames, written.frames - 30) << counts;
    EXPECT_TRUE(DecodesCleanly(done[0], done[0] + ".decode"));
    fs::remove_all(root);
}

// Every recording below root, after the start-up: under its finished name, whole by its header,
// its length readable by ffprobe, every picture decoded, and named by what it holds (its whole
// seconds plus one). Returns how many there are.
size_t ExpectEveryFileWholeAndNamed(const std::string& root) {
    std::vector<fs::path> all;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file() && e.path().extension() == ".avi") {
            all.push_back(e.path());
        }
    }
    std::sort(all.begin(), all.end());
    size_t files = 0;
    for (const fs::path& p : all) {
        const std::string name = p.filename().string();
        const std::string path = p.string();
        SCOPED_TRACE(path);
        if (IsUnfinishedRecordName(name) && p == all.back() &&
            ProbedVideoFrames(path, path + ".probe") == 0) {
            continue;  // cut before its first picture reached the disk: nothing of it is a recording
        }
        ++files;
        const std::string unfinished = UnfinishedRecordNameOf(name);
        if (unfinished.empty()) {
            ADD_FAILURE() << "not under a finished name";
            continue;
        }
        EXPECT_EQ(AviWholeness::kWhole, FFMpegAviWholeness(path.c_str()));
        std::istringstream probe(Probe(path));
        std::string counts;
        std::string duration;
        std::getline(probe, counts);
        std::getline(probe, duration);
        const int frames = std::atoi(counts.c_str());
        EXPECT_GT(frames, 0) << counts;
        EXPECT_EQ(counts, std::to_string(frames) + "," + std::to_string(frames));
        EXPECT_FALSE(duration.empty() || duration.rfind("N/A", 0) == 0) << "no length: " << duration;
        EXPECT_TRUE(DecodesCleanly(path, path + ".decode"));
        const double held = std::atof(duration.c_str());
        const int seconds = std::atoi(name.c_str() + unfinished.size() - 3);
        EXPECT_LE(seconds - 1, held + 0.05);
        EXPECT_GT(seconds, held - 0.05);
    }
    return files;
}

// A camera records 1 s files through a link that holds its sound back over several splits, so
// each file closed at a split waits for its late sound; its process is killed with SIGKILL while
// they wait, or at the moment the first of them gets its name once its sound came. The next
// start-up leaves every file whole, playable and named by what it holds.
TEST(RecordRecovery, AKillWhileClosedFilesWaitForTheirSoundLeavesEveryFileWhole) {
    enum class KillAt { kWhileTheyWait, kAtTheirRename };
    for (const KillAt moment : {KillAt::kWhileTheyWait, KillAt::kAtTheirRename}) {
        SCOPED_TRACE(moment == KillAt::kWhileTheyWait ? "while they wait" : "at their rename");
        RtspServer::Options o;
        o.clip = MakeClip(RtspFlashToneClip(40));
        ASSERT_FALSE(o.clip.empty());
        RtspServer server(o);
        ASSERT_TRUE(server.IsRunning());
        const std::string root = MakeTempDir("recovery-kill-held");
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        const std::string day = RecordDayFolderPath(CameraFolderPath(root, "Porch", 7), t);
        ASSERT_TRUE(CreateDirectoryTree(root, day));

        // The child records as the program does, once it has the proxy's address; it reports how
        // many files its camera holds open: the one written and those that wait for their sound.
        const RecorderChild child = ForkRecorder([&](const char* url, int report) {
            LongOpenDeadline longOpen;
            CIpCameraManager* manager = CIpCameraManager::GetInstance();
            CIpCamera* cam = manager->AddIpCamera(7, "Porch", "127.0.0.1", false);
            if (cam == nullptr) {
                return;
            }
            cam->SetSaveDir(root);
            cam->m_nMaxFileSec = 1;
            if (cam->OpenMainStreamVideo(url, true) != 0 || cam->StartSaveAvi(kRecordManual) != 0) {
                return;
            }
            for (;;) {
                const int held = static_cast<int>(manager->GetOpenRecordPaths().size());
                if (::write(report, &held, sizeof held) != static_cast<ssize_t>(sizeof held)) {
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        ASSERT_GE(child.pid, 0);
        RtspProxy::Behaviour hold;
        hold.mode = RtspProxy::Mode::kHoldSound;
        hold.afterMs = 2500;
        hold.forMs = 12000;
        RtspProxy proxy(server.Port(), {hold});
        const std::string url = proxy.Url("/clip");
        ASSERT_EQ(static_cast<ssize_t>(url.size()), ::write(child.toChild, url.c_str(), url.size()));
        const int renames = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(renames, 0);
        ASSERT_GE(::inotify_add_watch(renames, day.c_str(), IN_MOVED_TO), 0);

        // Two files closed at splits wait for their sound beside the one written; then, for the
        // rename, the first file that gets its finished name.
        bool waiting = false;
        bool gone = false;
        bool renamed = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        while (std::chrono::steady_clock::now() < deadline && !gone) {
            pollfd fds[2] = {{child.fromChild, POLLIN, 0}, {renames, POLLIN, 0}};
            ::poll(fds, 2, 20);
            int held = 0;
            while (::poll(fds, 1, 0) == 1 &&
                   ::read(child.fromChild, &held, sizeof held) == static_cast<ssize_t>(sizeof held)) {
                waiting = waiting || held >= 3;
            }
            alignas(inotify_event) char events[4096];
            for (ssize_t n; (n = ::read(renames, events, sizeof events)) > 0;) {
                for (ssize_t at = 0; at < n;) {
                    const auto* ev = reinterpret_cast<const inotify_event*>(events + at);
                    renamed = renamed || (waiting && ev->len > 0 && !IsUnfinishedRecordName(ev->name));
                    at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                }
            }
            gone = ::waitpid(child.pid, nullptr, WNOHANG) == child.pid;
            if (moment == KillAt::kWhileTheyWait ? waiting : renamed) {
                break;
            }
        }
        if (!gone) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, nullptr, 0);
        }
        ::close(renames);
        ::close(child.toChild);
        ::close(child.fromChild);
        ASSERT_FALSE(gone) << "the recording child ended by itself";
        ASSERT_TRUE(moment == KillAt::kWhileTheyWait ? waiting : renamed);

        // The next start.
        FinishCutRecordings({root}, {}, StartUpAfterNow());
        EXPECT_GE(ExpectEveryFileWholeAndNamed(root), 2u);
        // A second start-up finds nothing left to do.
        EXPECT_TRUE(FinishCutRecordings({root}, {}, StartUpAfterNow()).empty());
        fs::remove_all(root);
    }
}

// Files an earlier version named before they were whole, cut by a crash: without sizes and index,
// or with sizes and no index (a failed file waiting for room). The start-up finds them by their
// headers whatever their names, and finishes them under the names of what they hold; a whole file
// and a finished name that is no recording stay as they are.
TEST(RecordRecovery, FilesNamedBeforeTheyWereWholeAreFinished) {
    const std::string clip = MakeClip(HeldStretchClip(ClipOptions::Audio::kPcmu));
    ASSERT_FALSE(clip.empty());
    const std::string root = MakeTempDir("recovery-named-early");
    const std::string day = root + "/ZTX/Gate+3/OV_Record/2024-01-31";
    ASSERT_TRUE(CreateDirectoryTree(root, day));
    // The muxer's sizes before its trailer.
    const std::string unset = day + "/Gate+3_20240131-100000_1_11.avi";
    ASSERT_TRUE(CopyCutBeforeIndex(clip, unset));
    {
        std::fstream f(unset, std::ios::in | std::ios::out | std::ios::binary);
        const std::string data = ReadFile(unset);
        const size_t movi = data.find("movi");
        ASSERT_NE(std::string::npos, movi);
        const char sentinel[4] = {'\xff', '\xff', '\xff', '\xff'};
        f.seekp(4);
        f.write(sentinel, 4);
        f.seekp(static_cast<std::streamoff>(movi - 4));
        f.write(sentinel, 4);
    }
    // A mend's sizes, its index not yet written; named with a length it does not hold.
    const std::string unindexed = day + "/Gate+3_20240131-110000_2_5(2).avi";
    ASSERT_TRUE(CopyCutBeforeIndex(clip, unindexed));
    AviCutEnd sized;
    ASSERT_TRUE(FFMpegEndFailedAvi(unindexed.c_str(), {}, &sized));
    ASSERT_TRUE(sized.indexed);
    {
        const std::string data = ReadFile(unindexed);
        const size_t index = data.rfind("idx1");
        ASSERT_NE(std::string::npos, index);
        fs::resize_file(unindexed, index);
        std::fstream f(unindexed, std::ios::in | std::ios::out | std::ios::binary);
        const uint32_t riff = static_cast<uint32_t>(index - 8);
        const char size[4] = {static_cast<char>(riff), static_cast<char>(riff >> 8),
                              static_cast<char>(riff >> 16), static_cast<char>(riff >> 24)};
        f.seekp(4);
        f.write(size, 4);
    }
    const std::string whole = day + "/Gate+3_20240131-120000_4_11.avi";
    fs::copy_file(clip, whole);
    const std::string garbage = day + "/Gate+3_20240131-130000_4_11.avi";
    { std::ofstream(garbage) << "not a video at all"; }
    for (const std::string& p : {unset, unindexed}) {
        EXPECT_EQ(AviWholeness::kNotWhole, FFMpegAviWholeness(p.c_str())) << p;
    }
    EXPECT_EQ(AviWholeness::kWhole, FFMpegAviWholeness(whole.c_str()));
    EXPECT_EQ(AviWholeness::kNotAvi, FFMpegAviWholeness(garbage.c_str()));
    struct stat before {};
    ASSERT_EQ(0, ::stat(whole.c_str(), &before));

    std::vector<std::string> done = FinishCutRecordings({root}, {}, StartUpAfterNow());
    std::sort(done.begin(), done.end());
    EXPECT_EQ((std::vector<std::string>{day + "/Gate+3_20240131-100000_1_11.avi",
                                        day + "/Gate+3_20240131-110000_2_11.avi"}),
              done);
    EXPECT_FALSE(fs::exists(unindexed));
    struct stat after {};
    ASSERT_EQ(0, ::stat(whole.c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ("not a video at all", ReadFile(garbage));
    fs::remove(garbage);
    EXPECT_EQ(3u, ExpectEveryFileWholeAndNamed(root));
    fs::remove_all(root);
}

std::atomic<int> g_mendTries{0};

// A mend that cannot open its file (the process is out of descriptors) keeps it as it is, calls
// nothing of it mended and tries again; once it can, the file is mended and said to be whole.
TEST(AviMend, AFileThatCannotBeOpenedIsKeptAndTriedAgain) {
    const std::string clip = MakeClip(HeldStretchClip(ClipOptions::Audio::kPcmu));
    ASSERT_FALSE(clip.empty());
    const std::string dir = MakeTempDir("mend-unreadable");
    const std::string cut = dir + "/Gate+3_20240131-100000_2.avi";
    ASSERT_TRUE(CopyCutBeforeIndex(clip, cut));
    const std::string before = ReadFile(cut);
    FFMpegSetAviMendHook([](const char*) { ++g_mendTries; });
    struct Done {
        std::atomic<int> calls{0};
        std::atomic<int64_t> pictures{-1};
        std::atomic<int> seconds{0};
        std::atomic<bool> whole{false};
    } done;

    // The worker runs already (a file that is gone is no job): starting a thread without a
    // descriptor to spare is not what is tried here.
    AviMendJob gone;
    gone.path = dir + "/gone.avi";
    QueueAviMend(std::move(gone));
    ASSERT_TRUE(WaitFor([] { return QueuedAviMendPaths().empty(); }));

    // Every descriptor below a soft limit just above those open is taken.
    rlimit limit{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &limit));
    int highest = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        highest = std::max(highest, std::atoi(e.path().filename().c_str()));
    }
    rlimit low = limit;
    low.rlim_cur = static_cast<rlim_t>(highest) + 8;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &low));
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        taken.push_back(fd);
    }
    const auto release = [&] {
        for (int fd : taken) {
            ::close(fd);
        }
        taken.clear();
        ::setrlimit(RLIMIT_NOFILE, &limit);
    };
    AviMendJob job;
    job.path = cut;
    job.freq = 2500;
    job.done = [&done](int64_t pictures, int seconds, bool whole) {
        done.pictures = pictures;
        done.seconds = seconds;
        done.whole = whole;
        ++done.calls;
    };
    g_mendTries = 0;
    QueueAviMend(std::move(job));
    const bool retried = WaitFor([] { return g_mendTries >= 2; });
    const std::vector<std::string> queued = QueuedAviMendPaths();
    std::error_code ec;
    const uintmax_t sizeWhileUnreadable = fs::file_size(cut, ec);  // (a stat takes no descriptor)
    release();
    EXPECT_EQ(before.size(), sizeWhileUnreadable) << "touched while it could not be read";
    ASSERT_TRUE(retried);
    EXPECT_EQ(0, done.calls.load()) << "said to be mended while it could not be opened";
    EXPECT_NE(std::find(queued.begin(), queued.end(), cut), queued.end()) << "no longer waited for";

    ASSERT_TRUE(WaitFor([&] { return done.calls > 0; }));
    StopAviMends();
    FFMpegSetAviMendHook(nullptr);
    EXPECT_EQ(1, done.calls.load());
    EXPECT_EQ(106, done.pictures.load());
    EXPECT_EQ(11, done.seconds.load());
    EXPECT_TRUE(done.whole.load());
    EXPECT_EQ(AviWholeness::kWhole, FFMpegAviWholeness(cut.c_str()));
    EXPECT_EQ("106,106", Probe(cut).substr(0, 7));
    fs::remove_all(dir);
}

// A mend that finds a chunk this writer never writes leaves the file as it was and does not call
// it mended.
TEST(AviMend, AFileOfAnotherLayoutIsLeftAsItWasAndNotCalledMended) {
    const std::string clip = MakeClip(HeldStretchClip(ClipOptions::Audio::kPcmu));
    ASSERT_FALSE(clip.empty());
    const std::string dir = MakeTempDir("mend-other-layout");
    const std::string cut = dir + "/Gate+3_20240131-100000_2.avi";
    ASSERT_TRUE(CopyCutBeforeIndex(clip, cut));
    { std::ofstream(cut, std::ios::app | std::ios::binary) << std::string("zzzz\x04\0\0\0abcd", 12); }
    const std::string before = ReadFile(cut);
    int seconds = 0;
    EXPECT_EQ(-1, FFMpegMendCutAviInPlace(cut.c_str(), &seconds));
    EXPECT_EQ(before, ReadFile(cut));
    fs::remove_all(dir);
}

// Files the engine holds open, files written since start-up, links and folders of other shapes
// are never touched; a file that cannot be read is kept as it is.
TEST(RecordRecovery, OpenNewLinkedAndUnreadableFilesAreLeftAlone) {
    const std::string root = MakeTempDir("recovery-skip");
    const std::string source = root + "/clip.avi";
    ASSERT_EQ(0, RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                             "-t", "2", "-c:v", "mjpeg", "-y", source}));
    const std::string day = root + "/ZTX/Gate+3/OV_Record/2024-01-31";
    ASSERT_TRUE(CreateDirectoryTree(root, day));
    ASSERT_TRUE(CreateDirectoryTree(root, root + "/ZTX/Gate+3/OV_Record/notaday"));
    const std::string open = day + "/Gate+3_20240131-100000_1.avi";
    const std::string garbage = day + "/Gate+3_20240131-110000_1.avi";
    const std::string link = day + "/Gate+3_20240131-120000_1.avi";
    const std::string oddFolder = root + "/ZTX/Gate+3/OV_Record/notaday/Gate+3_20240131-130000_1.avi";
    fs::copy_file(source, open);
    fs::copy_file(source, oddFolder);
    { std::ofstream(garbage) << "not a video at all"; }
    fs::create_symlink(source, link);

    const std::time_t later = StartUpAfterNow();
    EXPECT_TRUE(FinishCutRecordings({root}, {open}, later).empty());
    // Nothing older than the start-up: the open one would be finished only once closed.
    EXPECT_TRUE(FinishCutRecordings({root}, {}, std::time(nullptr) - 3600).empty());
    for (const std::string& p : {open, garbage, oddFolder, source}) {
        EXPECT_TRUE(fs::exists(p)) << p;
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ("not a video at all", ReadFile(garbage));

    // Once closed it is finished.
    const std::vector<std::string> done = FinishCutRecordings({root}, {}, later);
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(day + "/Gate+3_20240131-100000_1_3.avi", done[0]);
    fs::remove_all(root);
}

// A cut recording whose finished name is taken (the same start second, type and length) gets a
// name of its own; the file that had the name stays as it was.
TEST(RecordRecovery, AFinishedNameInUseIsNotReplaced) {
    const std::string root = MakeTempDir("recovery-twice");
    const std::string source = root + "/clip.avi";
    ASSERT_EQ(0, RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                             "-t", "2", "-c:v", "mjpeg", "-y", source}));
    const std::string day = root + "/ZTX/Gate+3/OV_Record/2024-01-31";
    ASSERT_TRUE(CreateDirectoryTree(root, day));
    const std::string cut = day + "/Gate+3_20240131-100000_1.avi";
    // A start-up after the copy: only files older than the start are taken as cut.
    fs::copy_file(source, cut);
    const std::vector<std::string> first = FinishCutRecordings({root}, {}, StartUpAfterNow());
    ASSERT_EQ(std::vector<std::string>{day + "/Gate+3_20240131-100000_1_3.avi"}, first);
    struct stat before {};
    ASSERT_EQ(0, ::stat(first[0].c_str(), &before));

    fs::copy_file(source, cut);
    EXPECT_EQ(std::vector<std::string>{day + "/Gate+3_20240131-100000_1_3(2).avi"},
              FinishCutRecordings({root}, {}, StartUpAfterNow()));
    struct stat after {};
    ASSERT_EQ(0, ::stat(first[0].c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_FALSE(fs::exists(cut));
    fs::remove_all(root);
}

// What ffmpeg says at warning level when it plays a file through, less the note that it takes a
// G.711 stream without a channel layout (AVI has no field for it) for mono.
std::string PlayWarnings(const std::string& path) {
    const std::string log = path + ".warnings";
    RunProgram({"ffmpeg", "-nostdin", "-v", "warning", "-i", path, "-f", "null", "-"}, log);
    std::istringstream in(ReadFile(log));
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.find("Guessed Channel Layout") == std::string::npos) {
            out += line + "\n";
        }
    }
    return out;
}

// ffprobe's end of a file's sound in seconds: the last sound packet's time plus its length.
double SoundEnd(const std::string& avi) {
    const std::string log = avi + ".sound";
    RunProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                "packet=pts_time,duration_time", "-of", "csv=p=0", avi},
               log);
    std::istringstream in(ReadFile(log));
    double end = 0;
    for (std::string line; std::getline(in, line);) {
        double at = 0;
        double length = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &at, &length) == 2) {
            end = std::max(end, at + length);
        }
    }
    return end;
}

// A recording whose still stretches hold their pictures (empty chunks between them), cut before
// its index: the finished file keeps each picture at its time and all its sound, so it is as long
// as it was recorded and is named so; renumbered pictures would play the stretches 25 times too
// fast and leave the sound past the pictures' end.
TEST(RecordRecovery, ACutFileKeepsTheTimeOfItsHeldStretches) {
    const std::string clip = MakeClip(HeldStretchClip(ClipOptions::Audio::kPcmu));
    ASSERT_FALSE(clip.empty());
    const std::string root = MakeTempDir("recovery-held");
    const std::string day = root + "/ZTX/Gate+3/OV_Record/2024-01-31";
    ASSERT_TRUE(CreateDirectoryTree(root, day));
    const std::string cut = day + "/Gate+3_20240131-100000_2.avi";
    ASSERT_TRUE(CopyCutBeforeIndex(clip, cut));

    const std::vector<std::string> done = FinishCutRecordings({root}, {}, StartUpAfterNow());
    // 250 slots at 25 a second, counted as the writer counts a closed file: plus one.
    ASSERT_EQ(std::vector<std::string>{day + "/Gate+3_20240131-100000_2_11.avi"}, done);
    std::istringstream probe(Probe(done[0]));
    std::string counts;
    std::string duration;
    std::getline(probe, counts);
    std::getline(probe, duration);
    EXPECT_EQ("106,106", counts);  // every picture read and decoded
    EXPECT_NEAR(10.0, std::atof(duration.c_str()), 0.05) << duration;
    EXPECT_NEAR(10.0, SoundEnd(done[0]), 0.13);  // all of it, within a packet
    EXPECT_EQ("", PlayWarnings(done[0]));

    // Our player: its length, and a time in the held stretch shows the picture held then.
    FrameProbe shown;
    shown.yuv = true;
    CRecordPlayer player;
    ASSERT_EQ(0, player.PlayFile(done[0], true));
    EXPECT_EQ(10, player.GetDuration());
    ASSERT_EQ(0, player.Pause());
    ASSERT_EQ(0, player.SeekTime(5));
    EXPECT_TRUE(WaitFor([&] { return player.GetCurrTime() == 5; })) << player.GetCurrTime();
    player.Stop();
    fs::remove_all(root);
}

// The same cut recording on a disk full to the last byte, where no copy fits: it is mended where
// it lies (whole chunks, header sizes), indexed once there is room and only then named by what it
// holds.
TEST(RecordRecovery, ACutFileOnAFullDiskIsMendedWhereItLies) {
    const std::string clip = MakeClip(HeldStretchClip(ClipOptions::Audio::kPcmu));
    ASSERT_FALSE(clip.empty());
    const std::string root = MakeTempDir("recovery-full");
    SmallDisk disk(root + "/disk", 4);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
    const std::string day = disk.Path() + "/ZTX/Gate+3/OV_Record/2024-01-31";
    ASSERT_TRUE(CreateDirectoryTree(disk.Path(), day));
    const std::string cut = day + "/Gate+3_20240131-100000_2.avi";
    ASSERT_TRUE(CopyCutBeforeIndex(clip, cut));
    const std::string filler = disk.Path() + "/filler";
    FillToTheLastByte(filler);

    EXPECT_TRUE(FinishCutRecordings({disk.Path()}, {}, StartUpAfterNow()).empty());
    EXPECT_EQ(1, FFMpegPendingAviIndexes()) << "no room for the index yet";
    // Not whole yet: it keeps its unfinished name, and the clean-up leaves it.
    EXPECT_EQ(AviWholeness::kNotWhole, FFMpegAviWholeness(cut.c_str()));
    const std::vector<std::string> pending = PendingRecordPaths();
    EXPECT_NE(std::find(pending.begin(), pending.end(), cut), pending.end());
    EXPECT_EQ(1, RetryPendingRecordRenames());
    EXPECT_TRUE(fs::exists(cut));

    // (The probes write their reports beside the file.)
    fs::remove(filler);
    FFMpegRetryPendingAviIndexes();
    EXPECT_EQ(0, FFMpegPendingAviIndexes());
    EXPECT_EQ(0, RetryPendingRecordRenames());
    const std::vector<std::string> done{day + "/Gate+3_20240131-100000_2_11.avi"};
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_EQ(AviWholeness::kWhole, FFMpegAviWholeness(done[0].c_str()));
    std::istringstream probe(Probe(done[0]));
    std::string counts;
    std::string duration;
    std::getline(probe, counts);
    std::getline(probe, duration);
    EXPECT_EQ("106,106", counts);
    EXPECT_NEAR(10.0, std::atof(duration.c_str()), 0.05) << duration;
    EXPECT_EQ("", PlayWarnings(done[0]));
    CRecordPlayer player;
    ASSERT_EQ(0, player.PlayFile(done[0], true));
    EXPECT_EQ(10, player.GetDuration());
    player.Stop();
}

// Recordings of each kind of source, and the same recordings cut by a crash and finished at the
// next start, play through without a time stamp going backwards or standing still.
TEST(RecordWarnings, RecordingsAndFinishedCutsPlayWithoutTimestampWarnings) {
    {
        // Frames that reach the writer in a burst (a reader catching up) keep the source's pace.
        SCOPED_TRACE("burst");
        const std::string clip = MakeClip(ClipOptions{});
        ASSERT_FALSE(clip.empty());
        FFMpegContext ctx;
        ASSERT_TRUE(OpenWriterSource(ctx, clip));
        const std::string burst = MakeTempDir("record-burst") + "/burst.avi";
        ASSERT_EQ(0, FFMpegStartSaveAvi(&ctx, burst.c_str()));
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(ctx.pFormatCtx, pkt) >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(4));  // ten times the source's pace
            std::lock_guard lock(ctx.recordMutex);
            FFMpegWriteRecordPacket(&ctx, pkt);
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        ASSERT_EQ(0, FFMpegStopSaveAvi(&ctx));
        avformat_close_input(&ctx.pFormatCtx);
        EXPECT_EQ("", PlayWarnings(burst));
    }
    RtspServer server;
    ASSERT_TRUE(server.Start());
    const std::string dir = MakeTempDir("record-warnings");
    for (const char* mount : {"/h264aac", "/h264pcmu", "/h265aac"}) {
        SCOPED_TRACE(mount);
        FrameProbe probe;
        CUrlVideoSession session;
        ASSERT_EQ(0, session.VideoInit(&probe, server.Url(mount, true).c_str(), 0));
        const std::string name = dir + "/" + std::string(mount + 1);
        ASSERT_EQ(0, session.StartSaveAvi((name + ".avi").c_str()));
        // What a crash would leave: the file as a flush left it, once it holds pictures (the
        // writer may keep a connection's first seconds until their time is known).
        ASSERT_TRUE(WaitFor([&] { return AviVideoFrames(name + ".avi") >= 50; }))
            << AviVideoFrames(name + ".avi");
        fs::copy_file(name + ".avi", name + "_cut.avi");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        ASSERT_EQ(0, session.StopSaveAvi());
        session.VideoFree();
        int seconds = 0;
        ASSERT_EQ(
            0, FFMpegFinishCutAvi((name + "_cut.avi").c_str(), (name + "_finished.avi").c_str(), &seconds));
        EXPECT_EQ("", PlayWarnings(name + ".avi"));
        EXPECT_EQ("", PlayWarnings(name + "_finished.avi"));
    }
}
}  // namespace
