#include "live/housekeeping/Housekeeping.h"

#include <fstream>
#include <string>

#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/messages/Messages.h"
#include "core/services/Globals.h"
#include "live/LiveGlobals.h"
#include "live/LiveText.h"
#include "live/housekeeping/EngineStorageEnv.h"
#include "live/housekeeping/LogRetention.h"
#include "live/worker/LiveStore.h"
#include "shell/SingleInstance.h"

namespace live::hk {

namespace {

// The check's engine calls for one check, made only while the drive in use is the one the check
// started from under the settings it read, or the one this check moved to. Its first move of a
// camera makes its new root the drive in use at once, under the drive lock: every other writer of
// a camera's folder takes the drive in use, so none puts a camera back on the full root while
// the check moves the rest.
class DriveGuardedEnv final : public StorageEnv {
public:
    DriveGuardedEnv(StorageEnv& inner, QString startDrive, int generation)
        : m_inner(inner), m_start(std::move(startDrive)), m_generation(generation) {}
    double FreeMb(const std::string& root) override { return m_inner.FreeMb(root); }
    std::time_t Now() override { return m_inner.Now(); }
    std::vector<int> RecordingCameras() override { return m_inner.RecordingCameras(); }
    // Suspending and resuming close and open files, which must not happen under the drive lock;
    // a change made just after this look is corrected by the next check.
    void SuspendRecording(int id) override {
        if (Current()) {
            m_inner.SuspendRecording(id);
        }
    }
    void ResumeRecording(int id) override {
        if (Current()) {
            m_inner.ResumeRecording(id);
        }
    }
    void SetSaveDir(int id, const std::string& root) override {
        WithDriveChangeLock([&] {
            if (Current()) {
                Publish(QString::fromStdString(root));
                m_inner.SetSaveDir(id, root);
            }
        });
    }
    std::vector<std::string> OpenFiles() override { return m_inner.OpenFiles(); }
    std::vector<std::string> WaitingFiles() override { return m_inner.WaitingFiles(); }
    void Trace(const std::string& line) override { m_inner.Trace(line); }

    // Under the drive lock: the check's choice becomes the drive in use while nothing else
    // changed it; false when something did.
    bool PublishIfCurrent(const QString& root) {
        bool current = false;
        WithDriveChangeLock([&] {
            current = Current();
            if (current) {
                Publish(root);
            }
        });
        return current;
    }

private:
    bool Current() const {
        const QString drive = RecordDrive();
        return (drive == m_start && StorageSettingsGeneration() == m_generation) ||
               (!m_published.isEmpty() && drive == m_published);
    }
    void Publish(const QString& root) {
        if (RecordDrive() != root) {
            SetRecordDrive(root);
        }
        m_published = root;
    }

    StorageEnv& m_inner;
    const QString m_start;
    const int m_generation;
    QString m_published;  // the root this check made the drive in use
};

// VmRSS and VmHWM of this process in KB (0 when unknown).
void ReadMemoryKb(long* rss, long* peak) {
    *rss = *peak = 0;
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            *rss = std::atol(line.c_str() + 6);
        } else if (line.rfind("VmHWM:", 0) == 0) {
            *peak = std::atol(line.c_str() + 6);
        }
    }
}
}  // namespace

CHousekeeping::CHousekeeping(QObject* page, const std::atomic<bool>* firstLoad,
                             const std::atomic<int>* checkOpenMain, std::unique_ptr<StorageEnv> env,
                             std::unique_ptr<CWatchdogLink> watchdog,
                             CWriteFailureWatch::Source writeFailures)
    : m_pPage(page),
      m_pFirstLoad(firstLoad),
      m_pCheckOpenMain(checkOpenMain),
      m_pEnv(std::move(env)),
      m_pWatchdog(std::move(watchdog)),
      m_WriteFailures(std::move(writeFailures)) {}

CHousekeeping::~CHousekeeping() {
    RequestStop();
    if (m_Thread.joinable()) {
        m_Thread.join();
    }
}

void CHousekeeping::Start(int turnMs) {
    if (m_Thread.joinable()) {
        return;
    }
    m_nTurnMs = turnMs;
    m_bRun = true;
    m_bStop = false;
    m_Thread = std::thread([this] { Run(); });
}

void CHousekeeping::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(m_WaitLock);
        m_bRun = false;
        m_bStop = true;
    }
    m_WaitCond.notify_all();
}

void CHousekeeping::Stop() {
    RequestStop();
    if (m_Thread.joinable()) {
        m_Thread.join();
    }
    if (m_pWatchdog) {
        m_pWatchdog->Stop();
    }
}

bool CHousekeeping::WaitTurn() {
    std::unique_lock<std::mutex> lock(m_WaitLock);
    m_WaitCond.wait_for(lock, std::chrono::milliseconds(m_nTurnMs.load()), [this] { return !m_bRun.load(); });
    return m_bRun;
}

