/*
 * Tests the log writer against a fresh settings database in each test. Each row gets the signed-in
 * user, a date and a time stamp, and a detail cut so that no UTF-8 character is split; wide input
 * is stored as UTF-8, failures return -1, and the code-to-text lookups give English names or empty
 * text for unknown codes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "core/db/Db.h"
#include "tests/support/TempProgramDir.h"
#include "users/log/LogWriter.h"

namespace {

// Returns the only row of the given type, or a zero-filled record when the read fails or finds
// other than exactly one row; delete[] on a null pointer does nothing.
LogRecord OnlyRow(int type) {
    LogRecord* rows = nullptr;
    int n = 0;
    LogRecord out{};
    if (DbGetLogs(&rows, &n, type, "0000-00-00 00:00:00", "9999-12-31 23:59:59") == 0 && n == 1)
        out = rows[0];
    delete[] rows;
    return out;
}

TEST(LogWriterTest, RowsCarryTheUserTheStampAndTheCutDetail) {
    TempProgramDir home;
    CLogWriter writer;
    char name[64];
    // Before SetUserName there is no user to read, so the call returns -1.
    EXPECT_EQ(writer.GetUserName(name, sizeof(name)), -1);
    ASSERT_EQ(writer.WriteLog(kLogTypeEvent, kLogEventLogin, kLogObjectNone, "", nullptr), 0);
    LogRecord row = OnlyRow(kLogTypeEvent);
    EXPECT_STREQ(row.user, "");  // before any login
    EXPECT_TRUE(std::regex_match(row.date, std::regex(R"(\d{4}-\d{2}-\d{2})")));
    EXPECT_TRUE(std::regex_match(row.time, std::regex(R"(\d{2}:\d{2}:\d{2})")));

    writer.SetUserName("admin");
    std::string detail;
    for (int i = 0; i < 100; ++i)
        detail += "\xC3\xA9";  // 200 bytes
    ASSERT_EQ(writer.WriteLog(kLogTypeAlarm, kLogEventMotion, kLogObjectCamera, detail.c_str(), nullptr), 0);
    row = OnlyRow(kLogTypeAlarm);
    EXPECT_STREQ(row.user, "admin");
    EXPECT_EQ(std::strlen(row.detail), 126u);  // 127 bytes would split a character
    EXPECT_EQ(row.event, kLogEventMotion);
    EXPECT_EQ(row.object, kLogObjectCamera);

    // A null detail is refused rather than written.
    EXPECT_EQ(writer.WriteLog(kLogTypeEvent, kLogEventAdd, kLogObjectCamera, nullptr, nullptr), -1);
}

TEST(LogWriterTest, WideRowsAreStoredAsUtf8) {
    TempProgramDir home;
    CLogWriter writer;
    ASSERT_EQ(
        writer.WriteLogW(kLogTypeEvent, kLogEventDelete, kLogObjectGroup, L"Einfahrt S\u00fcd", L"operator"),
        0);
    const LogRecord row = OnlyRow(kLogTypeEvent);
    // The literal is split so that the d is not read into the \xBC escape; ü is stored as its two
    // UTF-8 bytes.
    EXPECT_STREQ(row.detail,
                 "Einfahrt S\xC3\xBC"
                 "d");
    EXPECT_STREQ(row.user, "operator");
}

TEST(LogWriterTest, FailedInsertIsReported) {
    // Without a database the insert fails and -1 comes back.
    TempProgramDir home(false);
    CLogWriter writer;
    EXPECT_EQ(writer.WriteLog(kLogTypeEvent, kLogEventLogin, kLogObjectNone, "", nullptr), -1);
}

TEST(LogWriterTest, CodeTextsInEnglish) {
    EXPECT_EQ(LogTypeText(kLogTypeAlarm), "Alarm Log");
    EXPECT_EQ(LogEventText(kLogEventMotion), "Motion Detection");
    EXPECT_EQ(LogEventText(kLogEventRecordingStopped), "Recording Stopped");
    EXPECT_EQ(LogEventText(kLogEventRecordingResumed), "Recording Resumed");
    EXPECT_EQ(LogEventText(kLogEventConnectionLost), "Connection Lost");
    EXPECT_EQ(LogEventText(kLogEventConnectionBack), "Connection Restored");
    // Codes outside the tables give empty text.
    EXPECT_EQ(LogEventText(12), "");
    EXPECT_EQ(LogObjectText(kLogObjectCameraIcon), "Camera Icon");
    EXPECT_EQ(LogObjectText(5), "");
}

}  // namespace
