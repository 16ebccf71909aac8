/*
 * Tests the schedule model's database round trips: a camera's week as seven day rows, templates
 * with their slots and comment, the one alarm row that motion and action settings share, and the
 * conversion between the motion grid and its stored block. Each test gets a fresh program folder,
 * so every table starts empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/db/Db.h"
#include "core/schedule/ScheduleModel.h"
#include "tests/support/TempProgramDir.h"

namespace {

class ScheduleModelTest : public ::testing::Test {
protected:
    TempProgramDir home;
};

TEST_F(ScheduleModelTest, WeekScheduleWritesSevenRowsOnceAndCreatesMissingTemplates) {
    int days[7] = {};
    // Camera 5 has no rows yet, so each day reads as template 0.
    ASSERT_EQ(LoadWeekSchedule(5, kTemplateRecord, days), 0);
    for (const int d : days)
        EXPECT_EQ(d, 0);  // no rows: "Null Template" everywhere

    const int chosen[7] = {1, 1, 4, 1, 1, 0, 0};
    ASSERT_EQ(SaveWeekSchedule(5, kTemplateRecord, chosen), 0);
    // Saving the same week twice replaces the rows, leaving seven rather than fourteen.
    ASSERT_EQ(SaveWeekSchedule(5, kTemplateRecord, chosen), 0);
    int count = 0;
    ASSERT_EQ(DbCountRecordSchedules(5, &count), 0);
    EXPECT_EQ(count, 7);
    ASSERT_EQ(LoadWeekSchedule(5, kTemplateRecord, days), 0);
    for (int w = 0; w < 7; ++w)
        EXPECT_EQ(days[w], chosen[w]) << w;

    // Template index 4 was chosen but never saved; saving the week created it with every slot
    // disabled, and it displays as Template3.
    TemplateRecord made{};
    made.type = kTemplateRecord;
    made.tindex = 4;
    ASSERT_EQ(DbGetTemplateByIndex(&made), 0);
    for (const TemplateSlot& s : made.slot)
        EXPECT_EQ(s.enable, 0);
    EXPECT_EQ(TemplateDisplayName(made), "Template3");
}

TEST_F(ScheduleModelTest, TemplateSaveAndReadKeepEverySlotField) {
    TemplateRecord t{};
    t.type = kTemplateAlarm;
    t.tindex = 2;
    t.slot[3] = TemplateSlot{1, 8, 17, 5, 45, 30, 59};
    std::strcpy(t.comment, "Nachtschicht \xE2\x82\xAC");
    ASSERT_EQ(DbSaveTemplate(&t, 1), 0);
    TemplateRecord back{};
    back.id = t.id;
    ASSERT_EQ(DbGetTemplateById(&back), 0);
    EXPECT_EQ(std::memcmp(&back.slot, &t.slot, sizeof(t.slot)), 0);
    back.type = kTemplateAlarm;
    back.tindex = 2;
    ASSERT_EQ(DbGetTemplateByIndex(&back), 0);
    EXPECT_STREQ(back.comment, t.comment);
    // A template with a comment shows the comment as its name.
    EXPECT_EQ(TemplateDisplayName(back).toStdString(), std::string(t.comment));
}

TEST_F(ScheduleModelTest, AlarmActionsAndMotionShareOneRow) {
    AlarmRecord motion{};
    motion.cameraid = 3;
    motion.level = 7;
    std::memset(motion.block, '1', kMotionCells);
    ASSERT_EQ(SaveAlarmMotion(&motion), 0);
    AlarmRecord actions{};
    actions.cameraid = 3;
    actions.enablevideo = 1;
    actions.videoduration = 30;
    // Motion and actions go in by separate calls for camera 3; the read-back shows that each call
    // kept the other's fields.
    ASSERT_EQ(SaveAlarmActions(&actions), 0);
    AlarmRecord back{};
    back.cameraid = 3;
    ASSERT_EQ(DbGetAlarmByCameraId(&back), 0);
    EXPECT_EQ(back.level, 7);
    EXPECT_EQ(back.enablevideo, 1);
    EXPECT_EQ(back.enableimage, 0);
    EXPECT_EQ(std::strlen(back.block), static_cast<std::size_t>(kMotionCells));
    EXPECT_STREQ(AlarmSoundFile(5), "AlarmAudio2.wav");
}

TEST(MotionBlockTest, GridAndBlockConvertBothWays) {
    char grid[kMotionCells];
    // Marks every cell whose index is a multiple of 3, so the round trip checks a mixed pattern in
    // both directions.
    for (int i = 0; i < kMotionCells; ++i)
        grid[i] = (i * 7 % 3) == 0 ? '1' : '0';
    char block[kMotionCells + 1];
    MotionGridToBlock(grid, block);
    char back[kMotionCells];
    std::memset(back, '0', sizeof(back));
    MotionBlockToGrid(block, back);
    EXPECT_EQ(std::memcmp(grid, back, sizeof(grid)), 0);

    // 24 characters fill column 0 only.
    std::memset(back, '0', sizeof(back));
    // The block is column-major with 24 characters per column, while the grid is row-major, so 24
    // ones land at the start of each grid row.
    MotionBlockToGrid(std::string(24, '1').c_str(), back);
    for (int r = 0; r < kMotionRows; ++r) {
        EXPECT_EQ(back[r * kMotionColumns], '1');
        EXPECT_EQ(back[r * kMotionColumns + 1], '0');
    }
}

}  // namespace
