// Past the language files: Qt's own file dialogs write dates and sizes the chosen language's way
// and show every value whole, and the group a new database starts with is named in the chosen
// language in every device tree until the user renames it. German and back to English, chosen
// directly, from the language menu and by a restart.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>

#include "Viewcore.h"
#include "core/controls/DragTreeCtrl.h"
#include "core/controls/ImageButton.h"
#include "core/controls/ReportListCtrl.h"
#include "core/db/Db.h"
#include "core/services/Globals.h"
#include "devices/DeviceDlg.h"
#include "emap/EditMapDlg.h"
#include "emap/MapDlg.h"
#include "emap/MapPageSetup.h"
#include "live/LiveDlg.h"
#include "live/LivePageSetup.h"
#include "logmanager/LogManagerDlg.h"
#include "playback/PlayDlg.h"
#include "playback/PlaybackSetup.h"
#include "playback/SearchPages.h"
#include "shell/DbServices.h"
#include "tests/core/lang/FileDialogView.h"
#include "tests/core/lang/LangCheck.h"
#include "tests/core/lang/LanguageMenu.h"
#include "tests/fixtures/MainWindow.h"
#include "tests/fixtures/Wait.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/TestApp.h"

namespace {

using namespace langcheck;
using ztx::fixtures::kDeadlineMs;

// Every entry of the listed folder was last changed then (local time): a day past the twelfth,
// so that day and month cannot be taken for each other.
const QDateTime kStamp(QDate(2026, 12, 16), QTime(2, 8, 3));
constexpr qint64 kFileBytes = 1536;
const QString kSubFolder = QStringLiteral("Aufnahmen");

const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

bool Stamp(const QString& path) {
    const timespec t{static_cast<time_t>(kStamp.toSecsSinceEpoch()), 0};
    const timespec times[2] = {t, t};
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// A folder with one file for each dialog's filter and a sub-folder for the folder chooser.
QString MakeListedFolder(const std::string& home) {
    QDir dir(QString::fromStdString(home));
    dir.mkpath(QStringLiteral("Bilder/") + kSubFolder);
    dir.cd(QStringLiteral("Bilder"));
    for (const char* name : {"plant.png", "events.csv", "clip.avi"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(kFileBytes, 'x'));
        f.close();
        EXPECT_TRUE(Stamp(f.fileName()));
    }
    EXPECT_TRUE(Stamp(dir.filePath(kSubFolder)));
    return dir.absolutePath();
}

// What a dialog lists in the folder, held against the locale's own way of writing it, with
// every value whole.
void ExpectListedIn(const filedialogview::Reading& r, const QStringList& names, const QLocale& locale,
                    const QString& what) {
    ASSERT_TRUE(r.opened) << qPrintable(what) << ": no file dialog opened";
    for (const QString& n : names) {
        ASSERT_EQ(r.rows.count(n), 1u) << qPrintable(what + ": " + n + " not listed");
        const filedialogview::Row& row = r.rows.at(n);
        EXPECT_EQ(row.date.toStdString(), locale.toString(kStamp, QLocale::ShortFormat).toStdString())
            << qPrintable(what + ": " + n);
        if (n != kSubFolder)
            EXPECT_EQ(row.size.toStdString(), locale.formattedDataSize(kFileBytes).toStdString())
                << qPrintable(what + ": " + n);
    }
    EXPECT_TRUE(r.cut.isEmpty()) << qPrintable(what + ": " + r.cut.join(" | "));
}

// The group items of a device tree, in order.
QStringList GroupTexts(QTreeWidget* tree) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

// ---- the four file dialogs, each opened as a user does ---------------------------------------

class LanguageLocale : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp("app_lang_files_test");
        InstallLanguageFiles(home_);
        SetServices(std::make_unique<CDbServices>());
        UseLanguageFilesForPrompts();
        SetPromptHook([](const QString&, bool) { return 1; });
        g_bLoggedIn = 1;
        g_bAdministrator = 1;
        g_bD3DOutput = 0;  // no GL surface offscreen
        CIpCameraManager::GetInstance();
        folder_ = MakeListedFolder(home_.Path());
        LogRecord row{};
        std::snprintf(row.detail, sizeof row.detail, "Gate");
        std::snprintf(row.user, sizeof row.user, "admin");
        std::snprintf(row.date, sizeof row.date, "2025-03-01");
        std::snprintf(row.time, sizeof row.time, "12:00:00");
        ASSERT_EQ(DbInsertLog(&row), 0);
    }
    void TearDown() override {
        SelectLanguage(QStringLiteral("English"));
        CIpCameraManager::DeleteInstance();
        SetPromptHook({});
        SetPromptTextSource({});
        SetServices(std::make_unique<CMemoryServices>());
        g_bLoggedIn = 0;
        g_bAdministrator = 0;
    }

