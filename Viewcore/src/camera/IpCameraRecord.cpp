// Recording, the recording folder tree and snapshots of a camera.
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "camera/CamLog.h"
#include "camera/IpCamera.h"
#include "media/AviCutEnd.h"
#include "media/AviMendWorker.h"
#include "os/Clock.h"
#include "record/JpegWriter.h"
#include "record/PendingRecordEnds.h"
#include "record/RecordPaths.h"

namespace {
std::atomic<int> g_snapshotSeq{0};
constexpr int kMaxPlausibleDuration = 10000;
// After a failed write a new file is tried once a second, and only on a folder with this room:
// on a full disk it would fail again at its first bytes.
constexpr int64_t kWriteRetryMs = 1000;
constexpr uint64_t kRoomToRetry = 1 << 20;

std::string WriteErrorText(int error) {
    return error < 0 && error > -4096 ? std::strerror(-error) : "error " + std::to_string(error);
}

// Gives a whole file its finished name; one the folder refuses, or whose index still waits for
// room, keeps its unfinished name and gets it later (record/PendingRecordEnds). Any thread.
void NameRecord(int id, const std::string& root, const std::string& path, int seconds, bool whole) {
    std::string finished;
    if (!whole) {
        CamLog("Camera(id:%d) %s keeps its unfinished name until its index is written", id, path.c_str());
        AddPendingRecordRename(id, root, path, seconds, -ENOSPC);
    } else if (!RenameToFinishedRecordPath(path, path, seconds, &finished)) {
        const int error = errno;
        CamLog("Camera(id:%d) rename %s failed (%s): tried again once a second", id, path.c_str(),
               std::strerror(error));
        AddPendingRecordRename(id, root, path, seconds, -error);
    }
}
}  // namespace

int CIpCamera::SetSaveDir(const std::string& root) {
    std::lock_guard<std::mutex> folderLock(m_folderLock);
    return SetSaveDirLocked(root);
}

int CIpCamera::SetSaveDirLocked(const std::string& root) {
    const std::string folder = CameraFolderPath(root, GetName(), m_nCameraId);
    // The root is the user's recording disk: it is used when present, never created.
    const bool ok = CreateDirectoryTree(root, folder);
    if (!ok) {
        CamLog("Camera(id:%d  name:%s) SetSaveDir: cannot make %s", m_nCameraId.load(), GetName().c_str(),
               folder.c_str());
    }
    std::lock_guard<std::mutex> lock(m_infoLock);
    m_saveRoot = root;
    m_saveDir = folder;
    return 0;
}

std::string CIpCamera::GetSaveDir() const {
    std::lock_guard<std::mutex> lock(m_infoLock);
    return m_saveDir;
}

bool CIpCamera::GetSaveFolders(std::string* root, std::string* folder) const {
    std::lock_guard<std::mutex> lock(m_infoLock);
    *root = m_saveRoot;
    *folder = m_saveDir;
    return !folder->empty();
}

int CIpCamera::GetAviPath(std::string& path, int type) {
    return GetAviPathAt(path, type, OsNowMs());
}

int CIpCamera::GetAviPathAt(std::string& path, int type, int64_t wallMs) {
    std::string root;
    std::string folder;
    if (!GetSaveFolders(&root, &folder)) {
        return -1;
    }
    const std::time_t seconds = static_cast<std::time_t>(wallMs >= 0 ? wallMs / 1000 : (wallMs - 999) / 1000);
    std::tm at{};
    localtime_r(&seconds, &at);
    const std::string day = RecordDayFolderPath(folder, at);
    if (!CreateDirectoryTree(root, day)) {
        return -1;
    }
    path = day + "/" + RecordFileName(GetName(), m_nCameraId, at, type);
    return 0;
}

int CIpCamera::GetImagePath(std::string& path, int type) {
    std::string root;
    std::string folder;
    if (!GetSaveFolders(&root, &folder)) {
        return -1;
    }
    const std::tm now = OsLocalTime();
    std::string dir;
    if (type == 1) {
        dir = folder + "/" + kImageManualFolder;
    } else {
        dir = folder + "/" + kImageFolder + "/" + DayFolderName(now);
    }
    if (!CreateDirectoryTree(root, dir)) {
        CamLog("Create path:%s Failed......", dir.c_str());
        return -1;
    }
    path = dir + "/" + SnapshotFileName(GetName(), now, type, g_snapshotSeq.fetch_add(1));
    return 0;
}

