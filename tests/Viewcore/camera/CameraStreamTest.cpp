#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>
#include <vector>

#include "JpegTestUtil.h"
#include "QuadrantCheck.h"
#include "Viewcore.h"
#include "fixtures/AviFrames.h"
#include "fixtures/MediaClips.h"
#include "fixtures/OpenDeadline.h"
#include "fixtures/RtspProxy.h"
#include "fixtures/RtspServer.h"
#include "fixtures/SmallDisk.h"
#include "fixtures/TestPattern.h"
#include "fixtures/Wait.h"
#include "os/Clock.h"

namespace {

namespace fs = std::filesystem;
using namespace ztx::fixtures;
using namespace std::chrono_literals;

struct Recording {
    std::string name;
    int type = 0;
    int duration = -1;  // -1: not finished
    int frames = 0;
};

int CountVideoPackets(const std::string& path) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
        return -1;
    }
    int frames = 0;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        const int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(fmt, pkt) >= 0) {
            frames += pkt->stream_index == video;
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&fmt);
    return frames;
}

// Recordings of the day folder, in name order.
std::vector<Recording> Recordings(const fs::path& dayFolder, const std::string& prefix) {
    std::vector<Recording> out;
    if (!fs::is_directory(dayFolder)) {
        return out;
    }
    const std::regex re(prefix + R"(_\d{8}-\d{6}_(\d)(?:_(\d+)(?:\(\d+\))?)?\.avi)");
    for (const auto& e : fs::directory_iterator(dayFolder)) {
        std::smatch m;
        const std::string name = e.path().filename().string();
        if (std::regex_match(name, m, re)) {
            Recording r{name, std::stoi(m[1]), m[2].matched ? std::stoi(m[2]) : -1, 0};
            r.frames = CountVideoPackets(e.path().string());
            out.push_back(r);
        }
    }
    std::sort(out.begin(), out.end(), [](const Recording& a, const Recording& b) { return a.name < b.name; });
    return out;
}

// Files in the day folder (finished or not).
size_t FileCount(const fs::path& dayFolder) {
    std::error_code ec;
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dayFolder, ec), fs::directory_iterator()));
}

// Counts the pictures handed out; a pending snapshot is written before the picture that takes it
// is handed out.
int CountPictures(void*, void* user, unsigned char*, int, int) {
    ++*static_cast<std::atomic<int>*>(user);
    return 0;
}

std::string Today() {
    const std::tm t = OsLocalTime();
    char buf[48];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

class CameraStream : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RtspServer::Options o;
        o.keyInterval = 25;  // one key frame a second
        server = new RtspServer(o);
        ASSERT_TRUE(server->Start());
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
        CIpCameraManager::DeleteInstance();
    }
    void SetUp() override {
        root = MakeTempDir("camera_rec");
        manager = CIpCameraManager::GetInstance();
        ASSERT_NE(manager, nullptr);
    }
    CIpCamera* Open(int id, const std::string& name, bool yuv = true, const std::string& mount = "/h264") {
        CIpCamera* cam = manager->AddIpCamera(id, name, "127.0.0.1", false);
        EXPECT_NE(cam, nullptr);
        cam->SetSaveDir(root);
        EXPECT_EQ(cam->OpenMainStreamVideo(server->Url(mount, true), yuv), 0);
        return cam;
    }
    fs::path DayFolder(const std::string& folder) const {
        return fs::path(root) / "ZTX" / folder / "OV_Record" / Today();
    }
    void TearDown() override { manager->DelAllCamera(); }

    LongOpenDeadline longOpen;
    static RtspServer* server;
    std::string root;
    CIpCameraManager* manager = nullptr;
};
RtspServer* CameraStream::server = nullptr;

