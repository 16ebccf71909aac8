/*
 * Drives CDbServices against the database in a fresh TempProgramDir: passwords, the auto-login
 * flag, parameters, group count and log rows.
 */
#include <gtest/gtest.h>

#include "tests/support/TempProgramDir.h"
#include "shell/DbServices.h"

// The shell's services on a real settings database.
TEST(DbServices, UsersParamsAndLogRows) {
    TempProgramDir dir;
    CDbServices s;
    UserRow admin;
    ASSERT_TRUE(s.GetUser("admin", admin));
    // The admin row has an empty password, and an empty guess is still refused.
    EXPECT_TRUE(admin.password.empty());  // nothing built in
    EXPECT_FALSE(s.CheckPassword(admin, ""));
    ASSERT_EQ(s.SetPassword("admin", "secret1"), 0);
    ASSERT_TRUE(s.GetUser("admin", admin));
    // The stored form does not contain the plain password, yet checking still matches it.
    EXPECT_EQ(admin.password.find("secret1"), std::string::npos);
    EXPECT_TRUE(s.CheckPassword(admin, "secret1"));
    EXPECT_FALSE(s.CheckPassword(admin, "secret2"));

    UserRow row;
    EXPECT_FALSE(s.GetAutoLoginUser(row));
    ASSERT_EQ(s.SetAutoLogin("admin", 1), 0);
    ASSERT_TRUE(s.GetAutoLoginUser(row));
    EXPECT_EQ(row.userid, "admin");
    ASSERT_TRUE(s.GetUser("admin", admin));
    EXPECT_TRUE(s.CheckPassword(admin, "secret1"));  // the flag keeps the password

    // A parameter that is not stored returns the caller's default.
    EXPECT_EQ(s.GetParamInt("viewnum", 4), 4);
    s.SetParamInt("viewnum", 9);
    EXPECT_EQ(s.GetParamInt("viewnum", 4), 9);
    s.SetParamText("saveusername", "viewer");
    EXPECT_EQ(s.GetParamText("saveusername", "admin"), "viewer");
    EXPECT_GE(s.CountGroups(), 1);
    s.SetLogUser("admin");
    EXPECT_EQ(s.GetLogUser(), "admin");
    EXPECT_EQ(s.WriteLog(0, 0, -1, std::string()), 0);
}