int CIpCamera::StartSaveAvi(int type) {
    std::lock_guard<std::recursive_mutex> lock(m_ipcLock);
    if (m_nWriteError != 0 && m_nRecordStart == 0 && !m_bSuspended && !WriteRetryDue()) {
        // Still wanted after a failed write: tried again at a later tick, once there is room.
        m_nRecordFlags |= type & (kRecordMotion | kRecordSchedule);
        m_nSaveAviType = (m_nSaveAviType & ~kRecordMotion) | type;
        return -1;
    }
    StopSaveAviLocked(type);
    if (m_bSuspended) {
        // Remembered only; resuming starts the file.
        m_nSaveAviType = (m_nSaveAviType & ~kRecordMotion) | type;
        return -1;
    }
    // The file is named by its first picture: the next key frame, or the pre-record buffer's
    // first. Only the camera folder must take it now.
    std::string root;
    std::string folder;
    int result = GetSaveFolders(&root, &folder) && CreateDirectoryTree(root, folder) ? 0 : -1;
    const std::string path = folder;
    if (result == 0) {
        {
            std::lock_guard<std::mutex> made(m_madePathLock);
            m_madePath.clear();
        }
        result = m_mainSession->StartSaveAviAtFirstPicture([this, type](int64_t agoMs) {
            std::string file;
            if (GetAviPathAt(file, type, OsNowMs() - agoMs) != 0) {
                return std::string();
            }
            std::lock_guard<std::mutex> made(m_madePathLock);
            m_madePath = file;
            return file;
        });
    }
    if (result == 0) {
        m_nRecordFlags |= type & (kRecordMotion | kRecordSchedule);
        m_nSaveAviType = (m_nSaveAviType & ~kRecordMotion) | type;
        m_nRecordStart = OsNowSeconds();
        if (type == kRecordMotion && m_nFailedFileStart != 0) {
            m_nRecordStart = m_nFailedFileStart;  // the motion recording keeps its length
        }
        m_recordPath.clear();
        CamLog("Camera(id:%d  name:%s) m_nSaveAviType:%d StartSaveAvi successfully end ... ",
               m_nCameraId.load(), GetName().c_str(), m_nSaveAviType.load());
        return 0;
    }
    CamLog("Camera(id:%d  name:%s) StartSaveAvi error File:%s... ", m_nCameraId.load(), GetName().c_str(),
           path.c_str());
    if (m_nWriteError != 0) {
        // No room yet after a failed write: the wish stands and is tried again.
        m_nRecordFlags |= type & (kRecordMotion | kRecordSchedule);
        m_nSaveAviType = (m_nSaveAviType & ~kRecordMotion) | type;
        return -1;
    }
    m_TimeManager.Reset(true);
    return -1;
}

bool CIpCamera::WriteRetryDue() {
    const int64_t now = OsTickMs();
    if (now < m_nWriteRetryAtMs) {
        return false;
    }
    m_nWriteRetryAtMs = now + kWriteRetryMs;
    std::string root;
    std::string folder;
    struct statvfs vfs {};
    return !GetSaveFolders(&root, &folder) || ::statvfs(folder.c_str(), &vfs) != 0 ||
           static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize >= kRoomToRetry;
}

const std::string& CIpCamera::RecordPathLocked() {
    if (m_nRecordStart != 0 && m_recordPath.empty()) {
        std::lock_guard<std::mutex> made(m_madePathLock);
        m_recordPath = m_madePath;
    }
    return m_recordPath;
}

