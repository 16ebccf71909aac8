// What the Live page recording tests share: the program as it records, the loopback server's
// small stream, a recording folder in the test's home and cameras that record all day. GUI thread
// of a widget test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/schedule/ScheduleModel.h"
#include "fixtures/RtspServer.h"
#include "live/LivePageSetup.h"
#include "tests/fixtures/LiveSession.h"

namespace ztx::test {

// A Live page test's state and the program's schedule push, which starts recording by schedule.
inline void BeginRecordingLive() {
    BeginLiveState();
    RegisterLivePage();
}

// 160 x 96 with a key frame every 10 pictures.
inline ztx::fixtures::RtspServer::Options SmallRecordedStream() {
    ztx::fixtures::RtspServer::Options options;
    options.width = 160;
    options.height = 96;
    options.keyInterval = 10;
    return options;
}

// "<home>/rec", made and set as the recording folder; its path in root if asked for.
inline void UseRecordFolder(const std::string& home, std::string* root = nullptr) {
    const std::string folder = home + "/rec";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(DbSetParamString(kParamRecordDir, folder.c_str()), 0);
    if (root != nullptr) {
        *root = folder;
    }
}

// Recorded all day, every day, as the record schedule dialog stores it.
inline void RecordAllDay(int id) {
    const int fullDay[7] = {1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(SaveWeekSchedule(id, kTemplateRecord, fullDay), 0);
    ASSERT_EQ(DbSetCameraRecordEnable(id, 1), 0);
}

}  // namespace ztx::test
