// The program's own windows and menus as a user sees them: with English selected the built-in
// texts, with German none of them still English.
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "Viewcore.h"
#include "core/controls/ImageButton.h"
#include "core/services/MemoryServices.h"
#include "live/EngineLink.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/ViewSplitDlg.h"
#include "live/toolbar/LiveToolBar.h"
#include "playback/PlayDlg.h"
#include "playback/PlayToolBar.h"
#include "playback/PlayWindowDlg.h"
#include "playback/PlaybackDialogs.h"
#include "playback/PlaybackSetup.h"
#include "playback/SearchPages.h"
#include "shell/SubToolBarDlg.h"
#include "tests/core/lang/LangCheck.h"
#include "tests/core/lang/LanguageMenu.h"
#include "tests/fixtures/MainWindow.h"
#include "tests/fixtures/MediaClips.h"
#include "tests/fixtures/Wait.h"
#include "tests/shell/ShellFixture.h"
#include "users/login/ChangePasswordDlg.h"

namespace {

using namespace langcheck;

// The live page's cell and device tree menus (they translate themselves when they open).
TEST(LanguageFiles, LiveCellAndDeviceTreeMenus) {
    TempProgramDir home(true);
    InstallLanguageFiles(home);
    EnsureApp("app_lang_files_test");
    // The camera manager exists only while this case runs and is deleted at the end; an ASSERT
    // failing inside either lambda returns only from that lambda, so the resets below still run.
    CIpCameraManager::GetInstance();
    // These globals are shared by every test in the process, so both are put back after
    // CheckWindows.
    g_bLoggedIn = 1;
    g_bD3DOutput = 0;  // no GL surface offscreen
    // Quoted section names in Case, Popup and Append calls here are read back by the LanguageKeys
    // section check to decide which sections a window test collects, so keep each name as the
    // first quoted capital string of its call.
    CheckWindows({Case(
        "LIVECELL",
        [] {
            auto page = std::make_unique<CLiveDlg>();
            page->resize(880, 480);
            page->BuildDeviceTree();
            // The layout is set before the grid is rebuilt, so GridCells() is filled by the time
            // the collector below asks for its first cell.
            page->SetLayout(4, 0);
            page->RebuildGrid();
            return page;
        },
        [](shown::Texts& out, QWidget* w) {
            auto* page = static_cast<CLiveDlg*>(w);
            ASSERT_FALSE(page->GridCells().empty());
            CLiveCellDlg* cell = page->GridCells().front();
            // The right-click lands inside the first cell, and the cell's menu is read as it
            // opens, since it sets its texts only then.
            const shown::Texts cellMenu = Popup("LIVEPOPMENU", [cell] { RightClick(cell, QPoint(5, 5)); });
            EXPECT_GE(cellMenu.size(), 15u);
            auto* tree = page->findChild<QTreeWidget*>();
            ASSERT_NE(tree, nullptr);
            const shown::Texts treeMenu =
                Popup("LIVEDEVICEPOPMENU", [tree] { emit tree->customContextMenuRequested(QPoint(1, 400)); });
            EXPECT_EQ(treeMenu.size(), 4u);  // Device Settings, Search Device, Play All, Stop All
            shown::Append(out, cellMenu);
            shown::Append(out, treeMenu);
        })});
    g_bLoggedIn = 0;
    CIpCameraManager::DeleteInstance();
}

// The layout chooser's section carries the live toolbar's tips as extra entries; the two direct
// checks afterwards expect German to be in effect once CheckWindows has returned.
TEST(LanguageFiles, LayoutChooserAndLiveToolBarTips) {
    TempProgramDir home(true);
    InstallLanguageFiles(home);
    EnsureApp("app_lang_files_test");
    CheckWindows({Case(
        "VIEWSPLITDLG", [] { return std::make_unique<CViewSplitDlg>(nullptr, [](int, int) {}); },
        [](shown::Texts& out, QWidget*) {
            // Tips are keyed as "tip" plus the command id; the LanguageKeys table counts this test
            // as the cover for the live toolbar's computed key, so an id missing here goes
            // unchecked.
            for (int id : {CLiveToolBar::kCmdRecord, CLiveToolBar::kCmdAudio, CLiveToolBar::kCmdSnapshot,
                           CLiveToolBar::kCmdDisplay, CLiveToolBar::kCmdStopDisplay, CLiveToolBar::kCmdZoom,
                           CLiveToolBar::kCmdFullScreen, CLiveToolBar::kCmdTalk, CLiveToolBar::kCmdStream})
                shown::Add(out, "tip" + QString::number(id), CLiveToolBar::ToolTipText(id));
        })});
    CViewSplitDlg chooser(nullptr, [](int, int) {});
    auto* wide = chooser.findChild<QLabel*>("caption1302");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->text(), QString("Breit"));
    EXPECT_EQ(CLiveToolBar::ToolTipText(CLiveToolBar::kCmdRecord), QString("Aufnahme"));
}

