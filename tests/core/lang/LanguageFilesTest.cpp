// The program's own windows and menus as a user sees them: with English selected the built-in
// texts, with German none of them still English.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QTreeWidget>

#include "Viewcore.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/ViewSplitDlg.h"
#include "live/toolbar/LiveToolBar.h"
#include "shell/SubToolBarDlg.h"
#include "tests/core/lang/LangCheck.h"
#include "tests/shell/ShellFixture.h"
#include "users/login/ChangePasswordDlg.h"

namespace {

using namespace langcheck;

// The live page's cell and device tree menus (they translate themselves when they open).
TEST(LanguageFiles, LiveCellAndDeviceTreeMenus) {
    TempProgramDir home(true);
    InstallLanguageFiles(home);
    EnsureApp("app_lang_files_test");
    CIpCameraManager::GetInstance();
    g_bLoggedIn = 1;
    g_bD3DOutput = 0;  // no GL surface offscreen
    CheckWindows(
        {Case(
            "LIVECELL",
            [] {
                auto page = std::make_unique<CLiveDlg>();
                page->resize(880, 480);
                page->BuildDeviceTree();
                page->SetLayout(4, 0);
                page->RebuildGrid();
                return page;
            },
            [](shown::Texts& out, QWidget* w) {
                auto* page = static_cast<CLiveDlg*>(w);
                ASSERT_FALSE(page->GridCells().empty());
                CLiveCellDlg* cell = page->GridCells().front();
                const shown::Texts cellMenu =
                    Popup("LIVEPOPMENU", [cell] { RightClick(cell, QPoint(5, 5)); });
                EXPECT_GE(cellMenu.size(), 15u);
                auto* tree = page->findChild<QTreeWidget*>();
                ASSERT_NE(tree, nullptr);
                const shown::Texts treeMenu = Popup(
                    "LIVEDEVICEPOPMENU", [tree] { emit tree->customContextMenuRequested(QPoint(1, 400)); });
                EXPECT_EQ(treeMenu.size(), 4u);  // Device Settings, Search Device, Play All, Stop All
                shown::Append(out, cellMenu);
                shown::Append(out, treeMenu);
            })},
        {"Default Group"});
    g_bLoggedIn = 0;
    CIpCameraManager::DeleteInstance();
}

TEST(LanguageFiles, LayoutChooserAndLiveToolBarTips) {
    TempProgramDir home(true);
    InstallLanguageFiles(home);
    EnsureApp("app_lang_files_test");
    CheckWindows({Case(
        "VIEWSPLITDLG", [] { return std::make_unique<CViewSplitDlg>(nullptr, [](int, int) {}); },
        [](shown::Texts& out, QWidget*) {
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

// The main window's menus and dialog bar, and the login, lock, log-off, about and password
// dialogs; the menu item Local Settings opens the dialog the record settings are named by.
TEST(LanguageFiles, MainWindowMenuBarAndDialogs) {
    TempProgramDir home(false);
    InstallLanguageFiles(home);
    ShellFixture f;
    f.Open();
    ASSERT_TRUE(f.frame != nullptr);
    auto frameTexts = [&f] {
        shown::Texts t = shown::ReadMenuBar(f.frame->menuBar());
        shown::Append(t, shown::Read(f.frame->GetDialogBar()), "bar ");
        return t;
    };
    // The main window's texts change when a language is chosen from its menu.
    const shown::Texts builtIn = frameTexts();
    // The fixture's in-memory services translate nothing: each dialog is translated as the
    // program's services do it.
    auto translated = [](std::unique_ptr<QWidget> w, const char* section) {
        TranslateWindow(w.get(), section);
        return w;
    };
    std::vector<WindowCase> dialogs = {
        Case("LOGINDLG", [&] { return translated(std::make_unique<CLoginDlg>(0, 1), "LOGINDLG"); }),
        Case("LOCKDLG", [&] { return translated(std::make_unique<CLoginDlg>(0, 0), "LOCKDLG"); }),
        Case("LOGOFFDLG", [&] { return translated(std::make_unique<CLoginDlg>(1, 1), "LOGOFFDLG"); }),
        Case("CHANGEPASSWORDDLG",
             [&] { return translated(std::make_unique<CChangePasswordDlg>(), "CHANGEPASSWORDDLG"); }),
    };
    CheckWindows(dialogs, {"admin", "viewer"});
    ASSERT_TRUE(CurrentLanguageFile().endsWith("Deutsch.lng"));
    auto translate = [&f] {
        TranslateMenu(f.frame->menuBar(), "MENU");
        TranslateWindow(f.frame->GetDialogBar(), "SUBTOOLBARDLG");
    };
    ASSERT_TRUE(SelectLanguage("English"));
    translate();
    shown::ExpectSame(builtIn, frameTexts(), "English main window");
    ASSERT_TRUE(SelectLanguage("Deutsch"));
    translate();
    shown::ExpectTranslated(builtIn, frameTexts(), "German main window", {"English", "Deutsch"});
    CheckFits(f.frame->GetDialogBar(), "German dialog bar");
    CLoginDlg login(0, 1);
    TranslateWindow(&login, "LOGINDLG");
    CLoginDlg logOff(1, 1);
    TranslateWindow(&logOff, "LOGOFFDLG");
    EXPECT_EQ(logOff.windowTitle(), QString("Abmelden"));
    EXPECT_EQ(login.windowTitle(), QString("Anmelden"));
}

}  // namespace