TEST_F(CameraStream, ManualRecordingSplitsIntoJoinedFilesWithDurations) {
    CIpCamera* cam = Open(3, "Gate");
    // The pictures the source sent while the recording ran, counted as they are decoded.
    static std::atomic<int> pictures;  // outlives a failed assertion until TearDown closes the camera
    pictures = 0;
    cam->SetVideoBufCallBack(CountPictures, &pictures);
    ASSERT_EQ(cam->SetDecodeEnable(true, true), 0);
    ASSERT_TRUE(WaitFor([&] { return pictures > 0; }));
    cam->m_nMaxFileSec = 2;
    const int before = pictures;
    ASSERT_EQ(cam->StartSaveAvi(kRecordManual), 0);
    // Three splits: four files, the last one still being written.
    ASSERT_TRUE(WaitFor([&] { return FileCount(DayFolder("Gate+3")) >= 4; }));
    cam->StopSaveAvi(kRecordManual);
    const int sent = pictures - before;
    cam->SetVideoBufCallBack(nullptr, nullptr);
    const auto files = Recordings(DayFolder("Gate+3"), R"(Gate\+3)");
    ASSERT_GE(files.size(), 4u);
    int frames = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.type, 1);
        EXPECT_GE(f.duration, 1);
        EXPECT_GT(f.frames, 0);
        frames += f.frames;
    }
    // The first file begins at the first key frame (up to 25 frames after the start); after that
    // the files join at key frames without losing one (a key interval lost at each of three joins
    // would be 75 frames). The decoder may run a little behind the recording at start and stop.
    EXPECT_GT(frames, sent - 25 - 20) << frames << " of " << sent;
}