    filedialogview::Reading Read(const std::function<void()>& click, const QStringList& names) {
        return filedialogview::Read(click, folder_, names);
    }

    // Each file dialog of the program in the current language, checked against locale.
    void CheckFileDialogs(const QLocale& locale, const QString& language) {
        {
            CEditMapDlg dlg;
            dlg.show();
            QPushButton* browse = nullptr;
            for (auto* b : dlg.findChildren<QPushButton*>())
                browse = b->text() == "..." ? b : browse;
            ASSERT_NE(browse, nullptr);
            const QStringList names = {"plant.png", kSubFolder};
            ExpectListedIn(Read([browse] { QTest::mouseClick(browse, Qt::LeftButton); }, names), names,
                           locale, language + " map picture");
        }
        {
            CLogManagerDlg dlg;
            dlg.show();
            dlg.StartDate()->setDate({2025, 3, 1});
            dlg.StartTime()->setTime({0, 0, 0});
            dlg.EndDate()->setDate({2025, 3, 1});
            dlg.EndTime()->setTime({23, 0, 0});
            QTest::mouseClick(dlg.SearchButton(), Qt::LeftButton);
            CReportListCtrl* list = dlg.List();
            ASSERT_EQ(list->GetItemCount(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->topLevelItem(0)).center());
            QPushButton* exportButton = dlg.ExportButton();
            const QStringList names = {"events.csv", kSubFolder};
            ExpectListedIn(Read([exportButton] { QTest::mouseClick(exportButton, Qt::LeftButton); }, names),
                           names, locale, language + " log export");
        }
        CPlayDlg page;
        page.resize(1100, 760);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        CImageButton* open = page.EachDayPage()->OpenFileButton();
        const QStringList recordings = {"clip.avi", kSubFolder};
        ExpectListedIn(Read([open] { QTest::mouseClick(open, Qt::LeftButton); }, recordings), recordings,
                       locale, language + " recording");
        QTabBar* tabs = page.SearchSheet()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        ASSERT_TRUE(page.AllFilesPage()->isVisible());
        CImageButton* folder = page.AllFilesPage()->FolderBar()->Button();
        const QStringList folders = {kSubFolder};
        auto openFolder = [folder] { QTest::mouseClick(folder, Qt::LeftButton); };
        filedialogview::Reading r = Read(openFolder, folders);
        if (r.chosen)
            r = Read(openFolder, folders);  // now it starts in the folder chosen
        ExpectListedIn(r, folders, locale, language + " recording folder");
    }

    TempProgramDir home_{true, "ztx-locale"};
    QString folder_;
};

TEST_F(LanguageLocale, FileDialogsWriteDatesAndSizesTheLanguagesWayAndShowThemWhole) {
    ASSERT_TRUE(SelectLanguage("Deutsch"));
    EXPECT_EQ(QLocale().language(), QLocale::German);
    CheckFileDialogs(kGerman, "German");
    ASSERT_TRUE(SelectLanguage("English"));
    EXPECT_EQ(QLocale().language(), QLocale::English);
    CheckFileDialogs(kEnglish, "English");
}

// A date edit made before the switch writes its month the new language's way.
TEST_F(LanguageLocale, WidgetsMadeBeforeASwitchFollowIt) {
    ASSERT_TRUE(SelectLanguage("English"));
    QDateEdit edit(kStamp.date());
    edit.setDisplayFormat(QStringLiteral("d MMMM yyyy"));
    edit.show();
    EXPECT_EQ(edit.text().toStdString(), "16 December 2026");
    ASSERT_TRUE(SelectLanguage("Deutsch"));
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.text().toStdString(), "16 Dezember 2026");
    ASSERT_TRUE(SelectLanguage("English"));
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.text().toStdString(), "16 December 2026");
}

// ---- the main window: the language menu, a restart and a rename -----------------------------

class LanguageLocaleWindow : public ::testing::Test {
protected:
    void SetUp() override {
        InstallLanguageFiles(home_);
        folder_ = MakeListedFolder(home_.Path());
        auto services = std::make_unique<LanguageServices>();
        services->SetPassword("admin", "secret1");
        services->SetParamInt("MShowType", 1);  // pictures without GL: none offscreen
        f_.services = services.get();
        SetServices(std::move(services));
        UseLanguageFilesForPrompts();
        CIpCameraManager::GetInstance();
        RegisterLivePage();
        RegisterPlaybackPage();
        RegisterMapPage();
        ASSERT_EQ(DbInsertGroup("Yard", &yard_), 0);
    }
    void TearDown() override {
        f_.frame.reset();
        for (int page = 0; page < 3; ++page)
            CBrenvikView::SetPageFactory(page, {});
        SelectLanguage(QStringLiteral("English"));
        CIpCameraManager::DeleteInstance();
        SetPromptTextSource({});
        SetServices(std::make_unique<CMemoryServices>());
        g_bLoggedIn = 0;
    }

