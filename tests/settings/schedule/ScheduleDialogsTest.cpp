// The schedule dialogs driven as a person drives them: clicks on the tree, the table's
// drop-downs, the check boxes and the buttons; what they store, and what reaches the engine.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Viewcore.h"
#include "Viewcore/src/os/Clock.h"
#include "core/controls/Edits.h"
#include "core/controls/Prompt.h"
#include "core/controls/SpinButtons.h"
#include "core/db/Db.h"
#include "core/schedule/ScheduleModel.h"
#include "core/services/Globals.h"
#include "fixtures/RtspServer.h"
#include "live/DeviceTreeItems.h"
#include "live/EngineLink.h"
#include "live/LiveGlobals.h"
#include "live/housekeeping/EngineStorageEnv.h"
#include "settings/schedule/AlarmSetDlg.h"
#include "settings/schedule/CameraTree.h"
#include "settings/schedule/CopyScheduleDlg.h"
#include "settings/schedule/RecordSetDlg.h"
#include "settings/schedule/ScheduleListCtrl.h"
#include "settings/schedule/TemplateDlg.h"
#include "tests/fixtures/OpenDeadline.h"
#include "tests/fixtures/Wait.h"
#include "tests/settings/support/SettingsCameras.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace fs = std::filesystem;

namespace {

// Asserts before clicking so that a hidden or disabled widget fails with its class name in the
// message, instead of receiving a click that does nothing. The ASSERT only returns from this
// helper, so the calling test records the failure and goes on.
void Click(QWidget* w) {
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->metaObject()->className();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// Clicks the left part of a check box (its box).
void ClickCheck(QCheckBox* c) {
    // Has the same precondition as Click. The press lands 8 pixels in from the left edge at mid
    // height, so it hits the indicator whatever the width of the label text.
    ASSERT_TRUE(c->isVisible() && c->isEnabled());
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(8, c->height() / 2));
}

// Chooses a template in a weekday's drop-down with the keyboard.
void ChooseTemplate(CScheduleListCtrl* list, int row, int tindex) {
    // Combo(row) is the drop-down in that weekday's row of the table. A null pointer means the row
    // has no drop-down.
    QComboBox* combo = list->Combo(row);
    ASSERT_NE(combo, nullptr);
    // A disabled combo ignores keys and would only fail at the final index check, so this check
    // reports the cause directly.
    ASSERT_TRUE(combo->isEnabled());
    // Arrow keys go to the focused widget, so focus is set before any key click.
    combo->setFocus();
    // Each Down key moves the index by one, so going from 0 to 3 takes three presses. Each
    // direction is capped at nine presses, which covers indexes 0 to 8, so a combo that never
    // moves cannot make the loop run for ever.
    for (int i = 0; i < 9 && combo->currentIndex() < tindex; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    for (int i = 0; i < 9 && combo->currentIndex() > tindex; ++i)
        QTest::keyClick(combo, Qt::Key_Up);
    // Catches a target index past the last entry, or a combo that ignored the keys.
    ASSERT_EQ(combo->currentIndex(), tindex);
}

// Scrolls first so that visualItemRect gives a rectangle inside the viewport. An item outside the
// visible area would give a point the click misses.
void ClickTreeItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    const QRect r = tree->visualItemRect(item);
    // The click goes to the viewport, which is where an item view receives its mouse events. It
    // lands 40 pixels in from the row's left edge, on the row's content rather than its border.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(r.left() + 40, r.center().y()));
}

// Types a whole time into a time edit, starting in its hour section as a click there does.
void TypeTime(QTimeEdit* edit, const char* hhmmss) {
    // Focus comes first, then the hour section is selected, so the typed digits fill hours,
    // minutes and seconds in turn. For example, "080000" becomes 08:00:00 and "080001" becomes
    // 08:00:01.
    edit->setFocus();
    edit->setSelectedSection(QDateTimeEdit::HourSection);
    QTest::keyClicks(edit, hhmmss);
}

// Holds seven template indexes, one per weekday row, in the order LoadWeekSchedule fills them.
struct Week {
    int tindex[7];
};
Week Stored(int cameraId, int type) {
    // Zero-initialised, and the load's return value is not checked, so a load that writes nothing
    // reads as index 0 on every day.
    Week w{};
    LoadWeekSchedule(cameraId, type, w.tindex);
    return w;
}
int RowCount(int cameraId, int type) {
    // Starts at -1, so a count call that writes nothing shows as -1 rather than as an empty
    // schedule.
    int n = -1;
    // Any type other than kTemplateRecord counts the alarm schedule rows.
    type == kTemplateRecord ? DbCountRecordSchedules(cameraId, &n) : DbCountAlarmSchedules(cameraId, &n);
    return n;
}

class ScheduleDialogs : public ::testing::Test {
protected:
    // Runs once per suite, so every test shares one application object.
    static void SetUpTestSuite() { EnsureApp("settings_schedule_dialogs_test"); }
    void SetUp() override {
        // Administrator rights are on for each test. TearDown clears them so the flag does not
        // carry into other suites.
        g_bAdministrator = 1;
        // Every message box goes through this hook. Its text is appended to prompts and 1 is
        // returned as the answer, so no box blocks the test and prompts.back() is always the
        // latest message.
        SetPromptHook([this](const QString& text, bool) {
            prompts.push_back(text.toStdString());
            return 1;
        });
        // Both cameras are made in the first group. Gate is made first, and the dialogs open on
        // it, as the CurrentCamera checks show.
        group = FirstGroup();
        camA = TestCamera(group, "Gate");
        camB = TestCamera(group, "Shed");
        ASSERT_GT(camB, 0);
    }
    void TearDown() override {
        // Removes the recording hook before the fixture, and with it prompts, goes away.
        SetPromptHook(nullptr);
        g_bAdministrator = 0;
    }
    template <class D>
    void ShowDialog(D& d) {
        // Waits for the window to be exposed, so that the QTest clicks that follow reach a mapped
        // window. The template lets any dialog type be passed.
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    }