TEST_F(CameraStream, ScheduleThenMotionThenScheduleAgain) {
    CIpCamera* cam = Open(4, "Yard");
    _record_time_t all{};
    for (int& d : all.week) {
        d = 1;
    }
    all.end_hour = 24;
    cam->ResetAutoSaveTime();
    cam->AddAutoSaveTime(all);
    cam->SetMotionSaveType(1, 0, 2);
    cam->ForceDecode(true, true);
    // The schedule recording starts about 4 s after the stream was opened.
    ASSERT_TRUE(WaitFor([&] { return (cam->m_nRecordFlags & kRecordSchedule) != 0; }));
    ASSERT_TRUE(WaitFor([&] { return AviVideoFrames(cam->GetAviRecordPath()) > 0; }));

    // Motion from pictures of a moving square (fed as the decoder would).
    cam->NotifyMotionSave(1);
    const int w = 320, h = 240;
    for (int i = 0; i < 60 && cam->m_nMotionCount == 0; ++i) {
        std::vector<unsigned char> pic(w * h * 3 / 2, 128);
        std::memset(pic.data(), 40, w * h);
        const int x0 = ((i / 4) % 2) * 160;
        for (int y = 40; y < 120; ++y) {
            std::memset(pic.data() + y * w + x0, 220, 80);
        }
        cam->DoVideoBuffer(nullptr, pic.data(), w, h);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GT(cam->m_nMotionCount, 0);
    // The motion file (2 s) starts, ends, and the schedule file resumes.
    ASSERT_TRUE(WaitFor([&] { return (cam->GetSaveAviType() & kRecordMotion) != 0; }));
    ASSERT_TRUE(WaitFor([&] { return cam->GetSaveAviType() == kRecordSchedule; }));
    ASSERT_TRUE(WaitFor([&] { return AviVideoFrames(cam->GetAviRecordPath()) > 0; }));
    cam->StopSaveAvi(kRecordAll);
    const auto files = Recordings(DayFolder("Yard+4"), R"(Yard\+4)");
    std::vector<int> types;
    for (const auto& f : files) {
        types.push_back(f.type);
        EXPECT_GE(f.duration, 1) << f.name;
        EXPECT_GT(f.frames, 0) << f.name;
    }
    EXPECT_EQ(types, (std::vector<int>{4, 2, 4}));
    EXPECT_EQ(cam->m_nRecordFlags, 0);
}

// A camera that sends every picture in two slices: motion detection gets its pictures.
TEST_F(CameraStream, MotionIsFoundInPicturesSentInSeveralSlices) {
    CIpCamera* cam = Open(5, "Sliced", true, "/motionslices");
    cam->ForceDecode(true, true);
    cam->SetDecodeEnable(true, true);
    cam->NotifyMotionSave(1);
    EXPECT_TRUE(WaitFor([&] { return cam->m_nMotionCount > 0; }));
}

// A disk that fills to the last byte ends the file being written at once, whatever kind of
// recording it is; the wish stands, and once there is room again a new file grows and the camera
// no longer reports the failure.
TEST_F(CameraStream, AFullDiskEndsTheFileAndEachKindOfRecordingGoesOnOnceThereIsRoom) {
    SmallDisk disk(root + "/disk", 8);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
    int id = 20;
    for (const int kind : {kRecordManual, kRecordSchedule, kRecordMotion}) {
        SCOPED_TRACE(kind);
        CIpCamera* cam = Open(++id, "Dock");
        cam->SetSaveDir(disk.Path());
        cam->SetMotionSaveType(1, 0, 600);  // a motion recording long enough for the whole case
        ASSERT_EQ(0, cam->StartSaveAvi(kind));
        // Once it holds a picture the file is named by it.
        std::string first;
        ASSERT_TRUE(WaitFor([&] {
            first = cam->GetAviRecordPath();
            return AviVideoFrames(first) > 0;
        }));
        const std::string filler = disk.Path() + "/other.bin";
        FillToTheLastByte(filler);
        std::string failedOn;
        ASSERT_TRUE(WaitFor([&] { return cam->GetRecordWriteError(&failedOn) != 0; }));
        EXPECT_EQ(disk.Path(), failedOn);
        EXPECT_TRUE(WaitFor([&] { return cam->GetAviRecordPath() != first; })) << "the file ended";
        EXPECT_EQ(kind, cam->GetSaveAviType() & kind) << "still wanted";

        fs::remove(filler);
        // Its index may have waited for the room: it is named by what it holds once it is whole.
        EXPECT_TRUE(WaitFor([&] { return !fs::exists(first); })) << "named by what it holds, once mended";
        ASSERT_TRUE(WaitFor([&] {
            const std::string next = cam->GetAviRecordPath();
            return !next.empty() && next != first && AviVideoFrames(next) > 25;
        })) << "a new file grows";
        EXPECT_TRUE(WaitFor([&] { return cam->GetRecordWriteError(nullptr) == 0; }));
        cam->StopSaveAvi(kRecordAll);
        const std::string folder = "Dock+" + std::to_string(id);
        const fs::path day = fs::path(disk.Path()) / "ZTX" / folder / "OV_Record" / Today();
        const auto files = Recordings(day, "Dock\\+" + std::to_string(id));
        ASSERT_EQ(2u, files.size());
        for (const auto& f : files) {
            EXPECT_EQ(kind, f.type) << f.name;
            EXPECT_GE(f.duration, 1) << f.name;
            EXPECT_GT(f.frames, 0) << f.name;
        }
        manager->DelAllCamera();
        fs::remove_all(fs::path(disk.Path()) / "ZTX");
    }
}

// A folder that refuses the finished name when a file closes (read-only for a moment; a full
// ext4 folder needing a new block does the same): the file keeps its unfinished name while the
// failure is shown, and gets its finished name as soon as the folder takes it.
TEST_F(CameraStream, AFinishedNameTheFolderRefusesIsGivenOnceItTakesIt) {
    CIpCamera* cam = Open(5, "Door");
    ASSERT_EQ(cam->StartSaveAvi(kRecordManual), 0);
    const fs::path day = DayFolder("Door+5");
    ASSERT_TRUE(WaitFor([&] {
        const std::string path = cam->GetAviRecordPath();
        return !path.empty() && AviVideoFrames(path) >= 2;
    }));
    ReadOnlyFolder readOnly(day.string());
    if (!readOnly.ReadOnly()) {
        cam->StopSaveAvi(kRecordManual);
        GTEST_SKIP() << readOnly.Error();
    }
    cam->StopSaveAvi(kRecordManual);
    auto files = Recordings(day, R"(Door\+5)");
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(-1, files[0].duration) << "not finished while the folder refuses it";
    const auto failures = manager->GetRecordWriteFailures();
    ASSERT_EQ(1u, failures.size());
    EXPECT_EQ(5, failures[0].cameraId);
    EXPECT_EQ(-EROFS, failures[0].error);
    EXPECT_EQ(root, failures[0].root);
    EXPECT_FALSE(failures[0].path.empty()) << "a file that waits to end, not a camera kept from the disk";

    readOnly.Release();
    ASSERT_TRUE(WaitFor([&] { return manager->GetRecordWriteFailures().empty(); }));
    files = Recordings(day, R"(Door\+5)");
    ASSERT_EQ(1u, files.size());
    EXPECT_GE(files[0].duration, 1);
    EXPECT_GE(files[0].frames, 2);
}

TEST_F(CameraStream, SuspendedStartWaitsForResume) {
    CIpCamera* cam = Open(5, "Door");
    cam->ResetSaveAvi(1);
    EXPECT_EQ(cam->StartSaveAvi(kRecordManual), -1);
    std::this_thread::sleep_for(300ms);  // nothing to wait for: no file may appear
    EXPECT_TRUE(Recordings(DayFolder("Door+5"), R"(Door\+5)").empty());
    cam->ResetSaveAvi(0);
    ASSERT_TRUE(WaitFor([&] { return !cam->GetAviRecordPath().empty(); }));
    EXPECT_EQ(cam->GetSaveAviType(), kRecordManual);
    ASSERT_TRUE(WaitFor([&] { return AviVideoFrames(cam->GetAviRecordPath()) > 0; }));
    cam->StopSaveAvi(kRecordManual);
    const auto files = Recordings(DayFolder("Door+5"), R"(Door\+5)");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].type, 1);
}

