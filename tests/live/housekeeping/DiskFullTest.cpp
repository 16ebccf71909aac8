// A disk that other data fills to the last byte while cameras record into it: the files being
// written end at once, readable and named by what they hold, the page says that recording stopped,
// where and why, and recording goes on in new files as soon as there is room.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QTest>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Viewcore.h"
#include "core/controls/IconButton.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/services/Globals.h"
#include "fixtures/ProbedFrames.h"
#include "fixtures/RtspServer.h"
#include "fixtures/SmallDisk.h"
#include "live/LiveGlobals.h"
#include "live/LivePageSetup.h"
#include "shell/BrenvikView.h"
#include "shell/MainFrame.h"
#include "shell/SubToolBarDlg.h"
#include "tests/fixtures/MainWindow.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/live/housekeeping/MainWindowSession.h"
#include "tests/live/housekeeping/RecordingFolder.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"
#include "users/log/LogWriter.h"

using namespace hktest;
using ztx::fixtures::kDeadlineMs;

namespace {

std::tm Yesterday() {
    const std::time_t t = std::time(nullptr) - 86400;
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The finished name a file got when it ended: the open name with its length added.
std::string FinishedName(const std::string& openPath) {
    const std::string stem = openPath.substr(0, openPath.size() - 4) + "_";
    for (const fs::path& p : Recordings(fs::path(openPath).parent_path().string())) {
        if (p.string().rfind(stem, 0) == 0 && HasDurationName(p)) {
            return p.string();
        }
    }
    return {};
}

}  // namespace

// Two cameras record into a small real disk, which other data fills to the last byte between two
// checks. The files being written end at once, readable, with their index once there is room,
// and named by what they hold; the dialog bar of the real main window says recording stopped,
// where and why, with an event-log row. The next check deletes old recordings, which gives back
// room: each camera writes a new growing file, and the text goes with a row that says so.
TEST(DiskFull, ADiskFilledToTheLastByteEndsTheOpenFilesSaysWhyAndRecordingGoesOnOnceThereIsRoom) {
    EnsureApp("live_housekeeping_page_test");
    TempProgramDir home;
    ztx::fixtures::SmallDisk disk(home.Path() + "/disk", 64);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
    MainWindowSession session;
    ztx::fixtures::RtspServer::Options options;
    options.busy = true;  // 4 Mbit/s: the buffer of a file reaches the disk many times a second
    options.width = 320;
    options.height = 240;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    std::vector<int> ids;
    for (const char* name : {"Gate", "Yard"}) {
        ids.push_back(AddRecordingCamera(server.Url("/busy"), name));
    }
    // Yesterday's recordings, which the check may delete to give recording its room back.
    const std::tm yesterday = Yesterday();
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%d", &yesterday);
    const std::string gate = "Gate+" + std::to_string(ids[0]);
    std::vector<std::string> old;
    for (int hour = 1; hour <= 3; ++hour) {
        old.push_back(disk.Path() + "/ZTX/" + gate + "/OV_Record/" + DayFolderName(yesterday) + "/" + gate +
                      "_" + stamp + "-0" + std::to_string(hour) + "0000_4_600.avi");
    }
    const auto writeOld = [&] {
        for (const std::string& path : old) {
            if (!fs::exists(path)) {
                WriteFile(path, 12 << 20, std::time(nullptr) - 86400);
            }
        }
    };
    writeOld();
    ASSERT_EQ(DbSetParamString(kParamRecordDir, disk.Path().c_str()), 0);
    ASSERT_EQ(DbSetParamInt(kParamFree, 4), 0);
    live::SetRecordDrive(QString());

    ASSERT_NO_FATAL_FAILURE(session.ShowMainWindow());
    CSubToolBarDlg* bar = session.DialogBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllWriting(ids); }, kDeadlineMs));
    std::vector<std::string> open;
    for (int id : ids) {
        open.push_back(CIpCameraManager::GetInstance()->GetIpCamera(id)->GetAviRecordPath());
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(open.begin(), open.end(), [](const std::string& p) {
                std::error_code ec;
                return fs::file_size(p, ec) > (1u << 20);
            });
        },
        kDeadlineMs));

    // Filled to the last byte between two checks. Should a check give room back before a write
    // failed, the old recordings it deleted come back and the room is filled again: the room they
    // give is what lets recording go on after the failure.
    const auto anyFailed = [&] {
        return std::any_of(ids.begin(), ids.end(), [](int id) {
            return CIpCameraManager::GetInstance()->GetIpCamera(id)->GetRecordWriteError(nullptr) != 0;
        });
    };
    for (int round = 0; round < 5 && !anyFailed(); ++round) {
        writeOld();
        ztx::fixtures::FillWhatIsFree(disk.Path() + "/other" + std::to_string(round) + ".bin");
        QTest::qWaitFor(anyFailed, 3000);
    }
    ASSERT_TRUE(anyFailed());
    const std::string expected =
        "Recording stopped: writing to " + disk.Path() +
        " failed (disk full). Recording goes on in a new file as soon as there is room.";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return bar->Warning()->isVisible() && bar->WarningText().toStdString() == expected; },
        kDeadlineMs))
        << bar->WarningText().toStdString();
    EXPECT_EQ(bar->Warning()->toolTip().toStdString(), expected);

    // Each open file ended at once, under the name of what it holds, and a new one grows.
    std::vector<std::string> ended(open.size());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (size_t i = 0; i < open.size(); ++i) {
                ended[i] = FinishedName(open[i]);
            }
            return std::none_of(ended.begin(), ended.end(), [](const std::string& p) { return p.empty(); });
        },
        kDeadlineMs));
    std::vector<std::string> next(ids.size());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (size_t i = 0; i < ids.size(); ++i) {
                next[i] = CIpCameraManager::GetInstance()->GetIpCamera(ids[i])->GetAviRecordPath();
                std::error_code ec;
                if (next[i].empty() || next[i] == open[i] || fs::file_size(next[i], ec) < (1u << 20)) {
                    return false;
                }
            }
            return true;
        },
        kDeadlineMs))
        << "a camera has no new growing file";
    // Every camera records again: the text goes, and the log says so once a check finds room.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->WarningText().toStdString() != expected; }, kDeadlineMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return RecordingRows().size() >= 2; }, kDeadlineMs));
    EXPECT_EQ(RecordingRows(), (std::vector<std::pair<int, std::string>>{
                                   {kLogEventRecordingStopped, disk.Path() + ": disk full"},
                                   {kLogEventRecordingResumed, disk.Path()}}));

    for (const std::string& avi : ended) {
        SCOPED_TRACE(avi);
        // Its index comes once there is room, which the check gave back.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return ReadAll(avi).find("idx1") != std::string::npos; }, kDeadlineMs));
        const int frames = ztx::fixtures::ProbedVideoFrames(avi, home.Path() + "/probe.log");
        EXPECT_GT(frames, 25);
        const std::string name = fs::path(avi).stem().string();
        const int seconds = std::atoi(name.substr(name.rfind('_') + 1).c_str());
        EXPECT_NEAR(frames / 25 + 1, seconds, 1) << frames << " frames";
        EXPECT_TRUE(ztx::fixtures::DecodesCleanly(avi, home.Path() + "/decode.log"));
    }
}