    // A temporary program directory for each test. The dialogs' database lives at its DbPath,
    // which is why the tests below can open that file directly and change what the dialogs see.
    TempProgramDir home;
    std::vector<std::string> prompts;
    // The group and camera ids set in SetUp.
    int group = 0, camA = 0, camB = 0;
};

TEST_F(ScheduleDialogs, TemplateDialogSavesSlotsAndNamesAsTyped) {
    CTemplateDlg dlg(kTemplateRecord);
    ShowDialog(dlg);
    QListWidget* list = dlg.List();
    // List rows follow template indexes: row 1 is Full Day, row 2 is Template1 and row 4 is
    // Template3.
    ASSERT_EQ(list->count(), 9);

    // Template1 (row 2): slot 1 from 08:00:00 to 08:00:00 is refused, to 08:00:01 is saved.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(2)).center());
    ASSERT_EQ(list->currentRow(), 2);
    // Ticking the slot's box is what enables its time edits, as the next check shows.
    ClickCheck(dlg.SlotCheck(0));
    ASSERT_TRUE(dlg.StartEdit(0)->isEnabled());
    TypeTime(dlg.StartEdit(0), "080000");
    TypeTime(dlg.StopEdit(0), "080000");
    // The edit keeps a stop time equal to the start time as typed, so Save sees the equal pair and
    // refuses it.
    ASSERT_EQ(dlg.StopEdit(0)->time(), QTime(8, 0, 0));
    // Slot 2 in wrong order but not in use does not block.
    ClickCheck(dlg.SlotCheck(1));
    TypeTime(dlg.StartEdit(1), "170000");
    TypeTime(dlg.StopEdit(1), "090000");
    // The second click unticks slot 2. Its reversed times stay in the edits, but Save does not
    // validate them.
    ClickCheck(dlg.SlotCheck(1));
    Click(dlg.SaveButton());
    // There is exactly one prompt, the refusal, with no success message after it.
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts.back(), "The stop time must be greater than the starting time.");
    TemplateRecord t{};
    t.type = kTemplateRecord;
    t.tindex = 2;
    // A return value of 1 is what the test reads as no row stored for index 2.
    EXPECT_EQ(DbGetTemplateByIndex(&t), 1) << "nothing saved";

    TypeTime(dlg.StopEdit(0), "080001");
    Click(dlg.SaveButton());
    EXPECT_EQ(prompts.back(), "Successfully.");
    ASSERT_EQ(DbGetTemplateByIndex(&t), 0);
    EXPECT_EQ(t.slot[0].enable, 1);
    // Times are packed as hours*10000 + minutes*100 + seconds, so 08:00:00 is 80000 and 08:00:01
    // is 80001.
    EXPECT_EQ(t.slot[0].hourbegin * 10000 + t.slot[0].minubegin * 100 + t.slot[0].secondbegin, 80000);
    EXPECT_EQ(t.slot[0].hourend * 10000 + t.slot[0].minuend * 100 + t.slot[0].secondend, 80001);
    // Slot 2 was left unticked, so it is stored disabled.
    EXPECT_EQ(t.slot[1].enable, 0);
    EXPECT_TRUE(dlg.isVisible()) << "Save keeps the dialog open";

