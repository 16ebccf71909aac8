#include "manager/IpCameraManager.h"

#include <chrono>

#include "camera/IpCamera.h"
#include "media/AviCutEnd.h"
#include "media/AviMendWorker.h"
#include "media/FFMpegContext.h"
#include "record/PendingRecordEnds.h"
#include "session/PacingWake.h"

namespace {
constexpr int kPacingTickUs = 2000;
}  // namespace

class CIpCameraManager::CameraUse {
public:
    CameraUse(CIpCameraManager& manager, CIpCamera* cam)
        : m_manager(manager), m_cam(manager.Acquire(cam) ? cam : nullptr) {}
    ~CameraUse() {
        if (m_cam != nullptr) {
            m_manager.Release(m_cam);
        }
    }
    CameraUse(const CameraUse&) = delete;
    CameraUse& operator=(const CameraUse&) = delete;
    explicit operator bool() const { return m_cam != nullptr; }

private:
    CIpCameraManager& m_manager;
    CIpCamera* m_cam;
};

std::mutex CIpCameraManager::s_instanceLock;
CIpCameraManager* CIpCameraManager::pInstance = nullptr;

CIpCameraManager* CIpCameraManager::GetInstance() {
    std::lock_guard<std::mutex> lock(s_instanceLock);
    if (!pInstance) {
        pInstance = new (std::nothrow) CIpCameraManager();
    }
    return pInstance;
}

void CIpCameraManager::DeleteInstance() {
    CIpCameraManager* manager = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_instanceLock);
        manager = pInstance;
        pInstance = nullptr;
    }
    if (!manager) {
        return;
    }
    delete manager;
    DestroyGlobalP2pRes();
}

CIpCameraManager::CIpCameraManager() {
    m_thread = std::thread([this] { OnTimer(); });
}

CIpCameraManager::~CIpCameraManager() {
    StopPacing();
    {
        std::lock_guard<std::mutex> lock(m_waitLock);
        m_bRun = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    DelAllCamera();
    // The cameras' last files may have been handed to the mend worker: they end whole first.
    StopAviMends();
}

CIpCamera* CIpCameraManager::Add(int id, const std::string& name, const std::string& ipAddr, bool p2p,
                                 std::atomic<int>& counter) {
    if (id < 0) {
        id = counter.fetch_add(1);
    }
    std::lock_guard<std::mutex> lock(m_listLock);
    for (const auto& cam : m_cameras) {
        if (cam->GetCameraId() == id) {
            return nullptr;
        }
    }
    auto cam = std::make_unique<CIpCamera>();
    cam->SetInfo(id, name, ipAddr, p2p);
    if (m_nMaxFileSec > 0) {
        cam->m_nMaxFileSec = m_nMaxFileSec;
    }
    m_cameras.push_back(std::move(cam));
    WakeVideoPacing();  // a camera opened before it was added may want ticks
    return m_cameras.back().get();
}

void CIpCameraManager::SetMaxFileSec(int seconds) {
    if (seconds <= 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_listLock);
    m_nMaxFileSec = seconds;
    for (const auto& cam : m_cameras) {
        cam->m_nMaxFileSec = seconds;
    }
}

CIpCamera* CIpCameraManager::AddIpCamera(int id, const std::string& name, const std::string& ipAddr,
                                         bool p2p) {
    return Add(id, name, ipAddr, p2p, m_addCounter);
}

CIpCamera* CIpCameraManager::FirstLoadAddIpCamera(int id, const std::string& name, const std::string& ipAddr,
                                                  int unused, bool p2p) {
    return Add(id, name, ipAddr, p2p, m_firstLoadCounter);
}

CIpCamera* CIpCameraManager::GetIpCamera(int id) {
    std::lock_guard<std::mutex> lock(m_listLock);
    for (const auto& cam : m_cameras) {
        if (cam->GetCameraId() == id) {
            return cam.get();
        }
    }
    return nullptr;
}

int CIpCameraManager::DelIpCamera(int id) {
    std::unique_ptr<CIpCamera> victim;
    {
        std::unique_lock<std::mutex> lock(m_listLock);
        for (auto it = m_cameras.begin(); it != m_cameras.end(); ++it) {
            if ((*it)->GetCameraId() == id) {
                victim = std::move(*it);
                m_cameras.erase(it);
                break;
            }
        }
        if (victim) {
            WaitUnused(lock, victim.get());
        }
    }
    // Closing its streams may take a moment: done outside the list lock.
    return victim ? 0 : -1;
}

int CIpCameraManager::DelAllCamera() {
    std::vector<std::unique_ptr<CIpCamera>> all;
    {
        std::unique_lock<std::mutex> lock(m_listLock);
        all.swap(m_cameras);
        for (const auto& cam : all) {
            WaitUnused(lock, cam.get());
        }
    }
    all.clear();
    return 0;
}

bool CIpCameraManager::Acquire(CIpCamera* cam) {
    std::lock_guard<std::mutex> lock(m_listLock);
    for (const auto& held : m_cameras) {
        if (held.get() == cam) {
            ++m_inUse[cam];
            return true;
        }
    }
    return false;
}

void CIpCameraManager::Release(CIpCamera* cam) {
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        auto it = m_inUse.find(cam);
        if (it == m_inUse.end() || --it->second > 0) {
            return;
        }
        m_inUse.erase(it);
    }
    m_released.notify_all();
}