void CHousekeeping::Run() {
    // The watchdog starts with the first turn, as with the connection thread's first pass.
    long storage = 1, watchdog = 0, memory = 1, writes = 0;
    while (m_bRun) {
        if (!g_bLoggedIn) {
            WaitTurn();
            continue;
        }
        if (!m_pFirstLoad->load()) {
            // While a check holds recording, room that comes back lets recording go on within a
            // second, not at the next regular check.
            if (storage % 100 == 0 || (storage % 20 == 0 && RoomForHeldRecording())) {
                StorageTurn();
                storage = 0;
            }
            ++storage;
        }
        if (watchdog % 600 == 0 && m_pWatchdog) {
            m_pWatchdog->WatchdogCheck();
        }
        ++watchdog;
        if (memory % 200 == 0) {
            MemoryLine();
        }
        ++memory;
        if (writes % 5 == 0) {  // a failure and its end, a second apart, are both seen
            WriteFailureTurn();
        }
        ++writes;
        WaitTurn();
    }
}

void CHousekeeping::StorageTurn() {
    // The drive and the settings generation together, then the settings: a save after this is
    // read at the next turn, and this check moves no camera once it was made.
    QString start;
    int generation = 0;
    WithDriveChangeLock([&] {
        start = RecordDrive();
        generation = StorageSettingsGeneration();
    });
    if (!m_bSettingsRead || generation != m_nSettingsGeneration) {
        m_nSettingsGeneration = generation;
        m_Settings = ReadStorageSettings();
        const char* const ageKeys[2] = {kParamDeleteOpLog, kParamDeleteAlarmLog};
        for (int type : {0, 1}) {
            m_LogAges[type] = ParamDefaultInt(ageKeys[type]);
            LiveStore().DbGetParamInt(ageKeys[type], &m_LogAges[type], m_LogAges[type]);
        }
        m_PurgedBefore[0].clear();
        m_PurgedBefore[1].clear();
        m_bSettingsRead = true;
    }
    // Log rows carry the day they were written, so a purge finds nothing new until the cut-off
    // day moves on.
    const std::time_t now = m_pEnv->Now();
    for (int type : {0, 1}) {
        if (const auto date = PurgeBeforeDate(m_LogAges[type], now);
            date && *date != m_PurgedBefore[type] && DbPurgeLog(type, date->c_str()) == 0) {
            m_PurgedBefore[type] = *date;
        }
    }
    const StorageSettings& settings = m_Settings;
    DriveGuardedEnv env(*m_pEnv, start, generation);
    const StorageCheckResult r = StorageCheck(env, settings, start.toStdString(), &m_Cursor);
    const QString result = QString::fromStdString(r.currentRoot);
    if (result != start && !env.PublishIfCurrent(result)) {
        LiveTrace("[check ztx space] The recording folder was changed during the check; %s stays",
                  RecordDrive().toUtf8().constData());
    }
    m_HeldRoot = r.recordingHeld ? r.currentRoot : std::string();
    SendUwm(m_pPage.data(), r.spaceLow ? UWM_SPACE_LOW : UWM_SPACE_OK, static_cast<int>(r.holdReason),
            r.spaceLow ? settings.floorMb : 0, &m_bStop);
    ++m_nChecks;
}

bool CHousekeeping::RoomForHeldRecording() {
    if (m_HeldRoot.empty()) {
        return false;
    }
    const double freeMb = m_pEnv->FreeMb(m_HeldRoot);
    return freeMb >= 0 && freeMb >= m_Settings.floorMb;
}

void CHousekeeping::WriteFailureTurn() {
    if (m_WriteFailures.Look()) {
        const WriteFailureState state = LastWriteFailure();
        SendUwm(m_pPage.data(), UWM_RECORD_WRITE_FAILED, state.cameras, state.error, &m_bStop);
    }
}

void CHousekeeping::MemoryLine() {
    long rss = 0, peak = 0;
    ReadMemoryKb(&rss, &peak);
    // Both figures in KB (the working set and its peak).
    LiveTrace(
        "======OpenMainAndSubStreamEx====m_nCheckOpenMain:%d========Mem Occupied by Fenn: %ld K/ %ld K===",
        m_pCheckOpenMain != nullptr ? m_pCheckOpenMain->load() : 0, rss, peak);
}

std::unique_ptr<CHousekeeping> MakeProgramHousekeeping(QObject* page, const std::atomic<bool>* firstLoad,
                                                       const std::atomic<int>* checkOpenMain) {
    CWatchdogLink::Config config = ProgramWatchdogConfig(CSingleInstance::SocketPath().toStdString(),
                                                         CSingleInstance::SessionPath().toStdString());
    // Only the program itself is watched: a test that hosts the page must never be restarted.
    std::unique_ptr<CWatchdogLink> watchdog;
    if (config.programPath.size() >= 17 &&
        config.programPath.compare(config.programPath.size() - 17, 17, "/OstrilaneZTXFenn") == 0) {
        watchdog = std::make_unique<CWatchdogLink>(std::move(config));
    }
    return std::make_unique<CHousekeeping>(
        page, firstLoad, checkOpenMain, std::make_unique<CEngineStorageEnv>(), std::move(watchdog),
        [] { return CIpCameraManager::GetInstance()->GetRecordWriteFailures(); });
}

}  // namespace live::hk