void CIpCamera::EndFailedFileLocked(int error) {
    CamLog(
        "Camera(id:%d  name:%s) writing %s failed (%s): the file ends; recording goes on in a new file "
        "when there is room",
        m_nCameraId.load(), GetName().c_str(), RecordPathLocked().c_str(), WriteErrorText(error).c_str());
    m_nFailedFileStart = m_nRecordStart;
    CloseRecordFileLocked();
    m_nWriteError = error;
    m_nWriteRetryAtMs = OsTickMs() + kWriteRetryMs;
}

int CIpCamera::GetRecordWriteError(std::string* root) const {
    const int error = m_nWriteError;
    if (error != 0 && root != nullptr) {
        std::lock_guard<std::mutex> lock(m_infoLock);
        *root = m_saveRoot;
    }
    return error;
}

int CIpCamera::StopSaveAvi(int type) {
    std::lock_guard<std::recursive_mutex> lock(m_ipcLock);
    StopSaveAviLocked(type);
    if (m_nSaveAviType == 0) {
        m_nWriteError = 0;  // nothing is wanted any more that a full disk could keep from disk
        m_nFailedFileStart = 0;
    }
    return 0;
}

void CIpCamera::CloseRecordFileLocked() {
    m_nSplitWanted = 0;
    const int openSeconds = m_mainSession->GetSaveAviDurationSec();
    int64_t frames = 0;
    int duration = 0;
    AviMendJob mend;
    if (m_mainSession->StopSaveAvi(&frames, &duration, &mend) != 0) {
        // Closed already with its stream: what it holds is unknown here, its time open is known.
        frames = -1;
        duration = openSeconds;
    }
    RecordPathLocked();  // stopped: the file, if its first picture made one, is known now
    if (!mend.path.empty()) {
        QueueMendLocked(std::move(mend));
    } else if (m_recordPath.size() > 8 && m_nRecordStart != 0) {
        if (frames == 0) {
            // The writer removed it, or made none: a file without a picture is no recording.
            CamLog("Camera(id:%d  name:%s) %s got no picture, removed", m_nCameraId.load(), GetName().c_str(),
                   m_recordPath.c_str());
        } else {
            if (duration > kMaxPlausibleDuration) {
                CamLog("Duration(%d) is wrong..", duration);
            }
            std::string root;
            std::string folder;
            GetSaveFolders(&root, &folder);
            const int id = m_nCameraId;
            auto named = [id, root, path = m_recordPath, duration](bool whole) {
                NameRecord(id, root, path, duration, whole);
            };
            // Still written (its last sound comes after the split): it keeps its unfinished name
            // until its trailer is, so a crash meanwhile leaves a file the start-up finishes.
            if (m_mainSession->NameClosingRecordWhenWhole(m_recordPath, named)) {
                // Named when it is whole.
            } else if (FFMpegAviWholeness(m_recordPath.c_str()) == AviWholeness::kNotWhole) {
                // Ended with its stream and left to a mend, or its mend could not read it: the mend
                // or the next start-up finishes it.
                CamLog("Camera(id:%d  name:%s) %s keeps its unfinished name: it is not whole", id,
                       GetName().c_str(), m_recordPath.c_str());
            } else {
                named(true);
            }
        }
    }
    m_recordPath.clear();
    m_nRecordStart = 0;
}

void CIpCamera::QueueMendLocked(AviMendJob mend) {
    // The file is no longer this camera's: the next file may start at once. Its name follows the
    // mend; until then it is among the pending record paths, so no clean-up takes it.
    std::string root;
    std::string folder;
    GetSaveFolders(&root, &folder);
    const int id = m_nCameraId;
    const bool named = m_recordPath.size() > 8 && m_nRecordStart != 0;
    CamLog("Camera(id:%d  name:%s) %s is mended apart", id, GetName().c_str(), mend.path.c_str());
    mend.done = [id, root, path = mend.path, named](int64_t pictures, int seconds, bool whole) {
        if (pictures > 0 && named) {
            NameRecord(id, root, path, seconds, whole);
        }
    };
    QueueAviMend(std::move(mend));
}