TEST_F(CameraStream, SuspendClosesFilesUnderTheirFinishedNames) {
    CIpCamera* manual = Open(7, "Hall");
    CIpCamera* schedule = Open(8, "Lane");
    _record_time_t all{};
    for (int& d : all.week) {
        d = 1;
    }
    all.end_hour = 24;
    schedule->ResetAutoSaveTime();
    schedule->AddAutoSaveTime(all);
    ASSERT_EQ(manual->StartSaveAvi(kRecordManual), 0);
    ASSERT_TRUE(WaitFor([&] { return !schedule->GetAviRecordPath().empty(); }));
    const auto unfinished = [&](const char* folder, const char* prefix) {
        int open = 0;
        for (const auto& f : Recordings(DayFolder(folder), prefix)) {
            open += f.duration < 0;
        }
        return open;
    };
    // A file closed before its first picture leaves nothing: each open file waits for one (it is
    // on disk once the writer's once-a-second flush came).
    const auto openFilesHavePictures = [&] {
        int open = 0;
        for (const auto& [folder, prefix] :
             {std::pair{"Hall+7", R"(Hall\+7)"}, std::pair{"Lane+8", R"(Lane\+8)"}}) {
            for (const auto& f : Recordings(DayFolder(folder), prefix)) {
                open += f.duration < 0 && f.frames > 0;
            }
        }
        return open == 2;
    };
    ASSERT_TRUE(WaitFor(openFilesHavePictures, 10000));

    manual->ResetSaveAvi(1);
    schedule->ResetSaveAvi(1);
    EXPECT_TRUE(manual->GetAviRecordPath().empty());
    EXPECT_TRUE(schedule->GetAviRecordPath().empty());
    EXPECT_EQ(0, unfinished("Hall+7", R"(Hall\+7)"));
    EXPECT_EQ(0, unfinished("Lane+8", R"(Lane\+8)"));

    // Resuming starts new files for the recordings that were running.
    manual->ResetSaveAvi(0);
    schedule->ResetSaveAvi(0);
    ASSERT_TRUE(WaitFor([&] { return !manual->GetAviRecordPath().empty(); }));
    ASSERT_TRUE(WaitFor([&] { return !schedule->GetAviRecordPath().empty(); }));
    EXPECT_EQ(kRecordManual, manual->GetSaveAviType());
    ASSERT_TRUE(WaitFor(openFilesHavePictures, 10000));
    manual->StopSaveAvi(kRecordAll);
    schedule->StopSaveAvi(kRecordAll);
    for (const auto& [folder, prefix] :
         {std::pair{"Hall+7", R"(Hall\+7)"}, std::pair{"Lane+8", R"(Lane\+8)"}}) {
        SCOPED_TRACE(folder);
        const auto files = Recordings(DayFolder(folder), prefix);
        EXPECT_EQ(2u, files.size());
        for (const auto& f : files) {
            EXPECT_GE(f.duration, 1) << f.name;
        }
    }
}

