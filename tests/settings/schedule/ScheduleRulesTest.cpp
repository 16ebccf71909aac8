// Template checks, alarm edit values and copying schedules, against a real settings database.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/db/Db.h"
#include "core/schedule/ScheduleModel.h"
#include "core/schedule/SchedulePush.h"
#include "settings/schedule/ScheduleRules.h"
#include "tests/settings/support/SettingsCameras.h"
#include "tests/support/TempProgramDir.h"

namespace {

// Builds a TemplateSlot from start and stop written as hour, minute, second, reordering them into
// the struct's field order of both hours, both minutes, then both seconds; for example Span(1, 8,
// 0, 0, 9, 0, 0) yields {1, 8, 9, 0, 0, 0, 0}.
TemplateSlot Span(int on, int h1, int m1, int s1, int h2, int m2, int s2) {
    return TemplateSlot{on, h1, h2, m1, m2, s1, s2};
}

// FirstBadSlot gives the index of the first slot in use whose stop is not after its start, else
// -1. Unused slots and overlaps between slots are never refused. 22:00 to 00:00 is refused because
// midnight compares as the earliest time. In "later bad slot" the answer is 2 because slot 1 is
// unused and slot 2 starts and stops at 12:00:05.
TEST(TemplateCheck, FirstSlotInUseWhoseStopIsNotLaterIsRefused) {
    struct Case {
        const char* what;
        std::vector<TemplateSlot> spans;
        int bad;
    };
    const std::vector<Case> cases = {
        {"no slot in use", {}, -1},
        {"equal times", {Span(1, 8, 0, 0, 8, 0, 0)}, 0},
        {"one second later", {Span(1, 8, 0, 0, 8, 0, 1)}, -1},
        {"stop before start", {Span(1, 17, 0, 0, 8, 0, 0)}, 0},
        {"midnight is no end", {Span(1, 22, 0, 0, 0, 0, 0)}, 0},
        {"to the last second of the day", {Span(1, 0, 0, 0, 23, 59, 59)}, -1},
        {"unused slot in wrong order", {Span(1, 8, 0, 0, 9, 0, 0), Span(0, 17, 0, 0, 8, 0, 0)}, -1},
        {"overlapping spans", {Span(1, 8, 0, 0, 12, 0, 0), Span(1, 10, 0, 0, 14, 0, 0)}, -1},
        {"later bad slot",
         {Span(1, 8, 0, 0, 12, 0, 0), Span(0, 0, 0, 0, 0, 0, 0), Span(1, 12, 0, 5, 12, 0, 5)},
         2},
        {"minute decides before second", {Span(1, 8, 30, 59, 8, 31, 0)}, -1},
    };
    for (const Case& c : cases) {
        // Zero-initialised, so every slot past the case's spans has its in-use flag at 0 and
        // cannot be reported.
        TemplateRecord rec{};
        for (std::size_t i = 0; i < c.spans.size(); ++i)
            rec.slot[i] = c.spans[i];
        EXPECT_EQ(FirstBadSlot(rec), c.bad) << c.what;
    }
    // A slot to the last second of the day reaches the engine as ending at 24:00.
    const ScheduleTimeEntry e = ScheduleEntryFor(3, 0, 0, 23, 59);
    // The engine entry encodes its end as hour * 100 + minute, so 2400 means hour 24, minute 0.
    EXPECT_EQ(e.endHour * 100 + e.endMinute, 2400);
    // Each field is printed with two digits, so 8:5:9 becomes 08:05:09.
    EXPECT_EQ(SlotText(Span(1, 8, 5, 9, 23, 59, 59)), "08:05:09-23:59:59");
    // An unused slot prints as all zeros whatever times it holds.
    EXPECT_EQ(SlotText(Span(0, 8, 5, 9, 23, 59, 59)), "00:00:00-00:00:00");
}

// FixAlarmEditText turns typed text into the text shown, and AlarmEditValue turns the shown text
// into the stored number. Image count is held to the range 1 to 5, so 7 shows 5 and 0 shows 1.
// Post-record raises 0 to 1. An empty edit stays empty but stores 1, 30, 0 or 5 depending on the
// edit. A typed motion gap of 0 stays 0.
TEST(AlarmEdits, TypedTextsAndSavedValues) {
    struct Case {
        AlarmEdit edit;
        const char* typed;
        const char* shown;
        int saved;
    };
    const std::vector<Case> cases = {
        {AlarmEdit::ImageCount, "7", "5", 5}, {AlarmEdit::ImageCount, "0", "1", 1},
        {AlarmEdit::ImageCount, "", "", 1},   {AlarmEdit::PostRecord, "0", "1", 1},
        {AlarmEdit::PostRecord, "", "", 30},  {AlarmEdit::PostRecord, "1800", "1800", 1800},
        {AlarmEdit::PreRecord, "", "", 0},    {AlarmEdit::PreRecord, "9", "9", 9},
        {AlarmEdit::MotionGap, "", "", 5},    {AlarmEdit::MotionGap, "0", "0", 0},
    };
    for (const Case& c : cases) {
        const QString shown = FixAlarmEditText(c.edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(shown.toStdString(), c.shown) << c.typed;
        EXPECT_EQ(AlarmEditValue(c.edit, shown), c.saved) << c.typed;
    }
    // A stored 0 shows the default that a save of the empty edit stores again.
    EXPECT_EQ(AlarmEditShown(AlarmEdit::PostRecord, 0), "30");
    EXPECT_EQ(AlarmEditShown(AlarmEdit::ImageCount, 0), "1");
    // Unlike the typed 0 above, a stored motion gap of 0 is shown as 5.
    EXPECT_EQ(AlarmEditShown(AlarmEdit::MotionGap, 0), "5");
}

// The template list and every week row's choice read their names from here: a stored name, else
// the default of the index, whether the index has a row or not; the other type is apart.
TEST(TemplateNames, StoredNameElseTheDefaultOfItsIndex) {
    TempProgramDir home;
    // A return value of 0 means the name was saved.
    ASSERT_EQ(SaveTemplateName(kTemplateAlarm, 1, QStringLiteral("Always")), 0);
    ASSERT_EQ(SaveTemplateName(kTemplateAlarm, 4, QStringLiteral("Night")), 0);
    const QStringList alarm = TemplateNames(kTemplateAlarm);
    const QStringList record = TemplateNames(kTemplateRecord);
    // The default for an index of 2 or more is "Template" followed by the index minus one, so
    // index 4 would read Template3, as the record list shows. The saved names replace indexes 1
    // and 4 only.
    EXPECT_EQ(alarm, (QStringList{"Null Template", "Always", "Template1", "Template2", "Night", "Template4",
                                  "Template5", "Template6", "Template7"}));
    // Saves made for the alarm type leave the record names alone. Index 1 of the record list
    // defaults to "Full Day".
    EXPECT_EQ(record, (QStringList{"Null Template", "Full Day", "Template1", "Template2", "Template3",
                                   "Template4", "Template5", "Template6", "Template7"}));
}

// Two cameras, Source and Target, are made in the first group. The test body calls SetUp again for
// each case, so fresh ids are made after each new program dir.
class CopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const int g = FirstGroup();
        source = TestCamera(g, "Source");
        target = TestCamera(g, "Target");
        // A camera id of 0 or less means the camera could not be made.
        ASSERT_GT(source, 0);
        ASSERT_GT(target, 0);
    }
    // Source: enabled, actions, motion and a week of record and alarm templates.
    void FillSource() {
        ASSERT_EQ(DbSetCameraRecordEnable(source, 1), 0);
        ASSERT_EQ(DbSetCameraAlarmEnable(source, 1), 0);
        AlarmRecord a{};
        a.cameraid = source;
        a.enableimage = 1;
        a.imagenum = 3;
        a.enablevideo = 1;
        a.videoduration = 45;
        a.videopresave = 4;
        a.enableaudio = 1;
        a.soundtype = 1;
        ASSERT_EQ(SaveAlarmActions(&a), 0);
        AlarmRecord m{};
        m.cameraid = source;
        m.motiongap = 7;
        m.level = 9;
        // Fills 24 cells with '1', which the copy test reads back as a 24-character string.
        std::memset(m.block, '1', 24);
        ASSERT_EQ(SaveAlarmMotion(&m), 0);
        // Holds one template index per weekday, 0 to 6; the last day uses index 0 and is still
        // copied as a row.
        const int week[7] = {1, 2, 3, 1, 2, 3, 0};
        ASSERT_EQ(SaveWeekSchedule(source, kTemplateRecord, week), 0);
        ASSERT_EQ(SaveWeekSchedule(source, kTemplateAlarm, week), 0);
    }
    // Target: its own settings that an unchosen option must keep.
    void FillTarget() {
        AlarmRecord a{};
        a.cameraid = target;
        a.imagenum = 2;
        a.videoduration = 10;
        ASSERT_EQ(SaveAlarmActions(&a), 0);
        AlarmRecord m{};
        m.cameraid = target;
        m.motiongap = 2;
        m.level = 3;
        ASSERT_EQ(SaveAlarmMotion(&m), 0);
    }
    TempProgramDir home;
    int source = 0;
    int target = 0;
};

