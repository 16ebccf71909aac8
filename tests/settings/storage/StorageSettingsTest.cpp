// Record settings under a private XDG_CONFIG_HOME: folders, floor, file length, autostart file,
// and that Cancel stores nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Viewcore.h"
#include "core/common/AutoStart.h"
#include "core/common/RecordRoot.h"
#include "core/controls/ListVariants.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/services/Globals.h"
#include "live/EngineLink.h"
#include "live/LiveGlobals.h"
#include "settings/storage/StorageSetDlg.h"
#include "settings/storage/StorageSettings.h"
#include "tests/fixtures/ReservedDisk.h"
#include "tests/fixtures/SmallDisk.h"
#include "tests/settings/support/SettingsCameras.h"
#include "tests/support/GermanLanguage.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

namespace fs = std::filesystem;

namespace {

// The wait for exposure and activation lets the following key and mouse events reach the dialog.
void Show(QWidget* w) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QApplication::setActiveWindow(w);
}
void Click(QWidget* w) {
    // A hidden or disabled button fails the test here instead of taking a click that does nothing.
    ASSERT_TRUE(w->isVisible() && w->isEnabled());
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}
void ClickCheck(QCheckBox* c) {
    // x = 8 at half the height lands on the box at the left edge of the check box.
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(8, c->height() / 2));
}
// The text is cleared with select-all and Backspace and then typed key by key, so the edit's
// change handling sees each step as a user's typing would.
void TypeInto(QLineEdit* e, const std::string& text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, QString::fromStdString(text));
}
void ClickRow(CDriveListCtrl* list, int row) {
    // RowOf returns -1 for a folder not listed, so the assert fails here instead of clicking a
    // missing item.
    ASSERT_GE(row, 0);
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, r.center().y()));
}
std::string Param(const char* key) {
    char v[1024] = {};
    // A missing key reads as an empty string.
    DbGetParamString(v, sizeof v, key, "");
    return v;
}
int IntParam(const char* key) {
    int v = -1;
    // A missing key reads as -1.
    DbGetParamInt(key, &v, -1);
    return v;
}

class StorageDialog : public ::testing::Test {
protected:
    // Makes sure an application object exists once for all tests of the suite, as the dialogs need
    // one.
    static void SetUpTestSuite() { EnsureApp("settings_storage_test"); }
    void SetUp() override {
        g_bAdministrator = 1;
        // Each message's text is recorded and answered with 1, so no message box blocks the test
        // and the assertions can check the wording.
        SetPromptHook([this](const QString& text, bool) {
            prompts.push_back(text.toStdString());
            return 1;
        });
        // Removed both here and in TearDown, so whether the file exists reflects only this test's
        // actions.
        QFile::remove(AutoStartFilePath());
        rootA = fs::path(home.Path()) / "diskA";
        rootB = fs::path(home.Path()) / "diskB";
        fs::create_directories(rootA);
        fs::create_directories(rootB);
        camId = TestCamera(FirstGroup(), "Gate");
        // The manager exists before the engine camera is added and is deleted in TearDown. The
        // camera lets tests check the file length and save folder handed to the engine.
        CIpCameraManager::GetInstance();
        cam = live::eng::AddIpCamera(camId, "Gate", "127.0.0.1", false);
        ASSERT_NE(cam, nullptr);
    }
    void TearDown() override {
        CIpCameraManager::DeleteInstance();
        QFile::remove(AutoStartFilePath());
        SetPromptHook(nullptr);
        g_bAdministrator = 0;
    }
    TempProgramDir home;
    std::vector<std::string> prompts;
    fs::path rootA, rootB;
    int camId = 0;
    CIpCamera* cam = nullptr;
};