std::atomic<int> g_reconnectFrames{0};
int CountFrames(void*, void*, unsigned char*, int, int) {
    ++g_reconnectFrames;
    return 0;
}

// Reconnecting is closing and opening the stream again; every cycle gets its pictures back and
// gives back what it held (the sanitizer build checks for leaks at exit; bench_reconnect shows
// the resident memory staying flat).
TEST_F(CameraStream, ReconnectCyclesEachGetPicturesAgain) {
    CIpCamera* cam = Open(9, "Loop", true, "/h264");
    for (int cycle = 0; cycle < 20; ++cycle) {
        SCOPED_TRACE(cycle);
        cam->SetVideoBufCallBack(&CountFrames, nullptr);
        ASSERT_EQ(0, cam->SetDecodeEnable(true, true));
        const int before = g_reconnectFrames;
        ASSERT_TRUE(WaitFor([&] { return g_reconnectFrames >= before + 5; }));
        if (cycle % 5 == 0) {
            ASSERT_EQ(0, cam->StartSaveAvi(kRecordManual));
        }
        ASSERT_EQ(0, cam->CloseMainStreamVideo());
        ASSERT_EQ(0, cam->OpenMainStreamVideo(server->Url("/h264", true), true));
    }
    cam->StopSaveAvi(kRecordAll);
}

_record_time_t AllDay() {
    _record_time_t all{};
    for (int& d : all.week) {
        d = 1;
    }
    all.end_hour = 24;
    return all;
}

// A schedule recording started while the source is between key frames, and then the source goes
// away: no file was made for it without a picture, and the reconnect leaves none.
TEST_F(CameraStream, ReconnectLeavesNoFileWithoutPictures) {
    RtspServer::Options o;
    o.keyInterval = 250;  // ten seconds: the schedule file (about 4 s after the open) waits for one
    RtspServer source(o);
    ASSERT_TRUE(source.Start());
    CIpCamera* cam = manager->AddIpCamera(12, "Dark", "127.0.0.1", false);
    ASSERT_NE(cam, nullptr);
    cam->SetSaveDir(root);
    cam->ResetAutoSaveTime();
    cam->AddAutoSaveTime(AllDay());
    ASSERT_EQ(0, cam->OpenMainStreamVideo(source.Url("/h264", true), true));
    // Its file is made at its first picture: while it waits there is none.
    ASSERT_TRUE(WaitFor([&] { return (cam->GetSaveAviType() & kRecordSchedule) != 0; }, 15000));
    EXPECT_TRUE(cam->GetAviRecordPath().empty());
    source.Stop();
    ASSERT_TRUE(WaitFor([&] { return cam->IsMainVideoFinish(); }, 15000));
    // What the connection thread does with a stream that ended: open it again (in vain here).
    EXPECT_EQ(-1, cam->OpenMainStreamVideo(source.Url("/h264", true), true));
    EXPECT_TRUE(cam->GetAviRecordPath().empty());
    for (const auto& f : Recordings(DayFolder("Dark+12"), R"(Dark\+12)")) {
        ADD_FAILURE() << f.name << " left with " << f.frames << " frames";
    }
}