TEST_F(CopyTest, EveryOptionCombinationCopiesWhatWasChosenAndAlwaysTheWeek) {
    struct Case {
        CopyKind kind;
        CopyOptions options;
    };
    std::vector<Case> cases;
    // Bit 1 selects enable, bit 2 action and bit 4 motion, giving all eight alarm combinations.
    for (int bits = 0; bits < 8; ++bits)
        cases.push_back({CopyKind::Alarm, {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0}});
    for (int bits = 0; bits < 2; ++bits)
        cases.push_back({CopyKind::Record, {bits != 0, true, true}});  // record ignores action and motion

    for (const Case& c : cases) {
        // Each case starts from its own program dir and new cameras, so the previous case's copy
        // cannot affect what is read back.
        TempProgramDir fresh;
        SetUp();
        FillSource();
        FillTarget();
        const bool alarm = c.kind == CopyKind::Alarm;
        const std::string what =
            std::string(alarm ? "alarm" : "record") + " enable " + std::to_string(c.options.enable) +
            " action " + std::to_string(c.options.action) + " motion " + std::to_string(c.options.motion);
        std::vector<std::pair<int, int>> pushed;
        // The source is listed among the targets; a single push for the target shows it is
        // skipped. The callback records each pushed id and enable flag.
        ASSERT_EQ(CopySchedules(c.kind, source, {target, source}, c.options,
                                [&](int id, int enable) { pushed.emplace_back(id, enable); }),
                  0)
            << what;

        CameraRecord t{};
        ASSERT_EQ(DbGetCameraById(target, &t), 0);
        const bool enableCopied = c.options.enable;
        EXPECT_EQ(alarm ? t.alarmenable : t.recordenable, enableCopied ? 1 : 0) << what;
        // The copy leaves the other kind's enable flag at the target's 0.
        EXPECT_EQ(alarm ? t.recordenable : t.alarmenable, 0) << what << " (other flag untouched)";
        ASSERT_EQ(pushed.size(), 1u) << what << " (source is never a target)";
        EXPECT_EQ(pushed[0], std::make_pair(target, enableCopied ? 1 : 0)) << what;

        int days[7] = {};
        int other[7] = {};
        ASSERT_EQ(LoadWeekSchedule(target, alarm ? kTemplateAlarm : kTemplateRecord, days), 0);
        ASSERT_EQ(LoadWeekSchedule(target, alarm ? kTemplateRecord : kTemplateAlarm, other), 0);
        const int week[7] = {1, 2, 3, 1, 2, 3, 0};
        int count = 0;
        // All seven rows of the copied kind exist, including the day with index 0, while the other
        // kind's table reads 0 on every day.
        alarm ? DbCountAlarmSchedules(target, &count) : DbCountRecordSchedules(target, &count);
        EXPECT_EQ(count, 7) << what;
        for (int w = 0; w < 7; ++w) {
            EXPECT_EQ(days[w], week[w]) << what << " day " << w;
            EXPECT_EQ(other[w], 0) << what << " other table day " << w;
        }

        AlarmRecord a{};
        a.cameraid = target;
        ASSERT_EQ(DbGetAlarmByCameraId(&a), 0);
        // A record copy leaves alarm actions and motion as they were, whatever its options say.
        const bool action = alarm && c.options.action;
        const bool motion = alarm && c.options.motion;
        EXPECT_EQ(a.imagenum, action ? 3 : 2) << what;
        EXPECT_EQ(a.videoduration, action ? 45 : 10) << what;
        // The target's three flags started at 0, so the sum is 3 only when the actions were
        // copied.
        EXPECT_EQ(a.enableimage + a.enablevideo + a.enableaudio, action ? 3 : 0) << what;
        EXPECT_EQ(a.videopresave, action ? 4 : 0) << what;
        EXPECT_EQ(a.soundtype, action ? 1 : 0) << what;
        EXPECT_EQ(a.motiongap, motion ? 7 : 2) << what;
        EXPECT_EQ(a.level, motion ? 9 : 3) << what;
        // The target's block was never set, so it reads empty unless motion was copied.
        EXPECT_EQ(std::string(a.block), motion ? std::string(24, '1') : std::string()) << what;
    }
}

TEST_F(CopyTest, WeekdaysTheSourceLacksKeepTheTargetsRows) {
    const int targetWeek[7] = {2, 2, 2, 2, 2, 2, 2};
    ASSERT_EQ(SaveWeekSchedule(target, kTemplateRecord, targetWeek), 0);
    // The target reads index 2 on all seven record days. The source gets a single Wednesday row
    // (weekday 3) that points at a record template made for index 4.
    const int tid = TestTemplate(kTemplateRecord, 4, 8, 0, 0, 9, 0, 0);
    ScheduleRecord wednesday{0, source, 3, tid};
    ASSERT_EQ(DbSaveRecordSchedule(&wednesday, 1), 0);
    // Empty options and a null push callback are accepted.
    ASSERT_EQ(CopySchedules(CopyKind::Record, source, {target}, {}, nullptr), 0);
    int days[7] = {};
    ASSERT_EQ(LoadWeekSchedule(target, kTemplateRecord, days), 0);
    // Only the day the source has is replaced; days 0 and 6 keep the target's index 2.
    EXPECT_EQ(days[3], 4);
    EXPECT_EQ(days[0], 2);
    EXPECT_EQ(days[6], 2);
}

}  // namespace