TEST_F(StorageDialog, OkStoresFoldersFloorLengthAndAutostartAndHandsThemToTheEngine) {
    ASSERT_EQ(DbSetParamInt(kParamFree, 300), 0);
    // The stored floor of 300 is below 500.
    ASSERT_EQ(DbSetParamInt(kParamDeleteOpLog, 10), 0);  // ten days: not one of the list's choices
    CStorageSetDlg dlg;
    Show(&dlg);
    EXPECT_EQ(dlg.FreeEdit()->text(), "500");
    EXPECT_EQ(IntParam(kParamFree), 500) << "a floor below 500 is raised when the dialog opens";
    EXPECT_FALSE(dlg.AutoStartCheck()->isChecked());

    // Folders that cannot be roots are refused with a message and never created.
    const std::string missing = (fs::path(home.Path()) / "gone" / "deeper").string();
    TypeInto(dlg.FolderEdit(), missing);
    Click(dlg.AddFolderButton());
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts.back().find("does not exist"), std::string::npos) << prompts.back();
    EXPECT_FALSE(fs::exists(fs::path(home.Path()) / "gone"));
    EXPECT_EQ(dlg.RowOf(missing), -1);
    TypeInto(dlg.FolderEdit(), "relative/videos");
    Click(dlg.AddFolderButton());
    EXPECT_NE(prompts.back().find("absolute"), std::string::npos) << prompts.back();

    // Only the new folders are ticked: the default root's row is cleared by a click.
    TypeInto(dlg.FolderEdit(), rootA.string() + "/");
    Click(dlg.AddFolderButton());
    TypeInto(dlg.FolderEdit(), rootB.string());
    Click(dlg.AddFolderButton());
    ASSERT_GE(dlg.RowOf(rootA.string()), 0);
    ASSERT_TRUE(dlg.DriveList()->GetCheck(dlg.RowOf(rootA.string())));
    const int defaultRow = dlg.RowOf(DefaultRecordRoot());
    // The default root is listed first and ticked; unticking it leaves only the two new folders
    // chosen.
    ASSERT_EQ(defaultRow, 0);
    ASSERT_TRUE(dlg.DriveList()->GetCheck(defaultRow));
    ClickRow(dlg.DriveList(), defaultRow);
    EXPECT_FALSE(dlg.DriveList()->GetCheck(defaultRow));

    // The floor: 300 typed becomes 500 when the edit is left; 0400 at the fourth character.
    TypeInto(dlg.FreeEdit(), "0400");
    // "0400" becomes 500 at once, while "300" below is raised only when focus leaves the edit.
    EXPECT_EQ(dlg.FreeEdit()->text(), "500");
    TypeInto(dlg.FreeEdit(), "300");
    dlg.FolderEdit()->setFocus();
    QTest::mouseClick(dlg.FolderEdit(), Qt::LeftButton);
    EXPECT_EQ(dlg.FreeEdit()->text(), "500");
    TypeInto(dlg.FreeEdit(), "2048");
    dlg.LengthList()->setFocus();
    QTest::keyClick(dlg.LengthList(), Qt::Key_Up);
    QTest::keyClick(dlg.LengthList(), Qt::Key_Up);
    QTest::keyClick(dlg.LengthList(), Qt::Key_Up);
    // Four Up presses land on index 1, which MaxFileSecForIndex maps to 600 seconds.
    QTest::keyClick(dlg.LengthList(), Qt::Key_Up);  // "10" minutes
    ASSERT_EQ(dlg.LengthList()->currentIndex(), 1);
    ClickCheck(dlg.AutoStartCheck());
    ClickCheck(dlg.OnTopCheck());
    Click(dlg.OkButton());
    // If OK was refused, the last message is printed to show why.
    ASSERT_FALSE(dlg.isVisible()) << (prompts.empty() ? "" : prompts.back());

    // Roots are stored in the order they were added, joined by ';'. The unticked default root is
    // absent.
    EXPECT_EQ(Param(kParamRecordDir), rootA.string() + ";" + rootB.string());
    EXPECT_EQ(RecordRootsFromParam(Param(kParamRecordDir)).front(), rootA.string());
    EXPECT_EQ(IntParam(kParamFree), 2048);
    EXPECT_EQ(IntParam(kParamRecordLengthIndex), 1);
    EXPECT_EQ(IntParam(kParamOnTop), 1);
    EXPECT_EQ(IntParam(kParamDeleteOpLog), 10) << "a retention of its own is kept";
    // OK stores an alarm log retention of 4, though this test never set one.
    EXPECT_EQ(IntParam(kParamDeleteAlarmLog), 4);
    EXPECT_EQ(cam->m_nMaxFileSec.load(), 600) << "a new file length reaches the engine's cameras at once";
    EXPECT_EQ(cam->GetSaveDir().rfind(rootA.string(), 0), 0u) << cam->GetSaveDir();
    EXPECT_EQ(live::RecordDrive().toStdString(), rootA.string());
    EXPECT_TRUE(QFile::exists(AutoStartFilePath()));
    // The autostart file lies in the autostart folder of the private config home.
    EXPECT_EQ(AutoStartFilePath().toStdString(),
              TempProgramDir::ConfigHome() + "/autostart/OstrilaneZTXFenn.desktop");

    // Cancel after changes stores nothing.
    {
        CStorageSetDlg again;
        Show(&again);
        // The root stored first is listed at row 0 when the dialog opens again.
        EXPECT_EQ(again.RowOf(rootA.string()), 0) << "the current root comes first";
        EXPECT_TRUE(again.AutoStartCheck()->isChecked());
        ClickCheck(again.AutoStartCheck());
        ClickRow(again.DriveList(), again.RowOf(rootB.string()));
        TypeInto(again.FreeEdit(), "900");
        Click(again.CancelButton());
        EXPECT_TRUE(QFile::exists(AutoStartFilePath()));
        EXPECT_EQ(Param(kParamRecordDir), rootA.string() + ";" + rootB.string());
        EXPECT_EQ(IntParam(kParamFree), 2048);
    }
    // Clearing "start with login" removes the autostart file.
    {
        CStorageSetDlg again;
        Show(&again);
        // Unticking "start with login" and pressing OK removes the file.
        ClickCheck(again.AutoStartCheck());
        Click(again.OkButton());
        EXPECT_FALSE(again.isVisible());
        EXPECT_FALSE(QFile::exists(AutoStartFilePath()));
    }
}