    // Rename Template3 (row 4) by a double click, then select and save Full Day: Full Day's
    // slots and Template3's name are written, Template3 keeps no slots.
    const QRect r4 = list->visualItemRect(list->item(4));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r4.center());
    // The first click selects the row and the double click opens the list's inline editor, which
    // findChild then locates as a QLineEdit.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r4.center());
    QLineEdit* editor = list->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Night's shift 100% long");  // apostrophe refused, cut at 14
    // With the apostrophe dropped, "Nights shift 100% long" is cut to its first 14 characters,
    // giving "Nights shift 1".
    EXPECT_EQ(editor->text(), "Nights shift 1");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->item(4)->text() == "Nights shift 1"; }, kDeadlineMs));
    // Committing the rename shows this prompt, yet the list keeps the new name and a later Save
    // writes it.
    EXPECT_EQ(prompts.back(), "Not support!");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(list->currentRow(), 1);
    // Saving with Full Day selected writes Full Day's slots, and also the name still pending for
    // Template3.
    Click(dlg.SaveButton());
    TemplateRecord full{};
    full.type = kTemplateRecord;
    full.tindex = 1;
    ASSERT_EQ(DbGetTemplateByIndex(&full), 0);
    EXPECT_EQ(full.slot[0].enable, 1);
    // The stop time 23:59:59 packs to 235959.
    EXPECT_EQ(full.slot[0].hourend * 10000 + full.slot[0].minuend * 100 + full.slot[0].secondend, 235959);
    EXPECT_EQ(full.slot[1].enable + full.slot[2].enable + full.slot[3].enable, 0);
    TemplateRecord renamed{};
    renamed.type = kTemplateRecord;
    renamed.tindex = 4;
    ASSERT_EQ(DbGetTemplateByIndex(&renamed), 0);
    EXPECT_STREQ(renamed.comment, "Nights shift 1");
    // Template3's slots stay off, because only its name was written.
    EXPECT_EQ(renamed.slot[0].enable, 0);

    // Saving Template1 again without renaming keeps its stored name; Cancel closes.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(2)).center());
    // Selecting Template1 again reloads its saved slot 1, which is ticked.
    EXPECT_TRUE(dlg.SlotCheck(0)->isChecked());
    Click(dlg.SaveButton());
    ASSERT_EQ(DbGetTemplateByIndex(&t), 0);
    // The stored name stays empty, because a Save made without a rename writes no name.
    EXPECT_STREQ(t.comment, "");
    Click(dlg.CancelButton());
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(ScheduleDialogs, RecordDialogWritesSevenRowsThenUpdatesAndCancelKeepsThem) {
    // Creates Template2 at index 3, running from 09:00:00 to 17:30:00, the times the table shows
    // after row 3 picks index 3.
    TestTemplate(kTemplateRecord, 3, 9, 0, 0, 17, 30, 0);  // Template2
    CRecordSetDlg dlg;
    ShowDialog(dlg);
    ASSERT_EQ(dlg.CurrentCamera(), camA) << "the first camera that is not disabled";
    // The table stays disabled until the Enable box is ticked.
    EXPECT_FALSE(dlg.List()->isEnabled()) << "schedule recording is off";
    ClickCheck(dlg.EnableCheck());
    ASSERT_TRUE(dlg.List()->isEnabled());
    // The combo index equals the template index, so choosing 3 in row 3 shows Template2's times in
    // column 2.
    ChooseTemplate(dlg.List(), 3, 3);
    EXPECT_EQ(dlg.List()->item(3, 2)->text(), "09:00:00-17:30:00");
    ChooseTemplate(dlg.List(), 5, 8);  // Template7 has no row yet
    // A template with no stored record shows zero times in the table.
    EXPECT_EQ(dlg.List()->item(5, 2)->text(), "00:00:00-00:00:00");
    Click(dlg.ApplyButton());
    // Apply greys itself out once the save succeeds, and stays so until the next change.
    EXPECT_FALSE(dlg.ApplyButton()->isEnabled());
    // Apply writes one row per weekday, seven in all, including days left at index 0.
    EXPECT_EQ(RowCount(camA, kTemplateRecord), 7);
    const Week first = Stored(camA, kTemplateRecord);
    // Only rows 3 and 5 were changed, so every other day stays at index 0.
    const int want[7] = {0, 0, 0, 3, 0, 8, 0};
    for (int w = 0; w < 7; ++w)
        EXPECT_EQ(first.tindex[w], want[w]) << w;
    TemplateRecord made{};
    made.type = kTemplateRecord;
    made.tindex = 8;
    // Applying a week that names template 8 creates an empty record for it, so it now loads with
    // result 0.
    EXPECT_EQ(DbGetTemplateByIndex(&made), 0) << "the missing template was made empty";
    CameraRecord cam{};
    ASSERT_EQ(DbGetCameraById(camA, &cam), 0);
    EXPECT_EQ(cam.recordenable, 1);

    // Another camera and back: the stored week shows.
    ClickTreeItem(dlg.Tree(), FindCameraItem(dlg.Tree(), camB));
    ASSERT_EQ(dlg.CurrentCamera(), camB);
    EXPECT_EQ(dlg.List()->Combo(3)->currentIndex(), 0);
    ClickTreeItem(dlg.Tree(), FindCameraItem(dlg.Tree(), camA));
    ASSERT_EQ(dlg.CurrentCamera(), camA);
    EXPECT_EQ(dlg.List()->Combo(3)->currentIndex(), 3);
    EXPECT_EQ(dlg.List()->Combo(5)->currentIndex(), 8);

    // OK after a new choice saves first: still seven rows, updated.
    ChooseTemplate(dlg.List(), 0, 1);
    // OK with a pending change saves before it closes.
    Click(dlg.OkButton());
    EXPECT_FALSE(dlg.isVisible());
    // The count is still seven, because the save updates the existing rows rather than adding new
    // ones.
    EXPECT_EQ(RowCount(camA, kTemplateRecord), 7);
    EXPECT_EQ(Stored(camA, kTemplateRecord).tindex[0], 1);

    // Cancel after changes stores nothing.
    CRecordSetDlg again;
    ShowDialog(again);
    ASSERT_EQ(again.CurrentCamera(), camA);
    EXPECT_TRUE(again.EnableCheck()->isChecked());
    ChooseTemplate(again.List(), 0, 2);
    // Changes the template and unticks Enable, then cancels. None of the three checks below sees
    // either change.
    ClickCheck(again.EnableCheck());
    Click(again.CancelButton());
    EXPECT_EQ(Stored(camA, kTemplateRecord).tindex[0], 1);
    ASSERT_EQ(DbGetCameraById(camA, &cam), 0);
    EXPECT_EQ(cam.recordenable, 1);
    EXPECT_EQ(RowCount(camA, kTemplateRecord), 7);
}