int CIpCamera::StopSaveAviLocked(int type) {
    CloseRecordFileLocked();
    m_nRecordFlags &= ~(type & (kRecordMotion | kRecordSchedule));
    m_nSaveAviType &= ~type;
    m_nRecordStart = 0;
    CamLog("Camera(id:%d  name:%s) ===== StopSaveAvitype:%d StopSaveAvi end ... ", m_nCameraId.load(),
           GetName().c_str(), m_nSaveAviType.load());
    return 0;
}

int CIpCamera::ResetSaveAvi(int suspend) {
    std::lock_guard<std::recursive_mutex> lock(m_ipcLock);
    if (suspend) {
        // The open file ends under its finished name; the recording wishes stay for the resume.
        CloseRecordFileLocked();
        m_bSuspended = true;
        m_TimeManager.Reset(false);
    } else {
        m_bSuspended = false;
    }
    return 1;
}

int CIpCamera::GetSaveAviType() {
    return m_nSaveAviType;
}

int CIpCamera::GetWrittenRecordFlags() {
    const int flags = m_nRecordFlags.load();
    return flags != 0 && m_mainSession->IsRecordWritten() ? flags : 0;
}

std::string CIpCamera::GetAviRecordPath() {
    std::lock_guard<std::recursive_mutex> lock(m_ipcLock);
    return RecordPathLocked();
}

std::vector<std::string> CIpCamera::GetHeldRecordPaths() {
    std::lock_guard<std::recursive_mutex> lock(m_ipcLock);
    std::vector<std::string> paths;
    if (!RecordPathLocked().empty()) {
        paths.push_back(m_recordPath);
    }
    // The files closed at splits that wait for their sound, under the names they keep till then.
    for (std::string& path : m_mainSession->ClosingRecordPaths()) {
        paths.push_back(std::move(path));
    }
    return paths;
}

int CIpCamera::SetMotionSaveType(int type, int snapshotCount, int recordSeconds) {
    m_nMotionSaveType = type;
    m_nMotionSnapCount = snapshotCount;
    m_nMotionRecordSec = recordSeconds;
    m_MotionDetector.SetNotifySpaceTime(snapshotCount > recordSeconds ? snapshotCount : recordSeconds);
    return 0;
}

int CIpCamera::SetPreSave(int seconds) {
    m_mainSession->SetPreSave(seconds);
    return 0;
}

int CIpCamera::OnSaveTimer() {
    std::lock_guard<std::recursive_mutex> lock(m_ipcLock);
    const int64_t now = OsNowSeconds();
    if (m_nRecordStart != 0) {
        if (const int error = m_mainSession->GetRecordWriteError(); error != 0) {
            EndFailedFileLocked(error);
        } else if (m_nWriteError != 0 && m_mainSession->IsRecordOnDisk()) {
            CamLog("Camera(id:%d  name:%s) records again: %s", m_nCameraId.load(), GetName().c_str(),
                   m_recordPath.c_str());
            m_nWriteError = 0;
            m_nFailedFileStart = 0;
        }
    }
    // A stream that ended (it stalled, or its source went) finishes its file now, under its full
    // name, not at the reopen; what is wanted stays, and nothing starts on the ended stream.
    const bool ended = m_mainSession->IsPlayFinish();
    if (ended && m_nRecordStart != 0) {
        CamLog("Camera(id:%d  name:%s) stream ended, %s closed", m_nCameraId.load(), GetName().c_str(),
               RecordPathLocked().c_str());
        CloseRecordFileLocked();
    }
    if (m_bMotionStartWanted.exchange(false) && !m_bSuspended && !(m_nSaveAviType & kRecordManual)) {
        const int saveType = m_nMotionSaveType;
        if (saveType == 1 || saveType == 3) {
            StartSaveAvi(kRecordMotion);
        }
    }
    // While suspended the wishes wait for the resume, and for the reopen while the stream ended.
    if (!m_bSuspended && !ended) {
        const int bits = m_nSaveAviType;
        if (bits & kRecordManual) {
            if (now - m_nRecordStart > m_nMaxFileSec) {
                RequestSplit(kRecordManual);
            }
        } else if (bits & kRecordMotion) {
            const int64_t start = m_nRecordStart != 0 ? m_nRecordStart : m_nFailedFileStart;
            if (now - start > m_nMotionRecordSec) {
                StopSaveAviLocked(kRecordMotion);
                m_nFailedFileStart = 0;
                if (m_nSaveAviType == 0) {
                    m_nWriteError = 0;
                }
            } else if (m_nRecordStart == 0) {
                StartSaveAvi(kRecordMotion);  // after a failed write
            }
        } else if (bits & kRecordSchedule) {
            if (m_nRecordStart == 0) {
                StartSaveAvi(kRecordSchedule);
            } else if (now - m_nRecordStart > m_nMaxFileSec) {
                RequestSplit(kRecordSchedule);
            }
        }
    }
    bool repeat = false;
    int repeatType = 0;
    {
        std::lock_guard<std::mutex> snap(m_snapLock);
        // Milliseconds: whole seconds would let a repeat follow a picture taken at x.99 at once.
        repeat = m_nSnapRemain > 0 && m_nLastSnapTime != 0 && OsTickMs() - m_nLastSnapTime >= 1000 &&
                 !m_bSuspended;
        repeatType = m_nRepeatType;
    }
    if (repeat) {
        SaveImage(repeatType, 1);
    }
    return 0;
}

