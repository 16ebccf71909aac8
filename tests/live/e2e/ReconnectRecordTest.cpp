// Recording after a reconnect: cameras that record (by schedule on and off the grid, and one by
// hand in a cell) lose their source, briefly and for half a minute; whenever it is back for 10 s
// each of them writes a recording with pictures in that time. Proven on the files: each window
// has a recording of the camera that began in it and that ffprobe reads pictures from.
#include <gtest/gtest.h>

#include <QDate>
#include <QTest>
#include <QToolButton>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "Viewcore.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/schedule/ScheduleModel.h"
#include "fixtures/ProbedFrames.h"
#include "fixtures/RtspServer.h"
#include "fixtures/SilentServer.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LivePageSetup.h"
#include "live/VideoWnd.h"
#include "live/toolbar/LiveToolBar.h"
#include "manager/IpCameraManager.h"
#include "tests/fixtures/LiveSession.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/live/e2e/RecordingLive.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

namespace fs = std::filesystem;

namespace {

struct Window {
    std::time_t from = 0, to = 0;
};

// Seconds of the day of "hhmmss".
int DaySeconds(const std::string& hhmmss) {
    const int v = std::stoi(hhmmss);
    return v / 10000 * 3600 + v / 100 % 100 * 60 + v % 100;
}

int DaySeconds(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

int VideoFrames(const fs::path& avi, const std::string& log) {
    return ztx::fixtures::ProbedVideoFrames(avi.string(), log);
}

// The recordings of the type that began inside the window and hold pictures.
std::vector<std::string> RecordedIn(const fs::path& dayDir, int type, const Window& w,
                                    const std::string& log) {
    static const std::regex name(R"(.+_\d{8}-(\d{6})_(\d)(_\d+)?\.avi)");
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(dayDir, ec)) {
        std::smatch m;
        const std::string file = f.path().filename().string();
        if (!std::regex_match(file, m, name) || std::stoi(m[2]) != type) {
            continue;
        }
        const int start = DaySeconds(m[1].str());
        if (start >= DaySeconds(w.from) - 1 && start <= DaySeconds(w.to) && VideoFrames(f.path(), log) > 0) {
            found.push_back(file);
        }
    }
    return found;
}

// The folder's files with their pictures, for a failure's message.
std::string Listing(const fs::path& dayDir, const std::string& log) {
    std::string out;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(dayDir, ec)) {
        out += f.path().filename().string() + " (" + std::to_string(VideoFrames(f.path(), log)) + ") ";
    }
    return out;
}

TEST(ReconnectRecord, EveryRecordingCameraRecordsWhileItsSourceIsBack) {
    EnsureApp("live_reconnect_test");
    TempProgramDir home;
    ztx::test::BeginRecordingLive();
    ztx::fixtures::RtspServer server(ztx::test::SmallRecordedStream());
    ASSERT_TRUE(server.Start());
    std::string root;
    ASSERT_NO_FATAL_FAILURE(ztx::test::UseRecordFolder(home.Path(), &root));

    // Six cameras record all day by schedule, three shown in cells and three not; a seventh is
    // shown and recorded by hand.
    struct Cam {
        int id;
        std::string name;
        int type;
    };
    std::vector<Cam> cams;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "Sched" + std::to_string(i);
        const int id = ztx::test::AddTestCamera(
            {.name = name, .viewindex = i < 3 ? i + 1 : 0, .url = server.Url("/h264")});
        ASSERT_NO_FATAL_FAILURE(ztx::test::RecordAllDay(id));
        cams.push_back({id, name, 4});
    }
    const int manual = ztx::test::AddTestCamera({.name = "Hand", .viewindex = 4, .url = server.Url("/h264")});
    cams.push_back({manual, "Hand", 1});

    std::unique_ptr<CLiveDlg> page;
    // Passes about every 2 s: half a minute away brings a camera deep into its retry schedule.
    ztx::test::ShowLivePage(page, 20);
    auto recordPath = [](int id) {
        CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(id);
        return cam != nullptr ? cam->GetAviRecordPath() : std::string();
    };
    CLiveCellDlg* handCell = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            handCell = page->CellFromCamera(manual);
            return handCell != nullptr && handCell->VideoWnd()->FramesShown() > 0;
        },
        60000));
    QToolButton* record = handCell->ToolBar()->Button(CLiveToolBar::kCmdRecord);
    ASSERT_NE(record, nullptr);
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(handCell->IsRecording());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const Cam& c : cams) {
                if (recordPath(c.id).empty()) {
                    return false;
                }
            }
            return true;
        },
        60000));

    std::vector<Window> windows;
    for (int outageSeconds : {6, 30}) {
        server.Stop();
        QTest::qWait(outageSeconds * 1000);
        // The source is back from the moment it listens: the cameras may reopen while Start()
        // still waits for its streams to be ready, which takes seconds on a busy machine.
        Window w;
        w.from = std::time(nullptr);
        ASSERT_TRUE(server.Start());
        QTest::qWait(10000);
        w.to = std::time(nullptr);
        windows.push_back(w);
    }
    server.Stop();
    EXPECT_TRUE(handCell->IsRecording()) << "the cell still says it records";
    page.reset();  // closes the files under their finished names
    CIpCameraManager::DeleteInstance();

    const std::string today = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    const std::string log = home.Path() + "/probe.txt";
    for (const Cam& c : cams) {
        const fs::path dayDir =
            fs::path(root) / "ZTX" / (c.name + "+" + std::to_string(c.id)) / "OV_Record" / today;
        for (std::size_t k = 0; k < windows.size(); ++k) {
            EXPECT_FALSE(RecordedIn(dayDir, c.type, windows[k], log).empty())
                << c.name << " recorded nothing while its source was back after outage " << k + 1 << " ("
                << DaySeconds(windows[k].from) << "-" << DaySeconds(windows[k].to)
                << " s of the day); its files: " << Listing(dayDir, log);
        }
    }
    g_bLoggedIn = 0;
}