TEST_F(ScheduleDialogs, AlarmDialogSavesActionsAndScheduleButNeverTheMotionArea) {
    AlarmRecord motion{};
    motion.cameraid = camA;
    motion.motiongap = 9;
    motion.level = 7;
    std::memset(motion.block, '1', 100);
    // Stores the motion settings first, with gap 9, level 7 and a block of 100 '1' characters. The
    // Apply below must leave all three as they are.
    ASSERT_EQ(SaveAlarmMotion(&motion), 0);

    CAlarmSetDlg dlg;
    ShowDialog(dlg);
    ASSERT_EQ(dlg.CurrentCamera(), camA);
    // A camera without actions shows 1 image, 30 s post record, 0 s pre record, sound 1.
    EXPECT_EQ(dlg.ImageCountEdit()->text(), "1");
    EXPECT_EQ(dlg.PostRecordEdit()->text(), "30");
    EXPECT_EQ(dlg.PreRecordEdit()->text(), "0");
    EXPECT_EQ(dlg.SoundList()->currentIndex(), 0);
    // The image count stays disabled while Capture is off.
    EXPECT_FALSE(dlg.ImageCountEdit()->isEnabled());

    ClickCheck(dlg.EnableCheck());
    // Capture off: its count stays disabled while Enable goes on and off.
    EXPECT_FALSE(dlg.ImageCountEdit()->isEnabled());
    ClickCheck(dlg.CaptureCheck());
    ASSERT_TRUE(dlg.ImageCountEdit()->isEnabled());
    dlg.ImageCountEdit()->setFocus();
    dlg.ImageCountEdit()->selectAll();
    QTest::keyClicks(dlg.ImageCountEdit(), "7");
    // Typing 7 leaves "5", because the edit holds at its maximum, as the spin test also shows.
    EXPECT_EQ(dlg.ImageCountEdit()->text(), "5");
    ClickCheck(dlg.RecordCheck());
    dlg.PostRecordEdit()->setFocus();
    dlg.PostRecordEdit()->selectAll();
    // Select-all followed by Backspace empties the field.
    QTest::keyClick(dlg.PostRecordEdit(), Qt::Key_Backspace);  // emptied
    EXPECT_EQ(dlg.PostRecordEdit()->text(), "");
    dlg.PreRecordEdit()->setFocus();
    dlg.PreRecordEdit()->selectAll();
    QTest::keyClicks(dlg.PreRecordEdit(), "3");
    ClickCheck(dlg.AudioCheck());
    dlg.SoundList()->setFocus();
    // One Down moves the sound choice from index 0 to 1, which is stored as soundtype 1.
    QTest::keyClick(dlg.SoundList(), Qt::Key_Down);
    ClickCheck(dlg.ForceDecodeCheck());
    ChooseTemplate(dlg.List(), 2, 1);
    Click(dlg.ApplyButton());

    AlarmRecord a{};
    a.cameraid = camA;
    ASSERT_EQ(DbGetAlarmByCameraId(&a), 0);
    EXPECT_EQ(a.enableimage, 1);
    EXPECT_EQ(a.imagenum, 5);
    EXPECT_EQ(a.enablevideo, 1);
    EXPECT_EQ(a.videoduration, 30) << "an emptied post record stores the 30 it shows";
    EXPECT_EQ(a.videopresave, 3);
    EXPECT_EQ(a.enableaudio, 1);
    EXPECT_EQ(a.soundtype, 1);
    // The motion fields keep the values saved before the dialog opened.
    EXPECT_EQ(a.motiongap, 9);
    EXPECT_EQ(a.level, 7);
    EXPECT_EQ(std::string(a.block), std::string(100, '1'));
    CameraRecord cam{};
    ASSERT_EQ(DbGetCameraById(camA, &cam), 0);
    EXPECT_EQ(cam.alarmenable, 1);
    EXPECT_EQ(cam.forcedecode, 1);
    EXPECT_EQ(RowCount(camA, kTemplateAlarm), 7);
    EXPECT_EQ(Stored(camA, kTemplateAlarm).tindex[2], 1);
    // The alarm dialog writes alarm schedule rows only, so camA's record table stays empty.
    EXPECT_EQ(RowCount(camA, kTemplateRecord), 0);

    // Reopened, the emptied edit shows 30; Cancel after changes stores nothing.
    CAlarmSetDlg again;
    ShowDialog(again);
    EXPECT_EQ(again.PostRecordEdit()->text(), "30");
    EXPECT_TRUE(again.AudioCheck()->isChecked());
    // Makes three changes and then cancels. The reads below find audio, alarm enable and day 2's
    // template just as Apply left them.
    ClickCheck(again.AudioCheck());
    ChooseTemplate(again.List(), 2, 0);
    ClickCheck(again.EnableCheck());
    Click(again.CancelButton());
    AlarmRecord b{};
    b.cameraid = camA;
    ASSERT_EQ(DbGetAlarmByCameraId(&b), 0);
    EXPECT_EQ(b.enableaudio, 1);
    ASSERT_EQ(DbGetCameraById(camA, &cam), 0);
    EXPECT_EQ(cam.alarmenable, 1);
    EXPECT_EQ(Stored(camA, kTemplateAlarm).tindex[2], 1);
}