void CIpCamera::RequestSplit(int type) {
    if (m_nRecordStart == 0) {
        StartSaveAvi(type);  // no file open: nothing to join
    } else {
        // Only a key frame can start a file: until the next one comes the open file goes on, as
        // a new file would drop every picture before it.
        m_nSplitWanted = type;
    }
}

void CIpCamera::OnVideoKeyFrame(CVideoSession* session) {
    if (m_nSplitWanted == 0 || session != m_mainSession.get()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_ipcLock);
    const int type = m_nSplitWanted.exchange(0);
    if (type != 0 && (m_nSaveAviType & type) && !m_bSuspended) {
        StartSaveAvi(type);  // this key frame is the first of the new file
    }
}

int CIpCamera::OnTimer() {
    OnSaveTimer();
    m_TimeManager.OnTimer();
    return 0;
}

int CIpCamera::NotifyAutoSave(int on) {
    if (on) {
        StartSaveAvi(kRecordSchedule);
    } else {
        StopSaveAvi(kRecordSchedule);
    }
    return 0;
}

int CIpCamera::NotifyMotionSave(int on) {
    m_MotionDetector.SetDetectEnable(on != 0);
    return 0;
}

int CIpCamera::SaveImage(int type, int count) {
    std::string path;
    if (GetImagePath(path, type) != 0) {
        return 0;
    }
    std::lock_guard<std::mutex> snap(m_snapLock);
    // A request still waiting for its picture is taken over by this one: that picture is counted
    // once, so a run of snapshots is not cut short by a request in between.
    const bool takesOver = m_bSnapPending;
    m_snapPath = path;
    m_nSnapType = type;
    m_bSnapPending = true;
    if (m_nSnapRemain < count) {
        m_nRepeatType = type;
    }
    m_nLastSnapTime = OsTickMs();
    m_nSnapRemain = takesOver ? std::max(count - 1, m_nSnapRemain) : std::max(count, m_nSnapRemain) - 1;
    return 0;
}

void CIpCamera::WritePendingSnapshot(const unsigned char* data, int width, int height) {
    std::string path;
    {
        std::lock_guard<std::mutex> snap(m_snapLock);
        if (!m_bSnapPending) {
            return;
        }
        path = m_snapPath;
        m_bSnapPending = false;
    }
    const int id = m_nCameraId;
    CamLog("Camera(id:%d  name:%s)  SaveBmp  Path:%s start ... ", id, GetName().c_str(), path.c_str());
    const int result = m_bYuv ? SaveJPGFromYUV420(data, path.c_str(), width, height)
                              : SaveJPG(path.c_str(), data, width, height, 3);
    if (result < 0) {
        CamLog("SaveJPG error : %s ", path.c_str());
    }
    {
        std::lock_guard<std::mutex> snap(m_snapLock);
        m_nLastSnapTime = OsTickMs();
    }
    CamLog("Camera(id:%d  name:%s)  SaveBmp  end ... ", id, GetName().c_str());
}
