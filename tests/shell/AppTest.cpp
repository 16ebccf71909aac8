/*
 * Checks the application object and main window of the shell. The checks cover how start-up reads
 * and writes back settings, how it refuses a damaged settings database, how it starts the search
 * tool, and which dialog-bar controls the window builds. Most tests go through the App fixture.
 * Its ShellFixture base builds the in-memory services and the login and prompt hooks, and SetUp
 * then gives each test its own runtime and program folders. The database test instead swaps in
 * CDbServices on a real file and puts the in-memory services back when it ends. Tests that use
 * InitInstance pair it with ExitInstance, because ExitInstance is where flags are written back.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <set>

#include "ShellFixture.h"
#include "Viewcore.h"
#include "core/common/Registry.h"
#include "core/controls/ColorTabCtrl.h"
#include "core/controls/IconButton.h"
#include "core/db/Db.h"
#include "logmanager/LogManagerDlg.h"
#include "shell/BrenvikApp.h"
#include "shell/BrenvikView.h"
#include "shell/DbServices.h"
#include "shell/KTUPropertySheet.h"
#include "shell/P2PStartup.h"
#include "shell/SubToolBarDlg.h"
#include "sys/SettingsStore.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TempProgramDir.h"

using ztx::fixtures::kDeadlineMs;

namespace {
// The ShellFixture base is built before SetUp runs, so the XDG_RUNTIME_DIR set here replaces the
// folder from the ShellFixture constructor with one per test. The lock file and the Scoutlet
// lookup then land in this test's own folders.
struct App : ::testing::Test, ShellFixture {
    void SetUp() override {
        TempProgramDir::ConfigHome();  // the settings store of this test program, not the user's
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        qputenv("ZTX_HOME", home.path().toUtf8());
    }
    QTemporaryDir runtime;
    QTemporaryDir home;
};
}  // namespace

// The stored 5 is read as set, so the flag becomes 1. ExitInstance writes it back as exactly 1,
// and writes the missing HidePTZTool as 0.
TEST_F(App, RegistryFlagsAreReadAndWrittenBackAsOne) {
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

// Start-up points the P2P client where the settings store says; a value that does not parse
// leaves the default.
TEST_F(App, StartUpTakesTheP2PAddressesFromTheSettingsStore) {
    // The first case is a host:port and a 16-character key, and both are taken as they are. The
    // second has a path-like host and a short key, so both are refused and the defaults set at the
    // top of the loop stay in place.
    const struct {
        const char* uidServer;
        const char* key;
        std::string wantHost;
        std::string wantKey;
    } cases[] = {
        {"10.1.2.3:8080", "ABCDEFGH12345678", "10.1.2.3:8080", "ABCDEFGH12345678"},
        {"uid.example/../x", "short", "127.0.0.1", "KTPWODLE19761103"},
    };
    // Each case starts from the same defaults, so a refused value cannot pass just because an
    // earlier case left the right answer behind.
    for (const auto& c : cases) {
        P2PSetUidServerHost("127.0.0.1");
        P2PSetUidDecodeKey("KTPWODLE19761103");
        ASSERT_TRUE(CSettingsStore::WriteValue(kRegProductKey, kRegP2PUidServer, c.uidServer));
        ASSERT_TRUE(CSettingsStore::WriteValue(kRegProductKey, kRegP2PUidKey, c.key));
        CBrenvikApp app({"prog"});
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(P2PGetUidServerHost(), c.wantHost) << c.uidServer;
        EXPECT_EQ(P2PGetUidDecodeKey(), c.wantKey) << c.key;
        app.ExitInstance();
    }
    // Stored values and the P2P defaults are cleared so that later tests in this process start
    // from a clean state.
    CSettingsStore::Remove(kRegProductKey, kRegP2PUidServer);
    CSettingsStore::Remove(kRegProductKey, kRegP2PUidKey);
    P2PSetUidServerHost("127.0.0.1");
    P2PSetUidDecodeKey("KTPWODLE19761103");
}

// With /shutdown, InitInstance returns false. ExitInstance then writes no flags back, and no
// single-instance lock is left in the runtime folder.
TEST_F(App, ShutdownLeavesTheFlagsAlone) {
    services->dwords["HidePTZTool"] = 1;
    CBrenvikApp app({"prog", "/shutdown"});
    EXPECT_FALSE(app.InitInstance());
    app.ExitInstance();
    EXPECT_EQ(services->dwords["HidePTZTool"], 1u);
    EXPECT_FALSE(QFile::exists(runtime.filePath("Ostrilane_UNIQUEAPP.lock")));
}

TEST_F(App, SearchToolStartsOnlyTheProgramBesideUs) {
    // The test's home folder has no Scoutlet yet, so the call must fail.
    EXPECT_FALSE(CMainFrame::StartSearchTool());  // none there
    const QString tool = home.filePath("Scoutlet");
    const QString mark = home.filePath("started");
    QFile f(tool);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes its argument count to the mark file. The test polls for that file because
    // the script can finish after StartSearchTool has returned.
    f.write(QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(mark).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(CMainFrame::StartSearchTool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(mark).size() > 0; }, kDeadlineMs));
    QFile m(mark);
    m.open(QIODevice::ReadOnly);
    EXPECT_EQ(m.readAll().trimmed(), "0");  // no arguments
}

// A settings database that is damaged stops the start with a message that says what is wrong
// and where the file is, before anything reads or writes a setting; the file stays as it was.
TEST(AppDatabase, DamagedDatabaseIsReportedAndLeftAlone) {
    // Uses its own folder and runtime directory rather than the fixture, so that it can put
    // CDbServices on the real database file.
    EnsureApp("app_shell_test");
    TempProgramDir home;
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    std::string good;
    {
        std::ifstream in(home.DbPath(), std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(good.size(), 3 * 4096u);
    // The page size is read from bytes 16 and 17 of the SQLite header, big-endian. For example,
    // 0x10 followed by 0x00 gives 4096.
    const std::size_t pageSize = (std::uint8_t(good[16]) << 8) | std::uint8_t(good[17]);
    ASSERT_GE(pageSize, 512u);
    std::string flipped = good;
    // Inverts the first 32 bytes of the second page. The first page, with the file header, is left
    // as it was.
    for (std::size_t i = pageSize; i < pageSize + 32; ++i) {
        flipped[i] = char(~flipped[i]);  // the header of the second page
    }
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", std::string()},
        {"truncated", good.substr(0, good.size() / 2 + 100)},
        {"flipped bytes", flipped},
        {"first page only", good.substr(0, pageSize)},
        {"header only", good.substr(0, 100)},
        {"not a database", std::string("camera settings\n", 16) + std::string(5000, 'x')},
    };
    // Start-up has to go through the real database so that the damage is detected.
    SetServices(std::make_unique<CDbServices>());
    for (const auto& c : cases) {
        {
            std::ofstream out(home.DbPath(), std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        QStringList prompts;
        // Collects every prompt and answers 1. The expectations then require exactly one message,
        // which must name the file path and contain "damaged".
        SetPromptHook([&](const QString& t, bool) {
            prompts << t;
            return 1;
        });
        CBrenvikApp app({"prog"});
        EXPECT_FALSE(app.InitInstance()) << c.what;
        app.ExitInstance();
        ASSERT_EQ(prompts.size(), 1) << c.what;
        EXPECT_TRUE(prompts[0].contains(QString::fromStdString(home.DbPath()))) << c.what;
        EXPECT_TRUE(prompts[0].contains("damaged")) << c.what << ": " << prompts[0].toStdString();
        std::ifstream in(home.DbPath(), std::ios::binary);
        const std::string after{std::istreambuf_iterator<char>(in), {}};
        // The file must be byte-for-byte what was written, and no journal, WAL or shm side file
        // may appear. This shows nothing opened the file for writing.
        EXPECT_TRUE(after == c.bytes) << c.what << " changed";
        for (const char* side : {"-journal", "-wal", "-shm"}) {
            EXPECT_FALSE(std::filesystem::exists(home.DbPath() + side)) << c.what << side;
        }
    }
    // Restores the good file and checks it, so the damage cases are known to come only from the
    // bytes written.
    SetPromptHook({});
    {
        std::ofstream out(home.DbPath(), std::ios::binary | std::ios::trunc);
        out << good;
    }
    std::string message;
    EXPECT_EQ(DbCheckDatabase(&message), 0) << message;
    SetServices(std::make_unique<CMemoryServices>());
}

// The dialog bar carries all its image statics: the two labels, the two kept statics and the
// warning.
TEST_F(App, DialogBarHasItsImageStatics) {
    Open();
    ASSERT_NE(frame, nullptr);
    // A set keeps each ctrlId only once, so the count for each id is 1 when it is present and 0
    // when it is not.
    std::set<unsigned> ids;
    for (CImageStatic* s : frame->GetDialogBar()->findChildren<CImageStatic*>()) {
        ids.insert(s->property("ctrlId").toUInt());
    }
    for (unsigned id : {1134u, 1135u, 1136u, 1137u, 1138u}) {
        EXPECT_EQ(ids.count(id), 1u) << id;
    }
}

// Tools > Search Tool, chosen with the mouse in the menu bar, starts the program folder's
// Scoutlet by its absolute path and without arguments; Tools > Log Management is offered.
TEST_F(App, ToolsMenuStartsScoutletAndOffersTheLogManager) {
    const QString tool = home.filePath("Scoutlet");
    const QString mark = home.filePath("started");
    QFile f(tool);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // $0 is the path the script was started by, so the expected text is Scoutlet's absolute path
    // followed by " 0" arguments.
    f.write(QStringLiteral("#!/bin/sh\necho \"$0 $#\" > '%1'\n").arg(mark).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The log manager is registered before the window is built. Otherwise the Log Management
    // action would not be enabled.
    RegisterLogManager();
    Open();
    QMenuBar* bar = frame->menuBar();
    QAction* toolsMenu = nullptr;
    // Finds the menu-bar entry whose menu holds the search-tool action, rather than relying on its
    // title or position.
    for (QAction* a : bar->actions()) {
        if (a->menu() != nullptr && a->menu()->actions().contains(frame->Action(ID_SEARCH_TOOL))) {
            toolsMenu = a;
        }
    }
    ASSERT_NE(toolsMenu, nullptr);
    EXPECT_TRUE(frame->Action(ID_LOG_MANAGEMENT)->isEnabled());
    // Clicks the menu title and waits for the popup to show. Clicking the item before then would
    // hit nothing.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(toolsMenu).center());
    QMenu* menu = toolsMenu->menu();
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, kDeadlineMs));
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                      menu->actionGeometry(frame->Action(ID_SEARCH_TOOL)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(mark).size() > 0; }, kDeadlineMs));
    QFile m(mark);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    EXPECT_EQ(m.readAll().trimmed(), (QFileInfo(tool).absoluteFilePath() + " 0").toUtf8());
    // Replaces the registration made above with nullptr.
    CMainFrame::RegisterDialog(ID_LOG_MANAGEMENT, nullptr);
}

// The layout, chooser, PTZ, title-bar and full-screen buttons act on the Live page only: a click
// on another page's tab greys them, a click back on the Live tab brings them back.
TEST_F(App, LiveOnlyButtonsFollowTheActivePage) {
    Open();
    ASSERT_NE(frame, nullptr);
    CSubToolBarDlg* bar = frame->GetDialogBar();
    QTabBar* tabs = frame->GetView()->GetSheet()->GetTabControl();
    const int liveOnly[] = {1034, 1035, 1036, 1037, 1038, 1039, 1040, 1124, 1125, 1002, 1000};
    // Page 0 is visited last, so the test sees the buttons greyed on pages 1 and 2 and then
    // enabled again on Live. The ASSERT on currentIndex ensures each click really switched the
    // tab.
    for (int page : {1, 2, 0}) {
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(page).center());
        ASSERT_EQ(tabs->currentIndex(), page);
        for (int id : liveOnly) {
            ASSERT_NE(bar->Button(id), nullptr) << id;
            EXPECT_EQ(bar->Button(id)->isEnabled(), page == 0) << "page " << page << " button " << id;
        }
    }
}