TEST_F(ScheduleDialogs, CopyDialogCopiesToTheTickedCamerasOnly) {
    const int camC = TestCamera(group, "Barn");
    const int other = TestGroup("Street");
    const int camD = TestCamera(other, "Corner");
    // Gives camA template 1 on all seven days, with alarms enabled, as the source of the copy.
    const int week[7] = {1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(SaveWeekSchedule(camA, kTemplateAlarm, week), 0);
    ASSERT_EQ(DbSetCameraAlarmEnable(camA, 1), 0);

    // The first argument picks the schedule kind. With 2 the motion option is visible; with 1, in
    // the record copy at the end, it and the action option are hidden.
    CCopyScheduleDlg dlg(2, camA);
    ShowDialog(dlg);
    // The source camera is left out of its own list of targets.
    EXPECT_EQ(FindCameraItem(dlg.Tree(), camA), nullptr) << "the source is not listed";
    EXPECT_TRUE(dlg.MotionCheck()->isVisible());
    // A click on a group's name ticks the group and its cameras; a click on one of them clears
    // it, its group and Select All.
    QTreeWidgetItem* yard = dlg.Tree()->topLevelItem(0);
    ClickTreeItem(dlg.Tree(), yard);
    EXPECT_EQ(yard->checkState(0), Qt::Checked);
    EXPECT_EQ(FindCameraItem(dlg.Tree(), camB)->checkState(0), Qt::Checked);
    EXPECT_EQ(FindCameraItem(dlg.Tree(), camC)->checkState(0), Qt::Checked);
    // Unticking camC also clears the group's tick, while camB stays ticked.
    ClickTreeItem(dlg.Tree(), FindCameraItem(dlg.Tree(), camC));
    EXPECT_EQ(FindCameraItem(dlg.Tree(), camC)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(yard->checkState(0), Qt::Unchecked);
    // With Enable ticked, the copy also sets alarmenable on each target, as the check on camB
    // below shows.
    ClickCheck(dlg.EnableCheck());
    Click(dlg.SaveButton());
    EXPECT_EQ(prompts.back(), "Successfully.");
    // After a successful copy, Save keeps the dialog open.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(RowCount(camB, kTemplateAlarm), 7);
    // camC was cleared and camD was never ticked, so neither received rows.
    EXPECT_EQ(RowCount(camC, kTemplateAlarm), 0);
    EXPECT_EQ(RowCount(camD, kTemplateAlarm), 0);
    CameraRecord b{};
    ASSERT_EQ(DbGetCameraById(camB, &b), 0);
    EXPECT_EQ(b.alarmenable, 1);

    // Select All, then Cancel: nothing more is copied.
    ClickCheck(dlg.SelectAllCheck());
    // Select All ticks cameras in every group, camD included.
    EXPECT_EQ(FindCameraItem(dlg.Tree(), camD)->checkState(0), Qt::Checked);
    Click(dlg.CancelButton());
    // Cancel does not act on the new ticks.
    EXPECT_EQ(RowCount(camD, kTemplateAlarm), 0);

    // The record copy hides the alarm options.
    CCopyScheduleDlg record(1, camA);
    ShowDialog(record);
    EXPECT_FALSE(record.MotionCheck()->isVisible());
    EXPECT_FALSE(record.ActionCheck()->isVisible());
}

// The tree menu and the buttons that open the template and copy dialogs.
TEST_F(ScheduleDialogs, TreeMenuAndTheTemplateAndCopyButtons) {
    CRecordSetDlg dlg;
    ShowDialog(dlg);
    ASSERT_EQ(dlg.CurrentCamera(), camA);
    // Both flags are set in the database after the dialog has already loaded camA.
    ASSERT_EQ(DbSetCameraRecordEnable(camA, 1), 0);
    ASSERT_EQ(DbSetCameraRecordEnable(camB, 1), 0);

    // "Disable All" on the group clears the flag of each of its cameras.
    QTreeWidgetItem* groupItem = dlg.Tree()->topLevelItem(0);
    bool chosen = false;
    // A zero-delay timer fires once an event loop runs, which here is the context menu's own loop.
    // It triggers the enabled action whose cmdId property is 32895 by pressing Return, which
    // closes the menu.
    QTimer::singleShot(0, [&chosen]() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        for (QAction* a : menu->actions()) {
            if (a->property("cmdId").toInt() == 32895 && a->isEnabled()) {
                chosen = true;
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        }
    });
    const QRect r = dlg.Tree()->visualItemRect(groupItem);
    // A right click, and the context-menu event the window system sends with it.
    QWidget* viewport = dlg.Tree()->viewport();
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, r.center());
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, r.center(), viewport->mapToGlobal(r.center()));
    // sendEvent is synchronous: the menu runs and the timer's choice is made before it returns, so
    // chosen can be asserted straight after.
    QApplication::sendEvent(viewport, &menuEvent);
    ASSERT_TRUE(chosen);
    CameraRecord a{}, b{};
    ASSERT_EQ(DbGetCameraById(camA, &a), 0);
    ASSERT_EQ(DbGetCameraById(camB, &b), 0);
    // The two flags sum to 0, so both were cleared.
    EXPECT_EQ(a.recordenable + b.recordenable, 0);
    EXPECT_FALSE(dlg.EnableCheck()->isChecked()) << "the current camera was loaded again";

    // Time Template opens the template dialog for record templates; Cancel comes back.
    ClickCheck(dlg.EnableCheck());
    bool templates = false;
    // The same pattern is used for a modal dialog. The timer fires inside the loop that the
    // button's click starts and cancels the dialog, so the Click below returns.
    QTimer::singleShot(0, [&templates]() {
        if (auto* t = qobject_cast<CTemplateDlg*>(QApplication::activeModalWidget())) {
            templates = true;
            QTest::mouseClick(t->CancelButton(), Qt::LeftButton);
        }
    });
    Click(dlg.TemplateButton());
    EXPECT_TRUE(templates);
    EXPECT_TRUE(dlg.EnableCheck()->isChecked()) << "the Enable choice survives the template dialog";

    // Copy To: the tree is rebuilt and the same camera is selected again.
    bool copy = false;
    // Cancels the copy dialog from inside its modal loop. copy records that the dialog was
    // actually the active modal widget.
    QTimer::singleShot(0, [&copy]() {
        if (auto* c = qobject_cast<CCopyScheduleDlg*>(QApplication::activeModalWidget())) {
            copy = true;
            QTest::mouseClick(c->CancelButton(), Qt::LeftButton);
        }
    });
    Click(dlg.CopyButton());
    EXPECT_TRUE(copy);
    EXPECT_EQ(dlg.CurrentCamera(), camA);
    // After the copy dialog closes, the rebuilt tree's current item is camA's item again.
    EXPECT_EQ(dlg.Tree()->currentItem(), FindCameraItem(dlg.Tree(), camA));
}

