// What the Live page recording tests share: the loopback server's small stream, a recording
// folder in the test's home and cameras that record all day. GUI thread of a widget test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/schedule/ScheduleModel.h"
#include "fixtures/RtspServer.h"

namespace ztx::test {

// 160 x 96 with a key frame every 10 pictures.
inline ztx::fixtures::RtspServer::Options SmallRecordedStream() {
    ztx::fixtures::RtspServer::Options options;
    options.width = 160;
    options.height = 96;
    options.keyInterval = 10;
    return options;
}

// "<home>/rec", made and set as the recording folder.
inline void UseRecordFolder(const std::string& home, std::string* root) {
    *root = home + "/rec";
    std::filesystem::create_directories(*root);
    ASSERT_EQ(DbSetParamString(kParamRecordDir, root->c_str()), 0);
}

// Recorded all day, every day, as the record schedule dialog stores it.
inline void RecordAllDay(int id) {
    const int fullDay[7] = {1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(SaveWeekSchedule(id, kTemplateRecord, fullDay), 0);
    ASSERT_EQ(DbSetCameraRecordEnable(id, 1), 0);
}

}  // namespace ztx::test
