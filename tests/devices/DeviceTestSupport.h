#pragma once
// Shared set-up of the device dialog tests: a private program folder with a fresh database, the
// administrator logged in, message boxes answered and recorded, the device messages collected,
// and a way to drive a modal dialog with real input while its exec() runs.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/messages/Messages.h"
#include "core/services/Globals.h"
#include "devices/DeviceStore.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

namespace devtest {

// Collects the UWM_ messages the device dialogs send to the main window.
class MessageSink : public QObject {
public:
    std::vector<std::pair<int, int>> received;  // (message, camera or group id)
    int Count(int message) const {
        int n = 0;
        for (const auto& m : received) {
            n += m.first == message ? 1 : 0;
        }
        return n;
    }

protected:
    void customEvent(QEvent* e) override {
        const int m = UwmMessageOf(e);
        if (m >= 0) {
            received.emplace_back(m, int(static_cast<UwmEvent*>(e)->LParam()));
        }
    }
};

inline int CountRows(const std::string& dbPath, const std::string& sql) {
    sqlite3* db = nullptr;
    int n = -1;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            n = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

inline void Exec(const std::string& dbPath, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
    // The program's own threads read the file too; wait for them rather than fail as busy.
    sqlite3_busy_timeout(db, 10000);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

class DeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApp("devices_test"); }
    void SetUp() override {
        g_bAdministrator = 1;
        g_bLoggedIn = 1;
        devices::SetDeviceMessageTarget(&sink);
        SetPromptHook([this](const QString& text, bool yesNo) {
            prompts.push_back(text.toStdString());
            return yesNo ? yesAnswer : 1;
        });
    }
    void TearDown() override {
        SetPromptHook(nullptr);
        devices::SetDeviceMessageTarget(nullptr);
        g_bAdministrator = 0;
        g_bLoggedIn = 0;
    }
    int AddGroup(const char* name) {
        int id = 0;
        EXPECT_EQ(DbInsertGroup(name, &id), 0);
        return id;
    }
    int Rows(const std::string& sql) { return CountRows(home.DbPath(), sql); }
    // Messages posted to the sink are delivered.
    void Deliver() { QCoreApplication::processEvents(); }

    TempProgramDir home;
    MessageSink sink;
    std::vector<std::string> prompts;
    int yesAnswer = 1;
};

// Runs drive(dialog) once a modal dialog with the object name is on top, while open() runs
// its exec(). drive must close the dialog.
inline void DriveModal(const char* objectName, const std::function<void()>& open,
                       const std::function<void(QWidget*)>& drive) {
    bool driven = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        QWidget* w = QApplication::activeModalWidget();
        if (!driven && w != nullptr && w->objectName() == QLatin1String(objectName) && w->isVisible()) {
            driven = true;
            poll.stop();
            drive(w);
        }
    });
    poll.start();
    open();
    poll.stop();
    EXPECT_TRUE(driven) << objectName;
}

// Replaces the text of a named line edit by typing.
inline void Type(QWidget* root, const char* objectName, const QString& text) {
    auto* e = root->findChild<QLineEdit*>(QLatin1String(objectName));
    ASSERT_NE(e, nullptr) << objectName;
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}

inline QAbstractButton* Button(QWidget* root, const QString& text) {
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (b->text() == text && b->isVisible()) {
            return b;
        }
    }
    return nullptr;
}

inline void Click(QWidget* root, const QString& text) {
    QAbstractButton* b = Button(root, text);
    ASSERT_NE(b, nullptr) << text.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

}  // namespace devtest