// A double click on a drive row toggles its box once, as a click does.
TEST_F(StorageDialog, DoubleClickOnADriveRowTogglesItsBox) {
    ASSERT_EQ(DbSetParamString(kParamRecordDir, rootA.string().c_str()), 0);
    CStorageSetDlg dlg;
    Show(&dlg);
    const int row = dlg.RowOf(rootA.string());
    ASSERT_GE(row, 0);
    ASSERT_TRUE(dlg.DriveList()->GetCheck(row));
    const QRect r = dlg.DriveList()->visualItemRect(dlg.DriveList()->topLevelItem(row));
    // A double click 100 pixels into the row toggles the box once: the first unticks it, the
    // second ticks it again.
    for (const bool expected : {false, true}) {
        QTest::mouseDClick(dlg.DriveList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                           QPoint(r.left() + 100, r.center().y()));
        EXPECT_EQ(dlg.DriveList()->GetCheck(row), expected);
    }
}

// With German chosen the sizes of the folder list are written its way, with a decimal comma, as
// the user reads them: the capacity of a folder's volume to the hundredth of a GB.
TEST_F(StorageDialog, SizesAreWrittenTheChosenLanguagesWay) {
    ASSERT_EQ(DbSetParamString(kParamRecordDir, rootA.string().c_str()), 0);
    const GermanLanguage german(home);
    ASSERT_TRUE(german.Selected());
    CStorageSetDlg dlg;
    Show(&dlg);
    const int row = dlg.RowOf(rootA.string());
    ASSERT_GE(row, 0);
    const QString capacity = dlg.DriveList()->GetItemText(row, 2);
    const QString free = dlg.DriveList()->GetItemText(row, 3);
    // Matches one to three digits, then dot-separated groups of three, a comma and two decimals,
    // for example "1.234,56".
    const QRegularExpression germanNumber(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{3})*,[0-9]{2}$"));
    EXPECT_TRUE(germanNumber.match(capacity).hasMatch()) << capacity.toStdString();
    EXPECT_TRUE(germanNumber.match(free).hasMatch()) << free.toStdString();
    const QStorageInfo volume(QString::fromStdString(rootA.string()));
    bool ok = false;
    // The capacity is the volume's total bytes divided by 2^30 and rounded to two decimals; a
    // total of 53687091200 bytes gives 50.0, shown as "50,00".
    EXPECT_DOUBLE_EQ(QLocale(QLocale::German).toDouble(capacity, &ok),
                     std::round(double(volume.bytesTotal()) / double(1LL << 30) * 100.0) / 100.0);
    EXPECT_TRUE(ok) << capacity.toStdString();
}

TEST_F(StorageDialog, OkRefusesARootThatWentAwayAndANoFolderChoice) {
    const std::string gone = (fs::path(home.Path()) / "unplugged").string();
    // The second root does not exist but is still listed ticked at row 1.
    ASSERT_EQ(DbSetParamString(kParamRecordDir, (rootA.string() + ";" + gone).c_str()), 0);
    ASSERT_EQ(DbSetParamInt(kParamRecordLengthIndex, 5), 0);
    CStorageSetDlg dlg;
    Show(&dlg);
    ASSERT_EQ(dlg.RowOf(gone), 1);
    EXPECT_TRUE(dlg.DriveList()->GetCheck(1));
    // One Up press changes the length, so a store would show up as an index other than 5.
    dlg.LengthList()->setFocus();
    QTest::keyClick(dlg.LengthList(), Qt::Key_Up);
    Click(dlg.OkButton());
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_FALSE(prompts.empty());
    EXPECT_NE(prompts.back().find(gone), std::string::npos) << prompts.back();
    EXPECT_FALSE(fs::exists(gone)) << "a root is never created";
    EXPECT_EQ(IntParam(kParamRecordLengthIndex), 5) << "nothing stored";

    // No folder ticked at all.
    ClickRow(dlg.DriveList(), 0);
    ClickRow(dlg.DriveList(), 1);
    Click(dlg.OkButton());
    EXPECT_EQ(prompts.back(), "Please select a disk first.");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Param(kParamRecordDir), rootA.string() + ";" + gone);
}

