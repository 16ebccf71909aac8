// The shipped English and German files against the program's own windows and menus: English must
// repeat the built-in texts exactly, German must cover every one of them.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QTreeWidget>

#include "Viewcore.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/ViewSplitDlg.h"
#include "live/toolbar/LiveToolBar.h"
#include "shell/AboutDlg.h"
#include "shell/SubToolBarDlg.h"
#include "tests/core/lang/LangCheck.h"
#include "tests/shell/ShellFixture.h"
#include "users/login/ChangePasswordDlg.h"

namespace {

using namespace langcheck;

// First: the pop-ups translate themselves, so they must open before any language is selected.
TEST(LanguageFiles, LiveCellAndDeviceTreeMenus) {
    TempProgramDir home(true);
    InstallLanguageFiles(home);
    EnsureApp("app_lang_files_test");
    CIpCameraManager::GetInstance();
    g_bLoggedIn = 1;
    g_bD3DOutput = 0;  // no GL surface offscreen
    {
        CLiveDlg page;
        page.resize(880, 480);
        page.BuildDeviceTree();
        page.SetLayout(4, 0);
        page.RebuildGrid();
        page.show();
        ASSERT_FALSE(page.GridCells().empty());
        CLiveCellDlg* cell = page.GridCells().front();

        Entries entries;
        AddWindow(entries, cell, "LIVECELL");
        const Entries cellMenu = Popup("LIVEPOPMENU", [cell] {
            QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), cell->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(cell, &e);
        });
        EXPECT_GE(cellMenu.size(), 15u);
        auto* tree = page.findChild<QTreeWidget*>();
        ASSERT_NE(tree, nullptr);
        const Entries treeMenu =
            Popup("LIVEDEVICEPOPMENU", [tree] { emit tree->customContextMenuRequested(QPoint(1, 400)); });
        EXPECT_EQ(treeMenu.size(), 4u);  // Device Settings, Search Device, Play All, Stop All
        entries.insert(entries.end(), cellMenu.begin(), cellMenu.end());
        entries.insert(entries.end(), treeMenu.begin(), treeMenu.end());
        CheckFiles(entries, false);
    }
    g_bLoggedIn = 0;
    CIpCameraManager::DeleteInstance();
}

TEST(LanguageFiles, LayoutChooserAndLiveToolBarTips) {
    TempProgramDir home(true);
    InstallLanguageFiles(home);
    EnsureApp("app_lang_files_test");
    Entries entries;
    {
        CViewSplitDlg chooser(nullptr, [](int, int) {});
        AddWindow(entries, &chooser, "VIEWSPLITDLG");
    }
    EXPECT_EQ(entries.size(), 3u);  // Wide, Std, Corr
    for (int id : {CLiveToolBar::kCmdRecord, CLiveToolBar::kCmdAudio, CLiveToolBar::kCmdSnapshot,
                   CLiveToolBar::kCmdDisplay, CLiveToolBar::kCmdStopDisplay, CLiveToolBar::kCmdZoom,
                   CLiveToolBar::kCmdFullScreen, CLiveToolBar::kCmdTalk, CLiveToolBar::kCmdStream})
        entries.push_back({"PROMPT", QString::number(id + 800000), CLiveToolBar::ToolTipText(id)});
    CheckFiles(entries, true);

    ASSERT_TRUE(SelectLanguage("Deutsch"));
    CViewSplitDlg chooser(nullptr, [](int, int) {});
    auto* wide = chooser.findChild<QLabel*>("caption1302");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->text(), QString("Breit"));
    EXPECT_EQ(CLiveToolBar::ToolTipText(CLiveToolBar::kCmdRecord), QString("Aufnahme"));
    SelectLanguage(QString());
}

TEST(LanguageFiles, MainWindowMenuBarAndDialogs) {
    TempProgramDir home(false);
    InstallLanguageFiles(home);
    ShellFixture f;
    f.Open();
    ASSERT_TRUE(f.frame != nullptr);
    Entries menu;
    AddMenu(menu, f.frame->menuBar()->actions(), "MENU", QString());
    CheckFiles(menu, true);

    CLoginDlg login(0, 1);
    CLoginDlg unlock(0, 0);
    CLoginDlg logOff(1, 1);
    CAboutDlg about;
    CChangePasswordDlg change;
    Entries dialogs;
    AddWindow(dialogs, f.frame->GetDialogBar(), "SUBTOOLBARDLG");
    AddWindow(dialogs, &login, "LOGINDLG");
    AddWindow(dialogs, &unlock, "LOCKDLG");
    AddWindow(dialogs, &logOff, "LOGOFFDLG");
    AddWindow(dialogs, &about, "ABOUT");
    AddWindow(dialogs, &change, "CHANGEPASSWORDDLG");
    CheckFiles(dialogs, false);

    ASSERT_TRUE(SelectLanguage("Deutsch"));
    TranslateMenu(f.frame->menuBar(), "MENU");
    TranslateWindow(f.frame->GetDialogBar(), "SUBTOOLBARDLG");
    TranslateWindow(&login, "LOGINDLG");
    Entries german;
    AddMenu(german, f.frame->menuBar()->actions(), "MENU", QString());
    AddWindow(german, f.frame->GetDialogBar(), "SUBTOOLBARDLG");
    AddWindow(german, &login, "LOGINDLG");
    TranslateWindow(&logOff, "LOGOFFDLG");
    AddWindow(german, &logOff, "LOGOFFDLG");
    TranslateWindow(&about, "ABOUT");
    AddWindow(german, &about, "ABOUT");
    TranslateWindow(&change, "CHANGEPASSWORDDLG");
    AddWindow(german, &change, "CHANGEPASSWORDDLG");
    CheckApplied(german);
    for (QWidget* w :
         std::initializer_list<QWidget*>{f.frame->GetDialogBar(), &login, &logOff, &about, &change})
        CheckFits(w, "German " + w->windowTitle());
    // Captions come from key "0"; the log-off dialog says what it does.
    EXPECT_EQ(logOff.windowTitle(), QString("Abmelden"));
    EXPECT_EQ(login.windowTitle(), QString("Anmelden"));
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("\u00dcber Ostrilane ZTX Fenn"));
}

}  // namespace
