/*
 * Tests the push of a camera's record and alarm schedules into an engine camera. A fake camera
 * records every call into a FakeState the fixture owns; the fixture's lookup builds a fresh
 * FakeCamera over that state for the fixture's camera id and returns null for any other, so calls
 * made through separate lookups add up in one place. ApplyRecordSchedule and ApplyAlarmSchedule
 * take the camera id, an on/off flag, the lookup and a save-folder setter, and return 1 when they
 * pushed and 0 when they left the engine alone. The last test runs the same push through the real
 * engine camera manager.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/db/Db.h"
#include "core/schedule/ScheduleModel.h"
#include "core/schedule/SchedulePush.h"
#include "tests/support/TempProgramDir.h"

namespace {

// Records what the push does to an engine camera.
struct FakeState {
    std::string saveDir;
    int autoResets = 0;
    int motionResets = 0;
    std::vector<ScheduleTimeEntry> autoTimes;
    std::vector<ScheduleTimeEntry> motionTimes;
    // -1 in a field marks a setting the push never made.
    MotionAction action{-1, -1, -1};
    int presave = -1;
    int level = -1;
    int gap = -1;
    std::string map;
};

class FakeCamera : public IScheduleCamera {
public:
    explicit FakeCamera(FakeState* s) : m_s(s) {}
    void SetSaveDir(const std::string& dir) override { m_s->saveDir = dir; }
    void ResetAutoSaveTime() override {
        ++m_s->autoResets;
        m_s->autoTimes.clear();
    }
    void AddAutoSaveTime(const ScheduleTimeEntry& e) override { m_s->autoTimes.push_back(e); }
    void ResetMotionSaveTime() override {
        ++m_s->motionResets;
        m_s->motionTimes.clear();
    }
    void AddMotionSaveTime(const ScheduleTimeEntry& e) override { m_s->motionTimes.push_back(e); }
    void SetMotionSaveType(int type, int snapshots, int seconds) override {
        m_s->action = {type, snapshots, seconds};
    }
    void SetPreSave(int seconds) override { m_s->presave = seconds; }
    void SetMotionDetectLevel(int level) override { m_s->level = level; }
    void SetMotionSpaceTime(int seconds) override { m_s->gap = seconds; }
    void SetMotionDetectMap(const std::string& map) override { m_s->map = map; }

private:
    // Not owned: the fixture's state outlives every FakeCamera the lookup hands out.
    FakeState* m_s;
};

// The save folder the push gives: always root.
SaveFolderSetter Root(const std::string& root) {
    // Captures root by value, so the setter stays valid after the caller's string is gone.
    return [root](IScheduleCamera& camera) { camera.SetSaveDir(root); };
}

class SchedulePushTest : public ::testing::Test {
protected:
    void SetUp() override {
        CameraRecord cam{};
        std::strcpy(cam.ip, "192.0.2.1");
        DeviceRecord dev{};
        // A stored camera gives the pushes a real id; the add fills cam.id.
        ASSERT_EQ(DbAddCamera(&cam, &dev, nullptr, nullptr, 1), 0);
        cameraId = cam.id;
        lookup = [this](int id) -> std::unique_ptr<IScheduleCamera> {
            if (id != cameraId)
                return nullptr;
            return std::make_unique<FakeCamera>(&state);
        };
    }
    // Fills the first slots with spans and leaves the rest zeroed, so with enable 0; returns the
    // id the save assigned.
    int SaveTemplate(int type, int tindex, std::vector<TemplateSlot> spans) {
        TemplateRecord t{};
        t.type = type;
        t.tindex = tindex;
        for (std::size_t i = 0; i < spans.size(); ++i)
            t.slot[i] = spans[i];
        DbSaveTemplate(&t, 1);
        return t.id;
    }

    TempProgramDir home;
    int cameraId = 0;
    FakeState state;
    ScheduleCameraLookup lookup;
};

TEST_F(SchedulePushTest, RecordSlotsBecomeEntriesWithSecondsDroppedAndDayEndAt24) {
    // Slot one, 8:00:30 to 23:59:59, becomes 8:00 to 24:00; slot two is disabled and skipped; slot
    // three, 0:00 to 6:30, passes unchanged.
    const int t = SaveTemplate(0, 5,
                               {TemplateSlot{1, 8, 23, 0, 59, 30, 59}, TemplateSlot{0, 1, 2, 0, 0, 0, 0},
                                TemplateSlot{1, 0, 6, 0, 30, 0, 0}});
    ScheduleRecord row{0, cameraId, 3, t};
    ASSERT_EQ(DbSaveRecordSchedule(&row, 1), 0);
    // A second row, for day 1, with the same template, so both days bring both enabled slots.
    row.week = 1;
    ASSERT_EQ(DbSaveRecordSchedule(&row, 1), 0);

    EXPECT_EQ(ApplyRecordSchedule(cameraId, 1, lookup, Root("/rec")), 1);
    EXPECT_EQ(state.saveDir, "/rec");
    ASSERT_EQ(state.autoTimes.size(), 4u);
    struct Expected {
        int week, sh, sm, eh, em;
    };
    // Entries come out ordered by day, day 1 before day 3 though day 3 was saved first, and each
    // entry flags exactly one day.
    const Expected expected[] = {{1, 8, 0, 24, 0}, {1, 0, 0, 6, 30}, {3, 8, 0, 24, 0}, {3, 0, 0, 6, 30}};
    for (std::size_t i = 0; i < 4; ++i) {
        const ScheduleTimeEntry& e = state.autoTimes[i];
        const Expected& x = expected[i];
        for (int d = 0; d < 7; ++d)
            EXPECT_EQ(e.week[d], d == x.week ? 1 : 0);
        EXPECT_EQ(e.startHour, x.sh);
        EXPECT_EQ(e.startMinute, x.sm);
        EXPECT_EQ(e.endHour, x.eh);
        EXPECT_EQ(e.endMinute, x.em);
    }
}

TEST_F(SchedulePushTest, DisabledAlwaysEmptiesTheEngineList) {
    // Even without any schedule row the engine list is reset.
    state.autoTimes.push_back({});
    EXPECT_EQ(ApplyRecordSchedule(cameraId, 0, lookup, Root("/rec")), 1);
    EXPECT_EQ(state.autoResets, 1);
    EXPECT_TRUE(state.autoTimes.empty());
    EXPECT_EQ(state.saveDir, "/rec");

    EXPECT_EQ(ApplyAlarmSchedule(cameraId, 0, lookup, Root("/rec")), 1);
    EXPECT_EQ(state.motionResets, 1);
    EXPECT_EQ(state.level, -1);  // motion settings keep their engine values

    // Switched off while the rows cannot be read (a database error): the engine stops all the
    // same, so the camera never goes on by a schedule the settings show as off.
    state.autoTimes.push_back({});
    state.motionTimes.push_back({});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(home.DbPath().c_str(), &db), SQLITE_OK);
    // Renaming both tables makes each schedule read fail without touching the camera or template
    // rows.
    ASSERT_EQ(sqlite3_exec(
                  db, "ALTER TABLE rschedule RENAME TO r_gone; ALTER TABLE alarmschedule RENAME TO a_gone;",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(ApplyRecordSchedule(cameraId, 0, lookup, Root("/rec")), 1);
    EXPECT_EQ(ApplyAlarmSchedule(cameraId, 0, lookup, Root("/rec")), 1);
    EXPECT_TRUE(state.autoTimes.empty());
    EXPECT_TRUE(state.motionTimes.empty());
    // Switched on, unreadable rows leave the engine's list as it is.
    state.autoTimes.push_back({});
    EXPECT_EQ(ApplyRecordSchedule(cameraId, 1, lookup, Root("/rec")), 0);
    EXPECT_EQ(state.autoTimes.size(), 1u);
    // Restores the tables so the remaining checks read a working database.
    ASSERT_EQ(sqlite3_exec(
                  db, "ALTER TABLE r_gone RENAME TO rschedule; ALTER TABLE a_gone RENAME TO alarmschedule;",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // Missing inputs leave the engine alone.
    const int resets = state.autoResets;
    // Switched on with no schedule rows for this camera also returns 0 and pushes nothing.
    EXPECT_EQ(ApplyRecordSchedule(cameraId, 1, lookup, Root("/rec")), 0);
    // An id the lookup does not know.
    EXPECT_EQ(ApplyRecordSchedule(cameraId + 100, 0, lookup, Root("/rec")), 0);
    // A lookup that finds no engine camera.
    EXPECT_EQ(ApplyRecordSchedule(
                  cameraId, 0, [](int) { return nullptr; }, Root("/rec")),
              0);
    // None of the three calls reached ResetAutoSaveTime.
    EXPECT_EQ(state.autoResets, resets);
}

TEST(MotionActionTest, ActionsMapToTypes) {
    struct Case {
        int image, num, video, duration;
        MotionAction expected;
    };
    // Images and video give type 3 with both counts; images alone give type 2 with no seconds;
    // video alone gives type 1 with no snapshots; neither gives type 0 with 5 seconds.
    for (const Case& c : {Case{1, 3, 1, 60, {3, 3, 60}}, Case{1, 2, 0, 60, {2, 2, 0}},
                          Case{0, 2, 1, 45, {1, 0, 45}}, Case{0, 2, 0, 45, {0, 0, 5}}}) {
        const MotionAction a = MotionActionFor(c.image, c.num, c.video, c.duration);
        EXPECT_EQ(a.type, c.expected.type);
        EXPECT_EQ(a.snapshots, c.expected.snapshots);
        EXPECT_EQ(a.seconds, c.expected.seconds);
    }
}

TEST_F(SchedulePushTest, AlarmPushSetsActionLevelGapAndTheGrid) {
    // A whole-day alarm slot, 0:00:00 to 23:59:59, pushed as ending at 24:00.
    const int t = SaveTemplate(1, 6, {TemplateSlot{1, 0, 23, 0, 59, 0, 59}});
    ScheduleRecord row{0, cameraId, 0, t};
    ASSERT_EQ(DbSaveAlarmSchedule(&row, 1), 0);
    AlarmRecord alarm{};
    alarm.cameraid = cameraId;
    alarm.enableimage = 1;
    alarm.imagenum = 4;
    alarm.videopresave = 3;
    ASSERT_EQ(SaveAlarmActions(&alarm), 0);
    alarm.level = 8;
    alarm.motiongap = 12;
    std::memset(alarm.block, '1', 100);  // four columns and four cells of the fifth
    // Actions and motion are saved separately into the one alarm row; the push reads both.
    ASSERT_EQ(SaveAlarmMotion(&alarm), 0);

    EXPECT_EQ(ApplyAlarmSchedule(cameraId, 1, lookup, Root("/rec")), 1);
    ASSERT_EQ(state.motionTimes.size(), 1u);
    EXPECT_EQ(state.motionTimes[0].endHour, 24);
    // Images on and video off maps to type 2, with imagenum as the snapshot count.
    EXPECT_EQ(state.action.type, 2);
    EXPECT_EQ(state.action.snapshots, 4);
    EXPECT_EQ(state.presave, 3);
    EXPECT_EQ(state.level, 8);
    EXPECT_EQ(state.gap, 12);
    // The map is 24 rows of 32 cells in row-major order, while the block runs column-major with 24
    // per column: 100 ones fill 96 cells of columns 0 to 3 and the top 4 of column 4.
    ASSERT_EQ(state.map.size(), 768u);
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 32; ++c) {
            const bool on = c < 4 || (c == 4 && r < 4);
            EXPECT_EQ(state.map[static_cast<std::size_t>(r * 32 + c)], on ? '1' : '0') << r << "," << c;
        }
    }
}

}  // namespace

#include "Viewcore.h"
#include "core/schedule/IpCameraScheduleAdapter.h"

namespace {

TEST(EngineAdapterTest, PushReachesTheEngineCamera) {
    TempProgramDir home;
    CameraRecord cam{};
    DeviceRecord dev{};
    ASSERT_EQ(DbAddCamera(&cam, &dev, nullptr, nullptr, 1), 0);
    CIpCameraManager* manager = CIpCameraManager::GetInstance();
    ASSERT_NE(manager->AddIpCamera(cam.id, "Door", "192.0.2.5", false), nullptr);
    // The engine lookup returns null for an id the manager does not hold.
    const ScheduleCameraLookup lookup = EngineScheduleLookup();
    EXPECT_EQ(lookup(cam.id + 1), nullptr);
    // Even switched off, the push sets the save folder on the engine camera.
    EXPECT_EQ(ApplyRecordSchedule(cam.id, 0, lookup, Root(home.Path())), 1);
    // rfind at position 0 checks that the engine's folder begins with root followed by /ZTX/.
    EXPECT_EQ(manager->GetIpCamera(cam.id)->GetSaveDir().rfind(home.Path() + "/ZTX/", 0), 0u);
    // Frees the manager singleton so this camera does not reach later tests.
    CIpCameraManager::DeleteInstance();
}

}  // namespace