// A folder on a volume smaller than the free space to keep would never take a recording: OK
// refuses it with a message that names it, and stores nothing. What counts is the size the
// program can fill: a volume larger than the floor whose blocks kept for the system leave less
// than the floor is refused as well.
TEST_F(StorageDialog, OkRefusesAFolderOnAVolumeSmallerThanTheFloor) {
    // The fixture skips the test when it cannot mount a volume, reporting its error.
    ztx::fixtures::SmallDisk small(home.Path() + "/stick", 20);
    if (!small.Mounted()) {
        GTEST_SKIP() << small.Error();
    }
    // 600 MB, a fifth kept for the system: about 440 MB usable.
    ztx::fixtures::ReservedDisk reserved(home.Path() + "/reserved", 600, 20);
    if (!reserved.Mounted()) {
        GTEST_SKIP() << reserved.Error();
    }
    // The premises are that rootA has more than 500 MB usable, and that the reserved volume is
    // over 500 MB in total but under 500 MB available, so only the reserved blocks make it too
    // small.
    ASSERT_GT(UsableSizeMb(rootA.string()), 500);
    ASSERT_LT(QStorageInfo(QString::fromStdString(reserved.Path())).bytesAvailable(), 500LL << 20);
    ASSERT_GT(QStorageInfo(QString::fromStdString(reserved.Path())).bytesTotal(), 500LL << 20);
    ASSERT_EQ(DbSetParamString(kParamRecordDir, rootA.string().c_str()), 0);
    // For each folder: it is added ticked, OK is refused with one message naming it, nothing is
    // stored, and the camera's save folder does not move to it.
    for (const std::string& path : {small.Path(), reserved.Path()}) {
        SCOPED_TRACE(path);
        CStorageSetDlg dlg;
        Show(&dlg);
        TypeInto(dlg.FolderEdit(), path);
        Click(dlg.AddFolderButton());
        ASSERT_GE(dlg.RowOf(path), 0);
        EXPECT_TRUE(dlg.DriveList()->GetCheck(dlg.RowOf(path)));
        prompts.clear();
        Click(dlg.OkButton());
        EXPECT_TRUE(dlg.isVisible());
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_NE(prompts.back().find(path), std::string::npos) << prompts.back();
        EXPECT_NE(prompts.back().find("smaller than the free space"), std::string::npos) << prompts.back();
        EXPECT_EQ(Param(kParamRecordDir), rootA.string()) << "nothing stored";
        EXPECT_EQ(cam->GetSaveDir().rfind(path, 0), std::string::npos);

        // Without it, OK goes through.
        ClickRow(dlg.DriveList(), dlg.RowOf(path));
        Click(dlg.OkButton());
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(Param(kParamRecordDir), rootA.string());
    }
    // A root that can hold the 500 MB floor yields an empty message.
    EXPECT_EQ(SmallVolumeMessage(rootA.string(), 500), QString());
}

TEST(StorageRules, FloorTextsAndRootChecks) {
    struct Case {
        const char* typed;
        const char* onChange;
        const char* onLeave;
    };
    // FreeTextOnChange leaves most texts as typed, including "400" and the empty text, but turns
    // "0400" into 500. FreeTextOnLeave raises anything under 500, the empty text included, to 500.
    const std::vector<Case> cases = {{"0400", "500", "500"}, {"400", "400", "500"},
                                     {"", "", "500"},        {"500", "500", "500"},
                                     {"501", "501", "501"},  {"12000", "12000", "12000"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FreeTextOnChange(c.typed).toStdString(), c.onChange) << c.typed;
        EXPECT_EQ(FreeTextOnLeave(c.typed).toStdString(), c.onLeave) << c.typed;
    }
    EXPECT_EQ(ClampFreeMb(499), 500);
    EXPECT_EQ(ClampFreeMb(501), 501);
    // "C:" is not absolute, and a ';'-joined list is also counted as not absolute. An existing
    // file is NotFolder, and a path that does not exist is Missing.
    EXPECT_EQ(CheckRecordRoot("/"), RootCheck::Ok);
    EXPECT_EQ(CheckRecordRoot("C:"), RootCheck::NotAbsolute);
    EXPECT_EQ(CheckRecordRoot("/tmp;/var"), RootCheck::NotAbsolute);
    EXPECT_EQ(CheckRecordRoot("/proc/self/status"), RootCheck::NotFolder);
    EXPECT_EQ(CheckRecordRoot("/no/such/folder/ztx"), RootCheck::Missing);
    // Length index 5 maps to 1800 seconds and index 1 to 600.
    EXPECT_EQ(MaxFileSecForIndex(5), 1800);
    EXPECT_EQ(MaxFileSecForIndex(1), 600);
}

}  // namespace
