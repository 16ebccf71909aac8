// A steady live view leaves the settings database alone: with cameras streaming in their cells
// (main stream, automatic stream without a sub stream of its own, a distinct sub stream), one
// decoded for its alarms without a view and one disabled, hundreds of UI poll turns, several
// connection passes and storage checks send no statement to SQLite. Every connection the process
// opens is traced (sqlite3_trace_v2 through an automatic extension), so no reader is missed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTest>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Viewcore.h"
#include "core/db/Db.h"
#include "fixtures/RtspServer.h"
#include "live/EngineLink.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/VideoWnd.h"
#include "tests/fixtures/LiveSession.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace {

struct StatementLog {
    std::mutex lock;
    bool on = false;
    int opens = 0;
    std::vector<std::string> statements;
};
StatementLog g_Log;

int NoteStatement(unsigned, void*, void*, void* sql) {
    std::lock_guard<std::mutex> lock(g_Log.lock);
    if (g_Log.on) {
        g_Log.statements.emplace_back(static_cast<const char*>(sql));
    }
    return 0;
}

int TraceConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &NoteStatement, nullptr);
    std::lock_guard<std::mutex> lock(g_Log.lock);
    if (g_Log.on) {
        ++g_Log.opens;
    }
    return SQLITE_OK;
}

void Record(bool on) {
    std::lock_guard<std::mutex> lock(g_Log.lock);
    g_Log.on = on;
}

}  // namespace

TEST(SteadyLiveView, SendsNoStatementToTheSettingsDatabase) {
    EnsureApp("live_worker_test");
    TempProgramDir home;
    ztx::test::LiveSession session;
    session.BeginLiveSession();
    ztx::fixtures::RtspServer server({.width = 320, .height = 180});
    ASSERT_TRUE(server.Start());
    const std::string moving = server.Url("/motion");
    using ztx::test::AddTestCamera;
    const int shown = AddTestCamera({.name = "Main", .viewindex = 1, .url = moving});
    const int automatic = AddTestCamera({.name = "Auto", .viewindex = 2, .streammode = "2", .url = moving});
    const int sub = AddTestCamera(
        {.name = "Sub", .viewindex = 3, .streammode = "1", .url = moving, .liveUrl = server.Url("/h264")});
    const int hidden = AddTestCamera({.name = "Hidden", .url = moving});
    ASSERT_EQ(DbSetCameraForceDecode(hidden, 1), 0);
    AddTestCamera({.name = "Off", .status = "0", .url = moving});
    ASSERT_EQ(DbSetParamInt(kParamViewNum, 4), 0);

    ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<void (*)()>(&TraceConnection)), SQLITE_OK);
    std::unique_ptr<CLiveDlg> page;
    ztx::test::ShowLivePage(page, 5);
    ASSERT_FALSE(HasFatalFailure());
    std::vector<CVideoWnd*> views;
    for (int id : {shown, automatic, sub}) {
        CLiveCellDlg* cell = nullptr;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (cell = page->FindCameraCell(id)) != nullptr; }, kDeadlineMs))
            << id;
        views.push_back(cell->VideoWnd());
    }
    // Steady: every view shows pictures, the hidden camera (opened by the first pass after the
    // first load) streams too, and the workers have been round since.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (CVideoWnd* v : views) {
                if (v->FramesShown() == 0) {
                    return false;
                }
            }
            CIpCamera* cam = live::eng::GetIpCamera(hidden);
            return cam != nullptr && live::eng::IsMainVideoOpenSuc(cam) && page->StorageChecks() >= 1;
        },
        60000));
    const int opened = page->PassCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->PassCount() >= opened + 2; }, 60000));

    // A camera the machine was too busy to keep streaming reopens and reads its row: that
    // window is not steady, so the watch starts again after it.
    const auto lastOpens = [&] {
        std::vector<std::int64_t> at;
        for (int id : {shown, automatic, sub, hidden}) {
            at.push_back(page->Retry().LastAttempt(id, -1));
        }
        return at;
    };
    std::vector<int> framesBefore;
    bool steady = false;
    for (int window = 0; window < 5 && !steady; ++window) {
        framesBefore.clear();
        for (CVideoWnd* v : views) {
            framesBefore.push_back(v->FramesShown());
        }
        const std::vector<std::int64_t> opensBefore = lastOpens();
        const int turns = page->PollTurns(), passes = page->PassCount(), checks = page->StorageChecks();
        {
            std::lock_guard<std::mutex> lock(g_Log.lock);
            g_Log.opens = 0;
            g_Log.statements.clear();
        }
        Record(true);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return page->PollTurns() >= turns + 300 && page->PassCount() >= passes + 3 &&
                       page->StorageChecks() >= checks + 3;
            },
            60000));
        Record(false);
        steady = lastOpens() == opensBefore;
    }
    ASSERT_TRUE(steady) << "a camera reopened in every window";
    for (size_t i = 0; i < views.size(); ++i) {
        EXPECT_GT(views[i]->FramesShown(), framesBefore[i]) << "view " << i << " went on showing pictures";
    }
    {
        std::lock_guard<std::mutex> lock(g_Log.lock);
        EXPECT_EQ(g_Log.opens, 0);
        std::map<std::string, int> seen;
        for (const std::string& sql : g_Log.statements) {
            ++seen[sql];
        }
        std::string text;
        for (const auto& [sql, n] : seen) {
            text += "\n  " + std::to_string(n) + " x " + sql;
        }
        EXPECT_TRUE(seen.empty()) << g_Log.statements.size() << " statements:" << text;
    }

    page->ShutdownPage();
    page.reset();
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&TraceConnection));
    session.EndLiveSession();
}
