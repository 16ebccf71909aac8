/*
 * Runs CBrenvikApp and CMainFrame end to end. It covers registry flags through start-up and exit,
 * the shutdown switch, and starting the search tool both from code and from the Tools menu. Before
 * each test, the App fixture points the runtime and home environment variables at temporary
 * directories. Tests place a small shell script, named as the search tool, in the home directory
 * to record how it was started. Registry values live in the fixture's services map, so tests seed
 * and inspect it directly.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include "ShellFixture.h"
#include "app/shell/BrenvikApp.h"
#include "users/logmanager/LogManagerDlg.h"

namespace {
struct App : ::testing::Test, ShellFixture {
    void SetUp() override {
        // Lock files and program-home lookups land in throwaway directories, set before any app
        // object is built.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        qputenv("ZTX_HOME", home.path().toUtf8());
    }
    QTemporaryDir runtime;
    QTemporaryDir home;
};
}  // namespace

TEST_F(App, RegistryFlagsAreReadAndWrittenBackAsOne) {
    // Any nonzero stored value counts as set: 5 reads as 1 and is written back as 1 on exit.
    services->dwords["HidePlayToolbar"] = 5;
    CBrenvikApp app({"prog"});
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(g_bHideCellTitleBars.load(), 1);
    EXPECT_EQ(g_bHidePtzPanel.load(), 0);
    EXPECT_NE(app.GetMainFrame(), nullptr);
    EXPECT_EQ(app.GetMainFrame()->windowTitle(), "Ostrilane ZTX Fenn");
    app.ExitInstance();
    EXPECT_EQ(services->dwords["HidePlayToolbar"], 1u);
    EXPECT_EQ(services->dwords["HidePTZTool"], 0u);
}

TEST_F(App, ShutdownLeavesTheFlagsAlone) {
    services->dwords["HidePTZTool"] = 1;
    // With the shutdown argument InitInstance returns false; exit then neither rewrites the flag
    // nor leaves a lock file in the runtime directory.
    CBrenvikApp app({"prog", "/shutdown"});
    EXPECT_FALSE(app.InitInstance());
    app.ExitInstance();
    EXPECT_EQ(services->dwords["HidePTZTool"], 1u);
    EXPECT_FALSE(QFile::exists(runtime.filePath("Ostrilane_UNIQUEAPP.lock")));
}

TEST_F(App, SearchToolStartsOnlyTheProgramBesideUs) {
    // No tool file exists yet in the home directory, so starting fails.
    EXPECT_FALSE(CMainFrame::StartSearchTool());  // none there
    const QString tool = home.filePath("Scoutlet");
    const QString mark = home.filePath("started");
    QFile f(tool);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes its argument count to the marker file, which proves that it ran and shows
    // what it was given.
    f.write(QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(mark).toUtf8());
    f.close();
    // The tool can only be started with owner execute permission set.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(CMainFrame::StartSearchTool());
    // The tool runs as a separate process, so the test polls for the marker for up to five
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(mark).size() > 0; }, 5000));
    QFile m(mark);
    m.open(QIODevice::ReadOnly);
    EXPECT_EQ(m.readAll().trimmed(), "0");  // no arguments
}

// Tools > Search Tool, chosen with the mouse in the menu bar, starts the program folder's
// Scoutlet by its absolute path and without arguments; Tools > Log Management is offered.
TEST_F(App, ToolsMenuStartsScoutletAndOffersTheLogManager) {
    const QString tool = home.filePath("Scoutlet");
    const QString mark = home.filePath("started");
    QFile f(tool);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // This script also records $0, the path it was started by.
    f.write(QStringLiteral("#!/bin/sh\necho \"$0 $#\" > '%1'\n").arg(mark).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    RegisterLogManager();
    Open();
    QMenuBar* bar = frame->menuBar();
    QAction* toolsMenu = nullptr;
    // Finds the menu-bar entry whose menu holds the search-tool action, rather than relying on
    // menu order.
    for (QAction* a : bar->actions()) {
        if (a->menu() != nullptr && a->menu()->actions().contains(frame->Action(ID_SEARCH_TOOL))) {
            toolsMenu = a;
        }
    }
    ASSERT_NE(toolsMenu, nullptr);
    EXPECT_TRUE(frame->Action(ID_LOG_MANAGEMENT)->isEnabled());
    // The click opens the menu; the test then waits up to three seconds for it to show before
    // clicking its item.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(toolsMenu).center());
    QMenu* menu = toolsMenu->menu();
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000));
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                      menu->actionGeometry(frame->Action(ID_SEARCH_TOOL)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(mark).size() > 0; }, 5000));
    QFile m(mark);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    // Expected: the tool's absolute path followed by an argument count of 0.
    EXPECT_EQ(m.readAll().trimmed(), (QFileInfo(tool).absoluteFilePath() + " 0").toUtf8());
    // Clears the log-management dialog registration made above.
    CMainFrame::RegisterDialog(ID_LOG_MANAGEMENT, nullptr);
}