void CIpCameraManager::WaitUnused(std::unique_lock<std::mutex>& lock, const CIpCamera* cam) {
    m_released.wait(lock, [&] { return m_inUse.find(cam) == m_inUse.end(); });
}

std::vector<int> CIpCameraManager::GetCameraIds() {
    std::lock_guard<std::mutex> lock(m_listLock);
    std::vector<int> ids;
    for (const auto& cam : m_cameras) {
        ids.push_back(cam->GetCameraId());
    }
    return ids;
}

std::vector<std::string> CIpCameraManager::GetOpenRecordPaths() {
    // A camera's path is read under its own lock, which a file switch holds: not under the list
    // lock.
    std::vector<std::string> paths;
    for (CIpCamera* cam : CameraOrder()) {
        if (CameraUse use(*this, cam); use) {
            for (std::string& path : cam->GetHeldRecordPaths()) {
                paths.push_back(std::move(path));
            }
        }
    }
    // Ended files still waiting for their index or their finished name.
    for (std::string& path : PendingRecordPaths()) {
        paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<RecordWriteFailure> CIpCameraManager::GetRecordWriteFailures() {
    std::vector<RecordWriteFailure> failures;
    for (CIpCamera* cam : CameraOrder()) {
        if (CameraUse use(*this, cam); use) {
            RecordWriteFailure f;
            if ((f.error = cam->GetRecordWriteError(&f.root)) != 0) {
                f.cameraId = cam->GetCameraId();
                failures.push_back(std::move(f));
            }
        }
    }
    // A file not yet under its finished name or without its index is a failure while it lasts.
    for (const PendingRecordEnd& e : PendingRecordEnds()) {
        failures.push_back({e.cameraId, e.root, e.error, e.path});
    }
    return failures;
}

std::vector<CIpCamera*> CIpCameraManager::CameraOrder() {
    std::lock_guard<std::mutex> lock(m_listLock);
    std::vector<CIpCamera*> order;
    order.reserve(m_cameras.size());
    for (const auto& cam : m_cameras) {
        order.push_back(cam.get());
    }
    return order;
}

int CIpCameraManager::GetCameraCnt() {
    std::lock_guard<std::mutex> lock(m_listLock);
    return static_cast<int>(m_cameras.size());
}

int CIpCameraManager::SendVideoCond() {
    std::lock_guard<std::mutex> lock(m_listLock);
    for (const auto& cam : m_cameras) {
        cam->SendVideoCond();
    }
    return 0;
}

bool CIpCameraManager::PacingTick() {
    std::lock_guard<std::mutex> lock(m_listLock);
    bool wanted = false;
    for (const auto& cam : m_cameras) {
        cam->SendVideoCond();
        wanted = wanted || cam->NeedsPacing();
    }
    return wanted;
}

int CIpCameraManager::StartPacing() {
    // Known before it starts: a session that wants ticks while the first one runs wakes it.
    SetVideoPacingClock(&m_pacing);
    return m_pacing.Start(kPacingTickUs, [this] { return PacingTick(); });
}

void CIpCameraManager::StopPacing() {
    SetVideoPacingClock(nullptr);
    m_pacing.Stop();
}

int CIpCameraManager::SetSmoothStream(int mode) {
    std::lock_guard<std::mutex> lock(m_listLock);
    for (const auto& cam : m_cameras) {
        cam->SetSmoothStream(mode);
    }
    return 0;
}

void CIpCameraManager::OnTimer() {
    std::unique_lock<std::mutex> wait(m_waitLock);
    int64_t lastIndexRetry = 0;
    while (m_bRun) {
        wait.unlock();
        // A camera's tick may close and open a file on a slow disk. It runs outside the list lock,
        // so lookups and the pacing tick do not wait for it; while it runs the camera is in use and
        // its removal waits.
        for (CIpCamera* cam : CameraOrder()) {
            if (CameraUse use(*this, cam); use) {  // else removed since the pass began
                cam->OnTimer();
            }
        }
        // Files a failed write ended without room for their index get it once there is room;
        // files whose folder refused their finished name get it once the folder takes it.
        if (const int64_t now = OsGetTickCount(); now - lastIndexRetry >= 1000) {
            lastIndexRetry = now;
            if (FFMpegPendingAviIndexes() > 0) {
                FFMpegRetryPendingAviIndexes();
            }
            RetryPendingRecordRenames();
        }
        wait.lock();
        m_wake.wait_for(wait, std::chrono::milliseconds(50), [this] { return !m_bRun; });
    }
}

void CIpCameraManager::AbortOpens() {
    FFMpegAbortOpens();
}

void CIpCameraManager::SetOpenTimeoutMs(int ms) {
    FFMpegSetOpenTimeoutMs(ms);
}

int CIpCameraManager::GetOpenTimeoutMs() {
    return FFMpegGetOpenTimeoutMs();
}
