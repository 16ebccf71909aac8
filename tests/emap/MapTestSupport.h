// Shared set-up of the map tests: a private program folder with a fresh database, a logged-in
// administrator, prompts answered and recorded, cameras added to the database.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <cstring>
#include <string>
#include <vector>

#include "Viewcore.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/services/Globals.h"
#include "emap/MapLock.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"
#include "tests/fixtures/TestCameras.h"

namespace emaptest {

inline int AddCamera(const char* name, const char* status, int groupId, const char* type = "1") {
    return ztx::test::AddTestCamera(
        {.name = name, .status = status, .type = type, .group = groupId, .credentials = true});
}

// Returns the id DbInsertGroup writes; if the insert fails, the expectation fails and 0 is
// returned.
inline int AddGroup(const char* name) {
    int id = 0;
    EXPECT_EQ(DbInsertGroup(name, &id), 0);
    return id;
}

class MapFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApp("emap_test"); }
    void SetUp() override {
        g_bLoggedIn = 1;
        g_bAdministrator = 1;
        g_bD3DOutput = 0;
        emap::SetMapLocked(false);
        CIpCameraManager::GetInstance();
        // Every prompt's text is recorded in order. Yes/no prompts get answer_; the others get 1.
        SetPromptHook([this](const QString& text, bool yesNo) {
            prompts_.push_back(text.toStdString());
            return yesNo ? answer_ : 1;
        });
    }
    void TearDown() override {
        // Deleted here because SetUp creates the instance, so each test starts with a fresh
        // manager.
        CIpCameraManager::DeleteInstance();
        SetPromptHook({});
        // Unlocked again so that a test that locks the map leaves no lock for the next test.
        emap::SetMapLocked(false);
        g_bLoggedIn = 0;
        g_bAdministrator = 0;
    }
    // Matches the whole text exactly, at any position among the recorded prompts.
    bool Prompted(const std::string& text) const {
        for (const auto& p : prompts_) {
            if (p == text) {
                return true;
            }
        }
        return false;
    }
    int CountLogs(int type) const {
        int n = 0;
        DbCountLogs(type, "0000", "9999", &n);
        return n;
    }

    // As a member, it exists before SetUp runs and is destroyed only after TearDown.
    TempProgramDir home_;
    std::vector<std::string> prompts_;
    // A test may change this before prompting to answer yes/no questions differently.
    int answer_ = 1;
};

}  // namespace emaptest