// A statement that fails is reported as a failure, never as a success.
TEST_F(ScheduleDialogs, FailedSavesSaySo) {
    CRecordSetDlg dlg;
    ShowDialog(dlg);
    ASSERT_EQ(dlg.CurrentCamera(), camA);
    // The template dialog opens and loads before the tables are dropped, so only its save meets
    // the missing table.
    CTemplateDlg templates(kTemplateAlarm);
    ShowDialog(templates);
    sqlite3* db = nullptr;
    // A second connection to the same database file drops the record schedule table and the
    // template table while the dialogs stay open.
    ASSERT_EQ(sqlite3_open(home.DbPath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE rschedule; DROP TABLE templet;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    ClickCheck(dlg.EnableCheck());
    Click(dlg.ApplyButton());
    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts.back(), "Failed!");
    // The failed save leaves Apply enabled, so the change can still be applied.
    EXPECT_TRUE(dlg.ApplyButton()->isEnabled()) << "not marked as applied";
    // OK tries the save again, fails with the same prompt, and does not close.
    Click(dlg.OkButton());
    EXPECT_EQ(prompts.back(), "Failed!");
    EXPECT_TRUE(dlg.isVisible()) << "OK keeps the dialog open when the save failed";

    QListWidget* list = templates.List();
    // Selects Full Day and saves it into the dropped template table.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(1)).center());
    Click(templates.SaveButton());
    EXPECT_EQ(prompts.back(), "Failed!");
}

// A schedule saved in the dialog reaches the engine camera, whose own time check runs it: at a
// fixed clock the recording starts at the first minute of the slot and stops after its last.
TEST_F(ScheduleDialogs, SavedRecordScheduleStartsAndStopsTheEngineRecordingAtItsEdges) {
    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    // A manual clock set one minute before the slot opens. OsSetClock makes the engine read this
    // clock in place of the system time.
    OsManualClock clock(2024, 1, 3, 7, 59, 0);  // a Wednesday
    OsSetClock(&clock);
    CIpCameraManager::GetInstance();
    // Adds the camera directly to the engine under camA's id, so the dialog's save reaches it.
    CIpCamera* cam = live::eng::AddIpCamera(camA, "Gate", "127.0.0.1", false);
    ASSERT_NE(cam, nullptr);
    const fs::path root = fs::path(home.Path()) / "rec";
    fs::create_directories(root);
    // The record directory parameter is set to root, so the save directory pushed to the camera
    // must start with it.
    ASSERT_EQ(DbSetParamString(kParamRecordDir, root.c_str()), 0);
    const ztx::fixtures::LongOpenDeadline longOpen;
    ASSERT_EQ(live::eng::OpenMainStreamVideo(cam, server.Url("/h264", true), false), 0);
    // Waits for the main stream to open, so recording has pictures to write.
    ASSERT_TRUE(QTest::qWaitFor([&] { return live::eng::IsMainVideoOpenSuc(cam); }, kDeadlineMs));
    // Template1, at index 2, runs from 08:00:00 to 08:01:30.
    TestTemplate(kTemplateRecord, 2, 8, 0, 0, 8, 1, 30);  // Template1 08:00:00-08:01:30

    CRecordSetDlg dlg;
    ShowDialog(dlg);
    ASSERT_EQ(dlg.CurrentCamera(), camA);
    ClickCheck(dlg.EnableCheck());
    // Row 3 is the weekday row the test treats as Wednesday, the clock's day, so Template1 applies
    // only on that day.
    ChooseTemplate(dlg.List(), 3, 2);
    Click(dlg.OkButton());
    ASSERT_FALSE(dlg.isVisible());

    // rfind(prefix, 0) == 0 is a prefix test: the camera's save directory starts with root.
    EXPECT_EQ(cam->GetSaveDir().rfind(root.string(), 0), 0u) << "pushed with the stored root";
    EXPECT_FALSE(cam->m_TimeManager.CheckAutoSaveTime());
    clock.Set(2024, 1, 3, 8, 0, 0);
    EXPECT_TRUE(cam->m_TimeManager.CheckAutoSaveTime());
    // Waits for the record flags to contain the value 4, which the failure message reports as
    // schedule recording starting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (cam->m_nRecordFlags.load() & 4) != 0; }, kDeadlineMs))
        << "schedule recording did not start at 08:00";
    // The file is made at its first picture, and reaches the disk with the writer's first flush.
    std::string recording;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            recording = cam->GetAviRecordPath();
            std::error_code ec;
            // With an error_code, file_size signals failure through ec and returns the all-ones
            // value, which is greater than 0, so !ec is also required. The path stays empty until
            // the first picture creates the file.
            return !recording.empty() && fs::file_size(recording, ec) > 0 && !ec;
        },
        kDeadlineMs))
        << recording;
    // 08:01:59 still counts as inside although the slot ends at 08:01:30. 08:02:00 is the first
    // time outside, so the check runs through the slot's last minute.
    clock.Set(2024, 1, 3, 8, 1, 59);
    EXPECT_TRUE(cam->m_TimeManager.CheckAutoSaveTime());
    clock.Set(2024, 1, 3, 8, 2, 0);
    EXPECT_FALSE(cam->m_TimeManager.CheckAutoSaveTime());
    // A save AVI type of 0 is what the test waits for as recording stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cam->GetSaveAviType() == 0; }, kDeadlineMs))
        << "schedule recording did not stop after 08:01";
    // Thursday at 08:00 is outside: the schedule was only for Wednesday.
    clock.Set(2024, 1, 4, 8, 0, 0);
    // The day after, at the same hour, is outside, because only row 3 was given the template.
    EXPECT_FALSE(cam->m_TimeManager.CheckAutoSaveTime());

    bool avi = false;
    for (const auto& f : fs::recursive_directory_iterator(root))
        avi = avi || f.path().extension() == ".avi";
    EXPECT_TRUE(avi);
    // The engine is torn down before the real clock is restored.
    CIpCameraManager::DeleteInstance();
    OsSetClock(nullptr);
}