// One source hangs every open (it answers a line at a time and never ends its reply) for longer
// than the whole test, while three others go away and come back: each of the three records again (a file with
// a picture) while that open still runs. Passes go on beside a held open and leave its camera out.
TEST(ReconnectRecord, AHeldOpenHoldsNoOtherCameraBack) {
    using ztx::fixtures::kDeadlineMs;
    EnsureApp("live_reconnect_test");
    TempProgramDir home;
    ztx::test::BeginRecordingLive();
    ztx::fixtures::RtspServer server(ztx::test::SmallRecordedStream());
    ASSERT_TRUE(server.Start());
    auto held = std::make_unique<ztx::fixtures::SilentServer>(true);
    ASSERT_NO_FATAL_FAILURE(ztx::test::UseRecordFolder(home.Path()));
    std::vector<int> back;
    for (int i = 0; i < 3; ++i) {
        back.push_back(ztx::test::AddTestCamera(
            {.name = "Back" + std::to_string(i), .viewindex = i + 1, .url = server.Url("/h264")}));
        ASSERT_NO_FATAL_FAILURE(ztx::test::RecordAllDay(back.back()));
    }
    // Off the grid: the passes after the first open it, on every pass as it records.
    const int stalled = ztx::test::AddTestCamera({.name = "Held", .url = held->Url()});
    ASSERT_NO_FATAL_FAILURE(ztx::test::RecordAllDay(stalled));

    std::unique_ptr<CLiveDlg> page;
    ztx::test::ShowLivePage(page, 20);
    CIpCameraManager::SetOpenTimeoutMs(10 * kDeadlineMs);
    auto engine = [](int id) { return CIpCameraManager::GetInstance()->GetIpCamera(id); };
    // A file of the schedule that has received a picture.
    auto recording = [&](int id) {
        CIpCamera* cam = engine(id);
        return cam != nullptr && (cam->GetWrittenRecordFlags() & 4) != 0 ? cam->GetAviRecordPath()
                                                                         : std::string();
    };
    std::vector<std::string> before(back.size());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (std::size_t i = 0; i < back.size(); ++i) {
                if ((before[i] = recording(back[i])).empty()) {
                    return false;
                }
            }
            return held->OpenClients() > 0;
        },
        kDeadlineMs))
        << "the three do not record, or the held camera was not tried";

    server.Stop();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int id : back) {
                CIpCamera* cam = engine(id);
                if (cam->IsMainVideoOpenSuc() && !cam->IsMainVideoFinish()) {
                    return false;
                }
            }
            return true;
        },
        kDeadlineMs))
        << "the streams did not end with their source";
    ASSERT_TRUE(server.Start());
    std::vector<std::string> after(back.size());
    const bool recordedAgain = QTest::qWaitFor(
        [&] {
            for (std::size_t i = 0; i < back.size(); ++i) {
                after[i] = recording(back[i]);
                if (after[i].empty() || after[i] == before[i]) {
                    return false;
                }
            }
            return true;
        },
        kDeadlineMs);
    EXPECT_TRUE(recordedAgain) << "not every camera records again while the held open runs: " << after[0]
                               << " | " << after[1] << " | " << after[2];
    EXPECT_GT(held->OpenClients(), 0) << "the held open ended meanwhile";
    EXPECT_FALSE(engine(stalled)->IsMainVideoOpenSuc());

    held.reset();  // the held open fails at once, the page can close
    page.reset();
    ztx::test::UseLongOpenDeadline();
    CIpCameraManager::DeleteInstance();
    g_bLoggedIn = 0;
}

}  // namespace