// The Playback page's toolbar (its tips and the speed of the file playing) takes the language
// chosen in the menu at once, and Qt's own texts (its file dialogs) go with it: German on the way
// there, English again on the way back.
TEST(LanguageFiles, PlaybackToolBarFollowsTheLanguageMenu) {
    CRecordPlayer player;
    // Set before the page opens so Open File plays into this player; cleared again at the end.
    live::eng::SetPlayer(&player);
    ztx::fixtures::ClipOptions options;
    options.width = 320;
    options.height = 180;
    options.seconds = 20.0;
    const std::string clip = ztx::fixtures::MakeClip(options);
    ASSERT_FALSE(clip.empty());
    // The first hook returns the clip's path, so Open File picks it without showing a real file
    // dialog.
    SetPlaybackDialogHooks({[&clip](QWidget*) { return QString::fromStdString(clip); }, nullptr, nullptr});
    TempProgramDir home(true);
    InstallLanguageFiles(home);
    ShellFixture f;
    auto services = std::make_unique<LanguageServices>();
    services->SetPassword("admin", "secret1");
    services->SetParamInt("MShowType", 1);  // pictures without GL: none offscreen
    f.services = services.get();
    SetServices(std::move(services));
    UseLanguageFilesForPrompts();
    CIpCameraManager::GetInstance();
    // Registered before f.Open() so the frame has a playback page behind tab 1.
    RegisterPlaybackPage();
    f.Open();
    ASSERT_NE(f.frame, nullptr);
    ztx::test::ClickPageTab(f.frame.get(), 1);
    auto* page = dynamic_cast<CPlayDlg*>(f.frame->GetView()->PlayPage());
    ASSERT_NE(page, nullptr);
    CPlayToolBar* bar = page->PlayWindow()->ToolBar();
    // The lambda reads the toolbar again on each call, so every call reflects the language in
    // effect at that moment.
    auto tips = [bar] {
        shown::Texts t;
        AddToolTips(t, bar);
        return t;
    };
    const shown::Texts builtIn = tips();
    ASSERT_EQ(builtIn.size(), 12u);
    // A recording chosen with Open File plays, a step quicker.
    QTest::mouseClick(page->EachDayPage()->OpenFileButton(), Qt::LeftButton);
    ASSERT_TRUE(player.IsPlaying());
    // One step quicker from normal playing turns the speed label into "Quick*1", a text that must
    // change with the language.
    QTest::mouseClick(bar->Button(ID_PLAY_QUICK), Qt::LeftButton);
    ASSERT_EQ(bar->SpeedText()->text(), QString("Quick*1"));

    ClickLanguage(f.frame.get(), "Deutsch");
    shown::ExpectTranslated(builtIn, tips(), "German playback toolbar");
    EXPECT_EQ(bar->Button(ID_PLAY_QUICK)->toolTip(), QString("Schneller"));
    EXPECT_EQ(bar->SpeedText()->text(), QString("Schnell*1"));
    // Qt's own translation for QFileDialog follows the program's language, not only the .lng
    // texts.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString("Suchen in:"));

    ClickLanguage(f.frame.get(), "English");
    shown::ExpectSame(builtIn, tips(), "English playback toolbar");
    EXPECT_EQ(bar->SpeedText()->text(), QString("Quick*1"));
    // Switching back must also drop Qt's German translation, or this text stays German.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString("Look in:"))
        << "Qt's German stayed";
    // The frame goes first, while the hooks and the player it may still use are in place.
    f.frame.reset();
    SetPlaybackDialogHooks({});
    live::eng::SetPlayer(nullptr);
    CIpCameraManager::DeleteInstance();
}

// The main window's menus and dialog bar, switched by its language menu, and the login, lock,
// log-off and password dialogs.
TEST(LanguageFiles, MainWindowMenuBarAndDialogs) {
    TempProgramDir home(false);
    InstallLanguageFiles(home);
    ShellFixture f;
    auto services = std::make_unique<LanguageServices>();
    services->SetPassword("admin", "secret1");
    // Both user names go to CheckWindows below.
    services->SetPassword("viewer", "viewer1");
    f.services = services.get();
    SetServices(std::move(services));
    f.Open();
    ASSERT_TRUE(f.frame != nullptr);
    auto frameTexts = [&f] {
        shown::Texts t;
        shown::Append(t, shown::ReadMenuBar(f.frame->menuBar()), "MENU ");
        shown::Append(t, shown::Read(f.frame->GetDialogBar()), "SUBTOOLBARDLG ");
        return t;
    };
    // Read before any language is chosen, so these are the built-in texts that choosing English
    // must reproduce.
    const shown::Texts builtIn = frameTexts();
    CheckWindows(
        {
            Case("LOGINDLG", [] { return std::make_unique<CLoginDlg>(0, 1); }),
            Case("LOCKDLG", [] { return std::make_unique<CLoginDlg>(0, 0); }),
            Case("LOGOFFDLG", [] { return std::make_unique<CLoginDlg>(1, 1); }),
            Case("CHANGEPASSWORDDLG", [] { return std::make_unique<CChangePasswordDlg>(); }),
        },
        {"admin", "viewer"});
    ChooseLanguage(f.frame.get(), "English");
    shown::ExpectSame(builtIn, frameTexts(), "English main window");
    ChooseLanguage(f.frame.get(), "Deutsch");
    ASSERT_TRUE(CurrentLanguageFile().endsWith("Deutsch.lng"));
    // The language menu's entries name the languages themselves and are allowed to stay unchanged.
    shown::ExpectTranslated(builtIn, frameTexts(), "German main window", {"English", "Deutsch"});
    // Checks that the longer German texts still fit in the dialog bar.
    CheckFits(f.frame->GetDialogBar(), "German dialog bar");
    // Built after German is chosen, so their titles are set in German; the arguments match the
    // login and log-off cases above.
    CLoginDlg login(0, 1);
    CLoginDlg logOff(1, 1);
    EXPECT_EQ(logOff.windowTitle(), QString("Abmelden"));
    EXPECT_EQ(login.windowTitle(), QString("Anmelden"));
}

}  // namespace