    // The group items of the Live, Playback and Map pages' device trees, once built.
    std::vector<QStringList> Trees() {
        CBrenvikView* view = f_.frame->GetView();
        QTreeWidget* trees[] = {dynamic_cast<CLiveDlg*>(view->LivePage())->DeviceTree(),
                                dynamic_cast<CPlayDlg*>(view->PlayPage())->DeviceTree(),
                                dynamic_cast<CMapDlg*>(view->Page(2))->Tree()};
        std::vector<QStringList> out;
        for (QTreeWidget* t : trees)
            out.push_back(GroupTexts(t));
        return out;
    }
    void ExpectTrees(const QStringList& groups, const char* when) {
        const bool shown = QTest::qWaitFor(
            [&] {
                for (const QStringList& t : Trees()) {
                    if (t != groups)
                        return false;
                }
                return true;
            },
            kDeadlineMs);
        EXPECT_TRUE(shown) << when;
        for (const QStringList& t : Trees())
            EXPECT_EQ(t.join(" | ").toStdString(), groups.join(" | ").toStdString()) << when;
    }
    static std::string StoredName(int id) {
        GroupRecord g{};
        EXPECT_EQ(DbGetGroupById(id, &g), 0);
        return g.name;
    }
    // The recording chosen with the Playback page's Open File, as its dialog lists the folder.
    void ExpectRecordingDialog(const QLocale& locale, const char* when) {
        ztx::test::ClickPageTab(f_.frame.get(), 1);
        auto* page = dynamic_cast<CPlayDlg*>(f_.frame->GetView()->PlayPage());
        CImageButton* open = page->EachDayPage()->OpenFileButton();
        const QStringList names = {"clip.avi", kSubFolder};
        ExpectListedIn(
            filedialogview::Read([open] { QTest::mouseClick(open, Qt::LeftButton); }, folder_, names), names,
            locale, when);
        ztx::test::ClickPageTab(f_.frame.get(), 0);
    }
    // Renames the group in the device manager's list as a user does: double-click (the editor
    // holds the name shown), type, Enter.
    void RenameInDeviceManager(int row, const QString& text) {
        devices::CDeviceDlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        CReportListCtrl* groups = dlg.GroupList();
        const QPoint at = groups->visualItemRect(groups->topLevelItem(row)).center();
        QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(groups->viewport(), Qt::LeftButton, {}, at);
        QLineEdit* editor = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = groups->findChild<QLineEdit*>()) != nullptr; },
                                    kDeadlineMs));
        EXPECT_EQ(editor->text(), QString("Standardgruppe"));
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return groups->GetItemText(row, 0) == text; }, kDeadlineMs))
            << qPrintable(groups->GetItemText(row, 0));
    }

    TempProgramDir home_{true, "ztx-locale"};
    ShellFixture f_;
    QString folder_;
    int yard_ = 0;
};

TEST_F(LanguageLocaleWindow, GroupNameAndFileDialogsFollowTheMenuARestartAndARename) {
    const std::string builtIn = StoredName(1);
    ASSERT_EQ(builtIn, "Default Group");
    ASSERT_TRUE(SelectLanguage("English"));  // what the last session saved
    f_.Open();
    ASSERT_NE(f_.frame, nullptr);
    ExpectTrees({"Default Group", "Yard"}, "English");

    ClickLanguage(f_.frame.get(), "Deutsch");
    ExpectTrees({"Standardgruppe", "Yard"}, "German from the menu");
    ExpectRecordingDialog(kGerman, "German from the menu");
    EXPECT_EQ(StoredName(1), builtIn) << "the row was rewritten to translate it";

    // A restart: the process starts in English, the saved language is German.
    QFile ini(QString::fromStdString(home_.Path()) + "/Lang/Language.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray saved = ini.readAll();
    ini.close();
    f_.frame.reset();
    ASSERT_TRUE(SelectLanguage("English"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(saved);
    ini.close();
    g_bLoggedIn = 0;
    f_.Open();
    ASSERT_NE(f_.frame, nullptr);
    ASSERT_TRUE(CurrentLanguageFile().endsWith("Deutsch.lng"));
    ExpectTrees({"Standardgruppe", "Yard"}, "German after a restart");
    ExpectRecordingDialog(kGerman, "German after a restart");

    // A name of the user's is stored and shown in every language.
    RenameInDeviceManager(0, "Einfahrt");
    EXPECT_EQ(StoredName(1), "Einfahrt");
    ExpectTrees({"Einfahrt", "Yard"}, "German, renamed");
    ClickLanguage(f_.frame.get(), "English");
    ExpectTrees({"Einfahrt", "Yard"}, "English, renamed");
    ExpectRecordingDialog(kEnglish, "English from the menu");
}

}  // namespace
