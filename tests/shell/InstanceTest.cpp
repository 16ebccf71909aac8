/*
 * Runs the built program as a child process, with a copied camera.sqlite in a private home folder
 * and a private runtime folder. The platform is offscreen, so no display is needed. Tests start
 * processes through Start and watch them from outside: through the lock file in the runtime
 * folder, through the text of the log files in the home folder, and through the database, which
 * the test process opens too. That covers the shutdown switch, the second start that hands over to
 * the first, and the "single" parameter that lets a second start run. TearDown kills any child
 * still running.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "core/db/Db.h"
#include "tests/fixtures/Wait.h"

using ztx::fixtures::kDeadlineMs;

namespace {
// The real program on a private program folder and a private runtime folder.
struct Instance : ::testing::Test {
    void SetUp() override {
        const QString bin = qEnvironmentVariable("ZTX_BUILD_PROGRAM_DIR");
        program = bin + "/OstrilaneZTXFenn";
        // Skipped, rather than failed, when the build folder has no program.
        if (!QFile::exists(program)) {
            GTEST_SKIP() << "program not built";
        }
        // Each test gets its own copy of the shipped database, so parameter changes do not leak
        // out of the test.
        ASSERT_TRUE(QFile::copy(bin + "/camera.sqlite", home.filePath("camera.sqlite")));
        // The permissions are owner-only, as the XDG runtime-directory rules require.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("ZTX_HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Also set in the test process itself, so DbSetParamInt and DbGetParamInt reach the same
        // copied database as the child.
        qputenv("ZTX_HOME", home.path().toUtf8());
    }
    // Kills any child still running after the test and waits up to 5 seconds for it.
    void TearDown() override {
        for (auto& p : running) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();  // our own child, by its pid
                p->waitForFinished(5000);
            }
        }
    }
    // Owns each process in running and returns a raw pointer, which stays valid until TearDown.
    QProcess* Start(const QStringList& args) {
        running.push_back(std::make_unique<QProcess>());
        QProcess* p = running.back().get();
        p->setProcessEnvironment(env);
        p->setProgram(program);
        p->setArguments(args);
        p->start();
        p->waitForStarted(kDeadlineMs);
        return p;
    }
    bool LockHeld() const { return QFile::exists(runtime.filePath("Ostrilane_UNIQUEAPP.lock")); }
    // Joins every file under Logs, so a test can search for a line without knowing which file it
    // is in.
    QString Logs() const {
        QString all;
        for (const QFileInfo& f : QDir(home.filePath("Logs")).entryInfoList(QDir::Files)) {
            QFile file(f.filePath());
            file.open(QIODevice::ReadOnly);
            all += QString::fromUtf8(file.readAll());
        }
        return all;
    }
    QString program;
    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcessEnvironment env;
    std::vector<std::unique_ptr<QProcess>> running;
};
}  // namespace

TEST_F(Instance, ShutdownEndsAtOnce) {
    QProcess* p = Start({"/SHUTDOWN"});
    ASSERT_TRUE(p->waitForFinished(kDeadlineMs));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_FALSE(LockHeld());
}

TEST_F(Instance, SecondStartBringsTheFirstToTheFrontAndEnds) {
    Start({});
    // The first one answers later starts once its start-up is through.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Logs().contains("=====OstrilaneZTX InitInstance====="); },
                                kDeadlineMs));
    ASSERT_TRUE(LockHeld());
    QProcess* second = Start({});
    ASSERT_TRUE(second->waitForFinished(kDeadlineMs));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Logs().contains("Brought to the front"); }, kDeadlineMs));
}

TEST_F(Instance, SingleParamLetsASecondStartRunAndIsReset) {
    Start({});
    // Once the first one waits in its login, the database is quiet.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Logs().contains("=====Login====="); }, kDeadlineMs));
    ASSERT_EQ(DbSetParamInt("single", 1), 0);
    QProcess* second = Start({});
    // A second start that is allowed to run is still alive after 1.5 seconds. The standard-error
    // text is printed only if it ended.
    EXPECT_FALSE(second->waitForFinished(1500)) << second->readAllStandardError().toStdString();
    // Reset by the second start once its start-up checks are through.
    int single = -1;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Polls the parameter until the second start has set it back to 0. A missing row reads
            // as -1.
            DbGetParamInt("single", &single, -1);
            return single == 0;
        },
        kDeadlineMs))
        << single;
}
