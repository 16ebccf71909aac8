// The Live page holds off the screen saver through the session bus while it runs: a private bus
// with a stand-in screen-saver service sees one Inhibit from the page and the UnInhibit of that
// cookie when the page goes.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDBusConnection>
#include <QObject>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Viewcore.h"
#include "fixtures/Process.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

// Exported with ExportAllSlots under this interface name, its public slots become the Inhibit and
// UnInhibit bus methods the page calls.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // Each Inhibit adds "application|reason", which the test matches on its prefix.
    QStringList inhibits;
    QList<uint> released;

public slots:
    uint Inhibit(const QString& application, const QString& reason) {
        inhibits << application + QLatin1Char('|') + reason;
        // A fixed cookie, so the test can check that UnInhibit gets the same value back.
        return 4711;
    }
    void UnInhibit(uint cookie) { released << cookie; }
};

namespace {

// A session bus of our own, stopped by pid.
class PrivateBus {
public:
    PrivateBus() {
        int fd = -1;
        // --print-address=1 makes the daemon write its address to its standard output, read here
        // through the pipe.
        m_pid = ztx::fixtures::SpawnWithPipe(
            {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, &fd);
        if (m_pid > 0 && fd >= 0) {
            FILE* f = fdopen(fd, "r");
            char line[512] = {};
            // Only the first line is read, its line end stripped so it can serve as the bus
            // address; fclose also closes fd.
            if (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
                m_address = line;
                while (!m_address.empty() && (m_address.back() == '\n' || m_address.back() == '\r')) {
                    m_address.pop_back();
                }
            }
            if (f != nullptr) {
                std::fclose(f);
            }
        }
    }
    ~PrivateBus() { ztx::fixtures::StopProcess(m_pid); }
    const std::string& Address() const { return m_address; }

private:
    pid_t m_pid = -1;
    std::string m_address;
};

}  // namespace

TEST(KeepAwake, LivePageInhibitsTheScreenSaverWhileItRuns) {
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    // Set before the first sessionBus() call, which connects to the address in this variable.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    EnsureApp("live_keepawake_test");
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    FakeScreenSaver saver;
    // Registered before the page exists, since InitPage alone must already have sent its single
    // Inhibit.
    ASSERT_TRUE(QDBusConnection::sessionBus().registerService("org.freedesktop.ScreenSaver"));
    ASSERT_TRUE(QDBusConnection::sessionBus().registerObject("/org/freedesktop/ScreenSaver", &saver,
                                                             QDBusConnection::ExportAllSlots));
    TempProgramDir home;
    g_bD3DOutput = 0;
    CIpCameraManager::GetInstance();
    {
        CLiveDlg page;
        page.InitPage();
        EXPECT_TRUE(page.IsKeepingAwake());
        ASSERT_EQ(saver.inhibits.size(), 1);
        EXPECT_TRUE(saver.inhibits.at(0).startsWith("OstrilaneZTXFenn|"));
        EXPECT_TRUE(saver.released.isEmpty());
    }
    // Leaving the block destroys the page, which must release exactly the cookie it was handed.
    EXPECT_EQ(saver.released, QList<uint>{4711});
    CIpCameraManager::DeleteInstance();

    // No screen-saver service: nothing held, nothing breaks.
    QDBusConnection::sessionBus().unregisterService("org.freedesktop.ScreenSaver");
    // With the service gone, a fresh holder's Refresh fails and it holds nothing.
    live::CKeepAwake none;
    EXPECT_FALSE(none.Refresh());
    EXPECT_FALSE(none.IsHeld());
}

#include "KeepAwakeTest.moc"