// The video stalls while the sound goes on: the stream ends, and its recording is finished under
// its full name at once, not at the next reopen.
TEST_F(CameraStream, StalledStreamFinishesItsFileUnderItsFullName) {
    RtspProxy proxy(server->Port(),
                    {{.mode = RtspProxy::Mode::kDropVideo, .afterMs = 3000, .forMs = 10 * kDeadlineMs}});
    CIpCamera* cam = manager->AddIpCamera(14, "Still", "127.0.0.1", false);
    ASSERT_NE(cam, nullptr);
    cam->SetSaveDir(root);
    ASSERT_EQ(0, cam->OpenMainStreamVideo(proxy.Url("/h264aac"), true));
    ASSERT_EQ(0, cam->StartSaveAvi(kRecordManual));
    CIpCameraManager::SetOpenTimeoutMs(1500);  // how long a stream may go without a picture
    EXPECT_TRUE(WaitFor([&] { return cam->IsMainVideoFinish(); }));
    EXPECT_TRUE(WaitFor([&] { return cam->GetAviRecordPath().empty(); })) << "the file stays open";
    CIpCameraManager::SetOpenTimeoutMs(kDeadlineMs);
    const auto files = Recordings(DayFolder("Still+14"), R"(Still\+14)");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_GE(files[0].duration, 1) << files[0].name;
    EXPECT_GT(files[0].frames, 0);
    EXPECT_EQ(1, proxy.Connections());
}

// Two manual recordings started and stopped within one second, as long as each other: both files
// stay.
TEST_F(CameraStream, TwoRecordingsInOneSecondKeepTheirOwnFiles) {
    RtspServer::Options o;
    o.keyInterval = 1;  // each file begins at once
    RtspServer source(o);
    ASSERT_TRUE(source.Start());
    OsManualClock clock(2024, 1, 31, 12, 0, 0);  // the names' second stands still
    OsSetClock(&clock);
    struct Restore {
        ~Restore() { OsSetClock(nullptr); }
    } restore;
    CIpCamera* cam = manager->AddIpCamera(13, "Twin", "127.0.0.1", false);
    ASSERT_NE(cam, nullptr);
    cam->SetSaveDir(root);
    ASSERT_EQ(0, cam->OpenMainStreamVideo(source.Url("/h264", true), true));
    // Some frames, under a second of them. On a starved machine a recording may get no frame
    // and leave no file, or a burst of late frames may make it longer; it is tried again until
    // two files of the same length (the same name but for the copy number) stand.
    auto sameLength = [&] {
        std::map<int, std::vector<std::string>> byLength;
        if (fs::exists(DayFolder("Twin+13"))) {
            for (const auto& f : Recordings(DayFolder("Twin+13"), R"(Twin\+13)")) {
                EXPECT_EQ(kRecordManual, f.type) << f.name;
                EXPECT_GT(f.frames, 0) << f.name;
                byLength[f.duration].push_back(f.name);
            }
        }
        for (const auto& [length, names] : byLength) {
            if (names.size() >= 2u) {
                return names;
            }
        }
        return std::vector<std::string>();
    };
    for (int attempt = 0; attempt < 20 && sameLength().empty(); ++attempt) {
        ASSERT_EQ(0, cam->StartSaveAvi(kRecordManual));
        std::this_thread::sleep_for(600ms);
        cam->StopSaveAvi(kRecordManual);
    }
    const std::vector<std::string> twins = sameLength();
    ASSERT_EQ(2u, twins.size());
    EXPECT_NE(twins[0], twins[1]);
}