// Recording moved to the second folder because the first is full; a save in any schedule dialog
// (Apply in Record Schedule and Alarm Schedule, the tree menu, Copy To) keeps it there.
TEST_F(ScheduleDialogs, SavesKeepTheCameraOnTheFolderInUseWhenTheFirstIsFull) {
    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    const fs::path full = fs::path(home.Path()) / "full", roomy = fs::path(home.Path()) / "roomy";
    fs::create_directories(full);
    fs::create_directories(roomy);
    // Both roots are stored in one parameter, joined by ';', with full listed first.
    ASSERT_EQ(DbSetParamString(kParamRecordDir, (full.string() + ";" + roomy.string()).c_str()), 0);
    // Reports 10 for full and 50000 for any other root. The lambda captures full by reference, and
    // the source is cleared at the end of the test.
    live::hk::SetFreeSpaceSource(
        [&](const std::string& root) { return root == full.string() ? 10.0 : 50000.0; });
    // The recording root as the connection thread's first pass chooses it.
    live::hk::CEngineStorageEnv env;
    // Makes the same choice as the connection thread. It picks roomy because full reports little
    // space, as the next line asserts.
    live::SetRecordDrive(
        QString::fromStdString(live::hk::ChooseRecordRoot(env, live::hk::ReadStorageSettings())));
    ASSERT_EQ(live::RecordDrive().toStdString(), roomy.string());

    CIpCameraManager::GetInstance();
    CIpCamera* a = live::eng::AddIpCamera(camA, "Gate", "127.0.0.1", false);
    CIpCamera* b = live::eng::AddIpCamera(camB, "Shed", "127.0.0.1", false);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // Both engine cameras start out saving to roomy.
    for (CIpCamera* cam : {a, b})
        cam->SetSaveDir(roomy.string());
    ASSERT_EQ(live::eng::OpenMainStreamVideo(a, server.Url("/h264", true), false), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return live::eng::IsMainVideoOpenSuc(a); }, kDeadlineMs));
    TestTemplate(kTemplateRecord, 2, 0, 0, 0, 23, 59, 59);  // Template1: all day
    TestTemplate(kTemplateAlarm, 2, 0, 0, 0, 23, 59, 59);
    // The prefix carries a trailing "/", so only paths inside roomy match, not a sibling folder
    // whose name starts with roomy.
    auto inRoomy = [&](CIpCamera* cam) { return cam->GetSaveDir().rfind(roomy.string() + "/", 0) == 0; };

    // Record Schedule: every day, all day; Apply.
    CRecordSetDlg record;
    ShowDialog(record);
    ASSERT_EQ(record.CurrentCamera(), camA);
    ClickCheck(record.EnableCheck());
    // Gives every day template 2, which is the all-day Template1.
    for (int day = 0; day < 7; ++day)
        ChooseTemplate(record.List(), day, 2);
    Click(record.ApplyButton());
    EXPECT_TRUE(inRoomy(a)) << "Apply in Record Schedule: " << a->GetSaveDir();
    // The all-day schedule starts recording, and the first file path must lie under roomy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a->GetAviRecordPath().empty(); }, kDeadlineMs));
    EXPECT_EQ(a->GetAviRecordPath().rfind(roomy.string() + "/", 0), 0u) << a->GetAviRecordPath();

    // The tree menu: Enable All on the group.
    bool chosen = false;
    // Triggers the enabled action whose cmdId property is 32894, from inside the menu's loop, as
    // the earlier menu test does.
    QTimer::singleShot(0, [&chosen]() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        for (QAction* action : menu->actions()) {
            if (action->property("cmdId").toInt() == 32894 && action->isEnabled()) {
                chosen = true;
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        }
    });
    QWidget* viewport = record.Tree()->viewport();
    const QRect groupRow = record.Tree()->visualItemRect(record.Tree()->topLevelItem(0));
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, groupRow.center());
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, groupRow.center(),
                                viewport->mapToGlobal(groupRow.center()));
    QApplication::sendEvent(viewport, &menuEvent);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(inRoomy(a)) << "the tree menu: " << a->GetSaveDir();

    // Copy To: camera A's week onto camera B.
    bool copied = false;
    // Runs inside the copy dialog's modal loop. It ticks camB, saves, records whether the tick
    // held, then cancels so Click returns.
    QTimer::singleShot(0, [&]() {
        auto* c = qobject_cast<CCopyScheduleDlg*>(QApplication::activeModalWidget());
        if (c == nullptr)
            return;
        ClickTreeItem(c->Tree(), FindCameraItem(c->Tree(), camB));
        QTest::mouseClick(c->SaveButton(), Qt::LeftButton);
        copied = FindCameraItem(c->Tree(), camB)->checkState(0) == Qt::Checked;
        QTest::mouseClick(c->CancelButton(), Qt::LeftButton);
    });
    Click(record.CopyButton());
    ASSERT_TRUE(copied);
    // The copy gave camB seven record rows.
    EXPECT_EQ(RowCount(camB, kTemplateRecord), 7);
    EXPECT_TRUE(inRoomy(b)) << "Copy To: " << b->GetSaveDir();
    EXPECT_TRUE(inRoomy(a));
    Click(record.CancelButton());

    // Alarm Schedule: Apply.
    CAlarmSetDlg alarm;
    ShowDialog(alarm);
    ASSERT_EQ(alarm.CurrentCamera(), camA);
    ClickCheck(alarm.EnableCheck());
    // Sets row 1 to template 2 in the alarm week.
    ChooseTemplate(alarm.List(), 1, 2);
    Click(alarm.ApplyButton());
    EXPECT_TRUE(inRoomy(a)) << "Apply in Alarm Schedule: " << a->GetSaveDir();
    Click(alarm.CancelButton());

    // Recording goes on in the second folder; nothing went to the full one.
    const std::string before = a->GetAviRecordPath();
    // Makes the engine start a new file after 2 seconds, so a path chosen after all the saves can
    // be checked.
    CIpCameraManager::GetInstance()->SetMaxFileSec(2);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !a->GetAviRecordPath().empty() && a->GetAviRecordPath() != before; }, kDeadlineMs));
    EXPECT_EQ(a->GetAviRecordPath().rfind(roomy.string() + "/", 0), 0u) << a->GetAviRecordPath();
    CIpCameraManager::DeleteInstance();
    // Clears the free-space source and the record drive so that the settings made by this test do
    // not reach later tests.
    live::hk::SetFreeSpaceSource({});
    live::SetRecordDrive(QString());
    // No .avi file exists anywhere under the full folder.
    for (const auto& f : fs::recursive_directory_iterator(full))
        EXPECT_NE(f.path().extension(), ".avi") << f.path();
}

}  // namespace

