// The Live page's housekeeping worker in the running page: the settings decide, the real free
// space of the recording folder is read, and the page hears of it through its own signal.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "Viewcore.h"
#include "app/db/Db.h"
#include "app/db/ParamKeys.h"
#include "app/services/Globals.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "tests/app/support/TempProgramDir.h"
#include "tests/app/support/TestApp.h"

namespace fs = std::filesystem;

namespace {
std::string DaysAgo(int days) {
    const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof(text), "%Y-%m-%d", &local);
    return text;
}

void AddLog(int type, const std::string& date) {
    LogRecord r{};
    r.type = type;
    r.object = -1;
    std::snprintf(r.date, sizeof(r.date), "%s", date.c_str());
    std::snprintf(r.time, sizeof(r.time), "12:00:00");
    ASSERT_EQ(DbInsertLog(&r), 0);
}

std::vector<std::string> LogDates(int type) {
    LogRecord* rows = nullptr;
    int count = 0;
    std::vector<std::string> dates;
    if (DbGetLogs(&rows, &count, type, "1970-01-01", "9999-12-31") == 0) {
        for (int i = 0; i < count; ++i) {
            dates.emplace_back(rows[i].date);
        }
        delete[] rows;
    }
    std::sort(dates.begin(), dates.end());
    return dates;
}
}  // namespace

TEST(HousekeepingPage, LowSpaceWarnsWithTheFolderDeletesOldDaysAndClearsAboveTheFloor) {
    EnsureApp("live_housekeeping_page_test");
    TempProgramDir home;
    g_bLoggedIn = 1;
    CIpCameraManager::GetInstance();
    const std::string root = home.Path() + "/recordings";
    const std::string old = root + "/ZTX/Gate+1/OV_Record/2020-01-02";
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    const std::string today = root + "/ZTX/Gate+1/OV_Record/" + DayFolderName(t);
    for (const std::string& d : {old, today}) {
        fs::create_directories(d);
        std::ofstream(d + "/a.avi") << "x";
    }
    ASSERT_EQ(DbSetParamString(kParamRecordDir, root.c_str()), 0);
    ASSERT_EQ(DbSetParamInt(kParamFree, 2000000000), 0);  // no disk has that much free
    live::SetRecordDrive(QString());
    // The event log keeps 6 days, the cut-off day included; the alarm log keeps everything.
    ASSERT_EQ(DbSetParamInt(kParamDeleteOpLog, 6), 0);
    ASSERT_EQ(DbSetParamInt(kParamDeleteAlarmLog, 0), 0);
    for (int type : {0, 1}) {
        for (int days : {400, 7, 6, 0}) {
            AddLog(type, DaysAgo(days));
        }
    }

    std::vector<std::pair<QString, bool>> seen;
    {
        CLiveDlg page;
        QObject::connect(&page, &CLiveDlg::SpaceWarning,
                         [&](const QString& text, bool low) { seen.emplace_back(text, low); });
        page.SetTurnMs(1);
        page.InitPage();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 20000));
        EXPECT_TRUE(seen.front().second);
        EXPECT_EQ(seen.front().first, QString::fromStdString(root) + " space is less than 2000000000M");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists(old); }, 20000));
        EXPECT_TRUE(fs::exists(today + "/a.avi"));
        EXPECT_EQ(LogDates(0), (std::vector<std::string>{DaysAgo(6), DaysAgo(0)}));
        EXPECT_EQ(LogDates(1), (std::vector<std::string>{DaysAgo(400), DaysAgo(7), DaysAgo(6), DaysAgo(0)}));

        ASSERT_EQ(DbSetParamInt(kParamFree, 0), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.back().second; }, 20000));
        EXPECT_TRUE(seen.back().first.isEmpty());
        page.ShutdownPage();
    }
    CIpCameraManager::DeleteInstance();
    g_bLoggedIn = 0;
}