TEST_F(CameraStream, MissingRootIsNotCreated) {
    CIpCamera* cam = Open(6, "Lost");
    const std::string missing = root + "/unplugged";
    cam->SetSaveDir(missing);
    EXPECT_EQ(cam->StartSaveAvi(kRecordManual), -1);
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(CameraStream, SnapshotsRepeatAndStandUpright) {
    for (bool yuv : {true, false}) {
        SCOPED_TRACE(yuv ? "yuv" : "bgr");
        const int id = yuv ? 7 : 8;
        CIpCamera* cam = Open(id, "Snap", yuv, "/mjpeg");
        static std::atomic<int> frames;  // outlives a failed assertion until TearDown closes the camera
        frames = 0;
        cam->SetVideoBufCallBack(CountPictures, &frames);
        ASSERT_EQ(cam->SetDecodeEnable(true, true), 0);
        ASSERT_TRUE(WaitFor([&] { return frames > 0; }));
        const fs::path folder = fs::path(root) / "ZTX" / ("Snap+" + std::to_string(id));
        const auto filesIn = [](const fs::path& dir) {
            std::vector<std::string> names;
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(dir, ec)) {
                names.push_back(e.path().string());
            }
            return names;
        };
        const fs::path motion = folder / "IMAGE" / Today();
        cam->SaveImage(2, 3);
        ASSERT_TRUE(WaitFor([&] { return !filesIn(motion).empty(); }));
        cam->SaveImage(2, 1);  // inside the run: taken, and does not shorten the run
        EXPECT_TRUE(WaitFor([&] { return filesIn(motion).size() >= 3; })) << filesIn(motion).size();
        cam->SaveImage(1, 1);
        ASSERT_TRUE(WaitFor([&] { return !filesIn(folder / "IMAGE-MANUAL").empty(); }));
        // A second manual picture would have been written with one of the next pictures.
        const int seen = frames;
        ASSERT_TRUE(WaitFor([&] { return frames >= seen + 5; }));
        const std::vector<std::string> manual = filesIn(folder / "IMAGE-MANUAL");
        ASSERT_EQ(manual.size(), 1u);
        EXPECT_TRUE(std::regex_match(fs::path(manual[0]).filename().string(),
                                     std::regex(R"(Snap_\d{8}-\d{6}_1_\d+\.jpg)")));
        int w = 0, h = 0;
        const auto rgb = DecodeJpeg(manual[0], &w, &h);
        ASSERT_EQ(w, cam->GetWidth());
        ExpectColourQuadrants(rgb, w, h);
        cam->SetVideoBufCallBack(nullptr, nullptr);
    }
}

// A request made while the last one still waits for its picture shares that picture: the run keeps
// its length, and each of its pictures is a file of its own.
TEST_F(CameraStream, SnapshotRequestsBeforeAPictureKeepTheRun) {
    CIpCamera* cam = Open(9, "Burst", true, "/mjpeg");
    static std::atomic<int> frames;
    frames = 0;
    cam->SetVideoBufCallBack(CountPictures, &frames);
    cam->SaveImage(2, 3);
    cam->SaveImage(2, 1);
    ASSERT_EQ(cam->SetDecodeEnable(true, true), 0);
    const fs::path motion = fs::path(root) / "ZTX" / "Burst+9" / "IMAGE" / Today();
    const auto count = [&] {
        std::error_code ec;
        return std::distance(fs::directory_iterator(motion, ec), fs::directory_iterator());
    };
    EXPECT_TRUE(WaitFor([&] { return count() >= 3; })) << count();
    cam->SetVideoBufCallBack(nullptr, nullptr);
}

TEST_F(CameraStream, SubStreamOnlyForADistinctUrl) {
    CIpCamera* cam = Open(9, "Sub");
    std::string upper = server->Url("/h264", true);
    for (auto& c : upper) {
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    for (const std::string& url : {upper, std::string("abc")}) {
        EXPECT_EQ(cam->OpenSubStreamVideo(url, true), 0);
        EXPECT_FALSE(cam->HasSubStream()) << url;
        EXPECT_TRUE(cam->IsSubVideoOpenSuc());
    }
    EXPECT_EQ(cam->OpenSubStreamVideo(server->Url("/h264pcmu", true), true), 0);
    EXPECT_TRUE(cam->HasSubStream());
    EXPECT_EQ(cam->ForceDecode(true, false), 0);
    EXPECT_EQ(cam->GetForceDecode(), 2);
    EXPECT_EQ(cam->CloseSubStreamVideo(), 0);
    EXPECT_FALSE(cam->HasSubStream());
}

}  // namespace