// A rename whose save failed is written by the next Save once the database takes it again.
TEST_F(ScheduleDialogs, RenameOfAFailedSaveIsKeptForTheNextSave) {
    CTemplateDlg dlg(kTemplateRecord);
    ShowDialog(dlg);
    QListWidget* list = dlg.List();
    const QRect r4 = list->visualItemRect(list->item(4));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r4.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r4.center());
    QLineEdit* editor = list->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // Leaves "Weekend" as a rename that has not been saved yet.
    QTest::keyClicks(editor, "Weekend");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->item(4)->text() == "Weekend"; }, kDeadlineMs));

    // The two triggers abort every insert and every update on templet, so the Save fails whichever
    // row it writes.
    const std::string block =
        "CREATE TRIGGER no_templets BEFORE INSERT ON templet BEGIN SELECT RAISE(ABORT, 'full'); END;"
        "CREATE TRIGGER no_templet_updates BEFORE UPDATE ON templet BEGIN SELECT RAISE(ABORT, 'full'); END;";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(home.DbPath().c_str(), &db), SQLITE_OK);
    // The triggers are created through a second connection, and the dialog's writes to the same
    // file meet them.
    ASSERT_EQ(sqlite3_exec(db, block.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    Click(dlg.SaveButton());
    EXPECT_EQ(prompts.back(), "Failed!");
    // Dropping both triggers lets the table accept writes again.
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER no_templets; DROP TRIGGER no_templet_updates;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // This second Save is made without a new rename, yet it writes "Weekend": the pending name
    // outlived the failed save.
    Click(dlg.SaveButton());
    EXPECT_EQ(prompts.back(), "Successfully.");
    TemplateRecord renamed{};
    renamed.type = kTemplateRecord;
    renamed.tindex = 4;
    ASSERT_EQ(DbGetTemplateByIndex(&renamed), 0);
    EXPECT_STREQ(renamed.comment, "Weekend");
}

// The up-down arrows beside the action edits step them within their ranges and mark the change.
TEST_F(ScheduleDialogs, AlarmActionSpinsStepTheirEditsWithinTheirRanges) {
    CAlarmSetDlg dlg;
    ShowDialog(dlg);
    ClickCheck(dlg.EnableCheck());
    // The image count's spin stays off while Capture is off.
    EXPECT_FALSE(dlg.ImageCountSpin()->isEnabled()) << "off with its edit";
    ClickCheck(dlg.CaptureCheck());
    ClickCheck(dlg.RecordCheck());
    // Applying first greys Apply out, so the later check shows that the steps alone enable it
    // again.
    Click(dlg.ApplyButton());
    ASSERT_FALSE(dlg.ApplyButton()->isEnabled());
    ASSERT_TRUE(dlg.ImageCountSpin()->isEnabled());

    struct Case {
        CSpinButtons* spin;
        CFilterEdit* edit;
        bool up;
        int clicks;
        const char* shown;
    };
    // Cases run in order on shared edits, each starting from the value the previous one left.
    // Image count goes 1 to 3 after two ups, stays at 5 after six more, and drops to 1 after nine
    // downs. Pre record stays at 0, then reaches 9 after twelve ups. Post record goes 30 to 31,
    // then to 29.
    const Case cases[] = {
        {dlg.ImageCountSpin(), dlg.ImageCountEdit(), true, 2, "3"},
        {dlg.ImageCountSpin(), dlg.ImageCountEdit(), true, 6, "5"},  // the edit keeps its maximum
        {dlg.ImageCountSpin(), dlg.ImageCountEdit(), false, 9, "1"},
        {dlg.PreRecordSpin(), dlg.PreRecordEdit(), false, 1, "0"},
        {dlg.PreRecordSpin(), dlg.PreRecordEdit(), true, 12, "9"},
        {dlg.PostRecordSpin(), dlg.PostRecordEdit(), true, 1, "31"},
        {dlg.PostRecordSpin(), dlg.PostRecordEdit(), false, 2, "29"},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < c.clicks; ++i)
            Click(c.up ? c.spin->UpButton() : c.spin->DownButton());
        EXPECT_EQ(c.edit->text().toStdString(), c.shown);
    }
    EXPECT_TRUE(dlg.ApplyButton()->isEnabled()) << "a step is a change to apply";
    // The Up key in the edit steps too.
    dlg.PostRecordEdit()->setFocus();
    // From 29, one Up key gives 30.
    QTest::keyClick(dlg.PostRecordEdit(), Qt::Key_Up);
    EXPECT_EQ(dlg.PostRecordEdit()->text(), "30");
    ClickCheck(dlg.RecordCheck());
    // Unticking Record also disables the pre-record spin.
    EXPECT_FALSE(dlg.PreRecordSpin()->isEnabled());
}

// The camera tree shows each camera's state: online, offline or disabled, and groups as groups.
TEST_F(ScheduleDialogs, CameraTreeShowsTheStatusPictures) {
    const int camC = TestCamera(group, "Dock");
    // Gives the three cameras the statuses 1, 2 and 0.
    ASSERT_EQ(DbSetCameraStatus(camA, 1), 0);
    ASSERT_EQ(DbSetCameraStatus(camB, 2), 0);
    ASSERT_EQ(DbSetCameraStatus(camC, 0), 0);
    // QIcon has no equality operator, so icons are compared by their images rendered at 20 by 20
    // pixels.
    const auto same = [](const QIcon& a, const QIcon& b) {
        return a.pixmap(20, 20).toImage() == b.pixmap(20, 20).toImage();
    };
    CRecordSetDlg dlg;
    ShowDialog(dlg);
    QTreeWidgetItem* a = FindCameraItem(dlg.Tree(), camA);
    ASSERT_NE(a, nullptr);
    // The group item uses icon 0. Status 1 maps to icon 1, status 2 to icon 3 and status 0 to icon
    // 4.
    EXPECT_TRUE(same(a->parent()->icon(0), live::DeviceTreeIcon(0)));
    EXPECT_TRUE(same(a->icon(0), live::DeviceTreeIcon(1)));
    EXPECT_TRUE(same(FindCameraItem(dlg.Tree(), camB)->icon(0), live::DeviceTreeIcon(3)));
    EXPECT_TRUE(same(FindCameraItem(dlg.Tree(), camC)->icon(0), live::DeviceTreeIcon(4)));
    // Icons 1 and 3 must differ, otherwise the two camera checks above could pass on the same
    // picture.
    EXPECT_FALSE(same(live::DeviceTreeIcon(1), live::DeviceTreeIcon(3)));
}

// The template list marks the selected row with its picture, also after a click moves it.
TEST_F(ScheduleDialogs, TemplateListMarksTheSelectedRow) {
    CTemplateDlg dlg(kTemplateAlarm);
    ShowDialog(dlg);
    QListWidget* list = dlg.List();
    const QImage marked = CTemplateDlg::RowIcon(true).pixmap(24, 24).toImage();
    const QImage plain = CTemplateDlg::RowIcon(false).pixmap(24, 24).toImage();
    // The two pictures must differ, otherwise the row checks below prove nothing.
    ASSERT_NE(marked, plain);
    // Lists every row whose icon renders as the marked picture.
    const auto markedRows = [&] {
        std::vector<int> rows;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->icon().pixmap(24, 24).toImage() == marked)
                rows.push_back(i);
        return rows;
    };
    // When the dialog opens, row 0 is selected and is the only marked row.
    EXPECT_EQ(markedRows(), std::vector<int>{0});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(3)).center());
    EXPECT_EQ(markedRows(), std::vector<int>{3});
    // The row that lost the selection returns to the plain picture.
    EXPECT_EQ(list->item(0)->icon().pixmap(24, 24).toImage(), plain);
}
