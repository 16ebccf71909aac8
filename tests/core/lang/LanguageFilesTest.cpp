// The shipped English and German files against the program's own windows and menus: English must
// repeat the built-in texts exactly, German must cover every one of them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "Viewcore.h"
#include "core/controls/IconButton.h"
#include "core/lang/Language.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/ViewSplitDlg.h"
#include "live/toolbar/LiveToolBar.h"
#include "shell/AboutDlg.h"
#include "shell/SubToolBarDlg.h"
#include "tests/support/TempProgramDir.h"
#include "tests/shell/ShellFixture.h"
#include "users/login/ChangePasswordDlg.h"

namespace {

struct Entry {
    QString section;
    QString key;
    QString shown;
};
using Entries = std::vector<Entry>;

QString Shown(QWidget* w, bool top) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* s = qobject_cast<CImageStatic*>(w))
        return s->GetText();
    return top ? w->windowTitle() : QString();
}

void AddWindow(Entries& out, QWidget* window, const QString& section) {
    QList<QWidget*> all = window->findChildren<QWidget*>();
    all.prepend(window);
    for (QWidget* w : all) {
        const QVariant id = w->property("ctrlId");
        const QString text = Shown(w, w == window);
        // A dialog's own caption is keyed "0".
        if (w == window && !id.isValid() && !text.isEmpty())
            out.push_back({section, QStringLiteral("0"), text});
        else if (id.isValid() && !text.isEmpty())
            out.push_back({section, QString::number(id.toUInt()), text});
    }
}

void AddMenu(Entries& out, const QList<QAction*>& actions, const QString& section, const QString& parentKey) {
    for (int pos = 0; pos < actions.size(); ++pos) {
        QAction* a = actions.at(pos);
        if (a->isSeparator())
            continue;
        if (QMenu* sub = a->menu()) {
            const QString key = parentKey + "|" + QString::number(pos);
            out.push_back({section, key, a->text()});
            AddMenu(out, sub->actions(), section, key);
            continue;
        }
        const uint id = a->property("cmdId").toUInt();
        if (id != 0 && (id < kLanguageMenuFirstId || id > kLanguageMenuLastId))  // language names stay
            out.push_back({section, QString::number(id), a->text()});
    }
}

// Actions of the pop-up menu that open() shows, read while it is open and then closed.
Entries Popup(const QString& section, const std::function<void()>& open) {
    Entries out;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* m = qobject_cast<QMenu*>(w);
            if (m != nullptr && m->isVisible()) {
                AddMenu(out, m->actions(), section, QString());
                poll.stop();
                m->close();
                return;
            }
        }
    });
    poll.start(20);
    open();
    return out;
}

void InstallLanguageFiles(const TempProgramDir& home) {
    const std::filesystem::path lang = std::filesystem::path(home.Path()) / "Lang";
    std::filesystem::create_directories(lang);
    for (const char* f : {"English.lng", "Deutsch.lng"})
        std::filesystem::copy_file(std::filesystem::path(ZTX_SOURCE_DIR) / "resources/Lang" / f, lang / f);
}

// English equals the defaults; German gives a text for each and, where asked, a different one.
void CheckFiles(const Entries& entries, bool germanDiffers) {
    ASSERT_FALSE(entries.empty());
    ASSERT_TRUE(SelectLanguage("English"));
    for (const Entry& e : entries) {
        // A caption may carry a value after its text (the version number).
        const QString en = GetLanguageText(e.section, e.key, QString());
        EXPECT_TRUE(e.shown == en || e.shown.startsWith(en + ' ')) << qPrintable(e.section + " " + e.key);
    }
    ASSERT_TRUE(SelectLanguage("Deutsch"));
    for (const Entry& e : entries) {
        const QString de = GetLanguageText(e.section, e.key, QString());
        EXPECT_FALSE(de.isEmpty()) << qPrintable(e.section + " " + e.key);
        if (germanDiffers)
            EXPECT_NE(de, e.shown) << qPrintable(e.section + " " + e.key);
    }
    SelectLanguage(QString());
}

// After translating to German every listed widget shows the file's text.
void CheckApplied(const Entries& entries) {
    for (const Entry& e : entries)
        EXPECT_EQ(e.shown, GetLanguageText(e.section, e.key, QString()))
            << qPrintable(e.section + " " + e.key);
}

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
    CheckApplied(german);
    // Captions come from key "0"; the log-off dialog says what it does.
    EXPECT_EQ(logOff.windowTitle(), QString("Abmelden"));
    EXPECT_EQ(login.windowTitle(), QString("Anmelden"));
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("\u00dcber Ostrilane ZTX Fenn"));
    SelectLanguage(QString());
}

}  // namespace
