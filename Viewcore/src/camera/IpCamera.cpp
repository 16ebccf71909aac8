/*
 * Runs one camera: it keeps the camera's identity, opens and closes a main live stream and an
 * optional separate sub stream, and receives their decoded pictures and sound as the sessions'
 * owner. Each picture goes through the motion detector, may raise a motion snapshot or a request
 * for a motion recording, may fill a pending snapshot, and is then passed to the listener slots
 * and the primary callback. Identity fields sit under m_infoLock, callbacks under the recursive
 * m_cbLock and the sub session pointer under m_sessLock. Opens and closes are serialised by
 * m_streamLock, which is taken before m_sessLock.
 */
#include "camera/IpCamera.h"

#include <strings.h>

extern "C" {
#include <libavutil/error.h>
}

#include "camera/CamLog.h"
#include "media/MediaUrl.h"
#include "os/FolderName.h"
#include "record/RecordPaths.h"
#include "session/PacingWake.h"

namespace {
// Longest name, address or URL kept, in bytes, after OsUtf8Cut.
constexpr std::size_t kTextMax = 255;
}

// The main session exists for the camera's whole life, so the methods below use m_mainSession
// without a null check; a sub session is made only by OpenSubStreamVideo.
CIpCamera::CIpCamera() : m_mainSession(std::make_unique<CUrlVideoSession>()) {
    m_TimeManager.Init(this);
}

// Teardown order: frames are refused first so a picture arriving now does no work, the schedules
// end so no later tick reaches the camera, and the recording is finished while its stream still
// exists; the sub stream then closes before the main one.
CIpCamera::~CIpCamera() {
    m_bFrameEnable = 0;
    m_TimeManager.Free();
    StopSaveAvi(kRecordAll);
    StopDisplay();
    CloseSubStreamVideo();
    CloseMainStreamVideo();
    FreeDetector();
    DestroyP2PCamera();
}

// --- identity -----------------------------------------------------------------------------------

int CIpCamera::SetInfo(int id, const std::string& name, const std::string& ipAddr, bool p2p) {
    CamLog("Camera(id:%d  name:%s)  sIpAddr:%s SetInfo start ... ", id, name.c_str(), ipAddr.c_str());
    {
        std::lock_guard<std::mutex> lock(m_infoLock);
        m_nCameraId = id;
        m_name = OsUtf8Cut(name, kTextMax);
        m_ipAddr = OsUtf8Cut(ipAddr, kTextMax);
        m_bP2P = p2p;
    }
    // Logged with GetName so the line shows the name as cut and stored.
    CamLog("Camera(id:%d  name:%s)  SetInfo end ... ", id, GetName().c_str());
    return 0;
}

std::string CIpCamera::GetName() const {
    std::lock_guard<std::mutex> lock(m_infoLock);
    return m_name;
}

void CIpCamera::SetName(const std::string& name) {
    // Under the folder lock: the folder of the new name goes below the root in use now, never
    // below one read before a move of this camera.
    std::lock_guard<std::mutex> folderLock(m_folderLock);
    std::string root;
    {
        std::lock_guard<std::mutex> lock(m_infoLock);
        const std::string cut = OsUtf8Cut(name, kTextMax);
        // Compared after the cut, so a new name that cuts down to the stored one changes nothing.
        if (cut == m_name) {
            return;  // every change of the camera's row comes here, most without a new name
        }
        m_name = cut;
        root = m_saveRoot;
    }
    // The camera's folder carries its name: the next file opens in the folder of the new one.
    if (!root.empty()) {
        // An empty root means no save folder has been set, so there is no folder to redo.
        SetSaveDirLocked(root);
    }
}

std::string CIpCamera::GetIpAddr() const {
    std::lock_guard<std::mutex> lock(m_infoLock);
    return m_ipAddr;
}

std::string CIpCamera::GetMainUrl() const {
    std::lock_guard<std::mutex> lock(m_infoLock);
    return m_mainUrl;
}

std::string CIpCamera::GetSubUrl() const {
    std::lock_guard<std::mutex> lock(m_infoLock);
    return m_subUrl;
}

void CIpCamera::ClearSubUrl() {
    std::lock_guard<std::mutex> lock(m_infoLock);
    m_subUrl.clear();
}

void CIpCamera::IpcLock() {
    m_ipcLock.lock();
}

void CIpCamera::IpcUnLock() {
    m_ipcLock.unlock();
}

// --- callbacks and listeners ------------------------------------------------------------------------

int CIpCamera::SetVideoBufCallBack(VideoBufCallBack fn, void* user) {
    // Setting the buffer callback clears the frame callback and the other way round. DoVideoFrame
    // holds m_cbLock for the whole delivery, so this waits for a callback running on another
    // thread; being recursive, the lock also lets a callback replace itself.
    std::lock_guard<std::recursive_mutex> lock(m_cbLock);
    m_pfnVideo = fn;
    m_pfnVideoFrame = nullptr;
    m_pVideoUser = user;
    return 0;
}

int CIpCamera::SetVideoFrameCallBack(VideoFrameCallBack fn, void* user) {
    std::lock_guard<std::recursive_mutex> lock(m_cbLock);
    m_pfnVideo = nullptr;
    m_pfnVideoFrame = fn;
    m_pVideoUser = user;
    return 0;
}

int CIpCamera::SetAudioBufCallBack(AudioBufCallBack fn, void* user) {
    // DoAudioBuffer holds m_audioLock around the call, so a replacement waits for a running audio
    // callback.
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    m_pfnAudio = fn;
    m_pAudioUser = user;
    return 0;
}

bool CIpCamera::IsVideoCallbackSet() const {
    std::lock_guard<std::recursive_mutex> lock(m_cbLock);
    return m_pfnVideo != nullptr || m_pfnVideoFrame != nullptr;
}

int CIpCamera::AddCallback(VideoBufCallBack fn, void* user) {
    // Until OpenMainStreamVideo has succeeded once, m_bPolling is false: nothing is stored and 0
    // comes back. AddFrameCallback and RemoveCallback behave the same.
    if (!m_bPolling) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(m_cbLock);
    // Takes the first empty slot; because RemoveCallback keeps used slots packed from index 0,
    // this is the slot after the last listener.
    for (auto& slot : m_listeners) {
        if (!slot.fn && !slot.frameFn) {
            slot.fn = fn;
            slot.user = user;
            return 0;
        }
    }
    return -1;  // all slots used
}

int CIpCamera::AddFrameCallback(VideoFrameCallBack fn, void* user) {
    if (!m_bPolling) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(m_cbLock);
    for (auto& slot : m_listeners) {
        if (!slot.fn && !slot.frameFn) {
            slot.frameFn = fn;
            slot.user = user;
            return 0;
        }
    }
    return -1;
}

int CIpCamera::RemoveCallback(void* user) {
    if (!m_bPolling) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(m_cbLock);
    for (int i = 0; i < kMaxListeners; ++i) {
        // Only the first slot with this user goes, so a user added twice needs two removals. Later
        // slots move down one and the last is cleared, keeping used slots contiguous from index 0
        // for DoVideoFrame's walk and IsExistCallback.
        if ((m_listeners[i].fn || m_listeners[i].frameFn) && m_listeners[i].user == user) {
            for (int k = i; k + 1 < kMaxListeners; ++k) {
                m_listeners[k] = m_listeners[k + 1];
            }
            m_listeners[kMaxListeners - 1] = Listener{};
            return 0;
        }
    }
    return -1;
}

bool CIpCamera::IsExistCallback() const {
    std::lock_guard<std::recursive_mutex> lock(m_cbLock);
    // Slot 0 suffices because used slots are packed from the front.
    return m_listeners[0].fn != nullptr || m_listeners[0].frameFn != nullptr;
}

// --- frame path ----------------------------------------------------------------------------------

void CIpCamera::FreeDetector() {
    // Width and height back to 0 make the next picture initialise the detector again.
    std::lock_guard<std::mutex> lock(m_frameLock);
    m_MotionDetector.Free();
    m_nWidth = 0;
    m_nHeight = 0;
}

int CIpCamera::DoVideoBuffer(CVideoSession* session, unsigned char* data, int width, int height) {
    if (data == nullptr) {
        return 0;
    }
    // m_bYuv, set by the last successful open, tells the frame whether data is YUV 4:2:0 or BGR.
    CVideoFrame frame(data, width, height, m_bYuv.load());
    return DoVideoFrame(session, frame);
}

int CIpCamera::DoVideoFrame(CVideoSession* session, CVideoFrame& frame) {
    const int width = frame.Width();
    const int height = frame.Height();
    // The destructor clears m_bFrameEnable first, so frames arriving during teardown stop here.
    if (!m_bFrameEnable || width <= 0 || height <= 0) {
        return 0;
    }
    int motion = 0;
    {
        std::lock_guard<std::mutex> lock(m_frameLock);
        // Rebuilt on the first picture after FreeDetector (width 0) or on a size change, e.g.
        // 1920x1080 followed by 640x360. The size is stored even when Init fails, so Init is not
        // retried on every picture, only at the next size change or FreeDetector.
        if (m_nWidth == 0 || m_nWidth != width || m_nHeight != height) {
            const std::string name = GetName();
            CamLog("Camera(id:%d  name:%s)  m_nWidth(%d) != width(%d) || m_nHeight(%d) != height(%d) ... ",
                   m_nCameraId.load(), name.c_str(), m_nWidth.load(), width, m_nHeight.load(), height);
            m_MotionDetector.Free();
            if (m_MotionDetector.Init(this, width, height, m_bYuv) != 0) {
                CamLog("Camera(id:%d  name:%s) Init Motion Dection Fail...", m_nCameraId.load(),
                       name.c_str());
            }
            m_nWidth = width;
            m_nHeight = height;
        }
        // The contiguous picture is made only for a detector that looks at it.
        if (m_MotionDetector.IsInit() && m_MotionDetector.IsDetectEnable()) {
            motion = m_MotionDetector.MotionDetectRun(frame.Data(), width, height);
        }
    }
    // Both results give a snapshot when the motion save type is 2 or 3 and m_bSuspended is clear.
    // Only result 1 asks for a recording, and only while the manual bit is clear in
    // m_nSaveAviType.
    if (motion == 1 || motion == 2) {
        const int saveType = m_nMotionSaveType;
        if ((saveType == 2 || saveType == 3) && !m_bSuspended) {
            SaveImage(2, m_nMotionSnapCount);
        }
        // The file is started by the manager thread: the decoder never waits on disk or locks.
        if (motion == 1 && !(m_nSaveAviType & kRecordManual) && (saveType == 1 || saveType == 3)) {
            m_bMotionStartWanted = true;
        }
        // Counts motion events up to 4 without a lock: after a lost race compare_exchange_weak
        // reloads count and the cap is checked again, so 3 becomes 4 and 4 stays 4.
        int count = m_nMotionCount.load();
        while (count < 4 && !m_nMotionCount.compare_exchange_weak(count, count + 1)) {
        }
    }
    bool snap = false;
    {
        // Only the flag is read under m_snapLock; WritePendingSnapshot runs after the lock is let
        // go.
        std::lock_guard<std::mutex> lock(m_snapLock);
        snap = m_bSnapPending;
    }
    if (snap) {
        WritePendingSnapshot(frame.Data(), width, height);
    }

    // m_cbLock is held through every callback, so a change of registration waits for the delivery
    // in progress.
    std::lock_guard<std::recursive_mutex> lock(m_cbLock);
    if (m_bPolling) {
        // Listeners come before the primary callback. The walk stops at the first empty slot or
        // the first one with a null user, so listeners after such a slot get nothing. A buffer
        // listener is skipped when the frame has no contiguous form.
        for (const auto& slot : m_listeners) {
            if ((!slot.fn && !slot.frameFn) || !slot.user) {
                break;
            }
            if (slot.frameFn) {
                slot.frameFn(this, slot.user, &frame);
            } else if (unsigned char* data = frame.Data()) {
                slot.fn(this, slot.user, data, width, height);
            }
        }
    }
    if (m_pfnVideoFrame) {
        m_pfnVideoFrame(this, m_pVideoUser, &frame);
    } else if (m_pfnVideo) {
        if (unsigned char* data = frame.Data()) {
            m_pfnVideo(this, m_pVideoUser, data, width, height);
        }
    } else if (m_nForceDecode == 0) {
        m_nMotionCount = 0;  // nobody takes motion events
    }
    return 0;
}

int CIpCamera::DoAudioBuffer(CVideoSession* session, unsigned short* samples, int count) {
    // The callback's return value is not used, and this always returns 0.
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    if (m_pfnAudio) {
        m_pfnAudio(this, m_pAudioUser, samples, count);
    }
    return 0;
}

// --- streams ----------------------------------------------------------------------------------

CVideoSession* CIpCamera::MainSession() const {
    std::lock_guard<std::mutex> lock(m_sessLock);
    // The pointer outlives the lock; the main session lives as long as the camera.
    return m_mainSession.get();
}

CVideoSession* CIpCamera::SubSession() const {
    std::lock_guard<std::mutex> lock(m_sessLock);
    // With no separate sub stream open, callers asking for it get the main session.
    return m_subSession ? static_cast<CVideoSession*>(m_subSession.get()) : m_mainSession.get();
}

int CIpCamera::OpenMainStreamVideo(const std::string& url, bool yuvOutput) {
    const int id = m_nCameraId;
    CamLog("Camera(id:%d  name:%s)  OpenMainStreamVideo url:%s  start ... ", id, GetName().c_str(),
           StripUrlCredentials(url).c_str());
    // Keeps opens and closes of both streams from overlapping.
    std::lock_guard<std::mutex> stream(m_streamLock);
    // Drops both schedule states and holds checks off for 4 s, so no schedule starts a file on the
    // stream being replaced; CheckSoon ends the delay early.
    m_TimeManager.Reset(true);
    // The recording is closed while the old session still exists.
    StopSaveAvi(kRecordAll);

    CUrlVideoSession& session = *m_mainSession;
    // VideoInit refuses a session that is already open, so a reopen frees it first.
    if (session.IsOpened()) {
        session.VideoFree();
    }
    if (m_bP2P) {
        LinkP2PSession(session);
    }
    session.SetSmoothStream(m_nSmoothMode);
    session.SetName(GetName().c_str());
    // On failure the stored URL, m_bYuv and m_bPolling keep their earlier values.
    if (session.VideoInit(this, url.c_str(), yuvOutput ? 1 : 0) != 0) {
        CamLog("Camera(id:%d  name:%s)  OpenMainStreamVideo fail ... ", id, GetName().c_str());
        return -1;
    }
    session.SetSmoothStream(m_nSmoothMode);
    m_bYuv = yuvOutput;
    {
        std::lock_guard<std::mutex> lock(m_infoLock);
        m_mainUrl = OsUtf8Cut(url, kTextMax);
    }
    CamLog("Camera(id:%d  name:%s)  OpenMainStreamVideo end suc context:%p... ", id, GetName().c_str(),
           static_cast<void*>(session.GetContext()));
    // From here listeners can be added.
    m_bPolling = true;
    return 0;
}

int CIpCamera::CloseMainStreamVideo() {
    std::lock_guard<std::mutex> stream(m_streamLock);
    // Finish the open file under its full name before its stream goes away.
    StopSaveAvi(kRecordAll);
    m_mainSession->VideoFree();
    FreeDetector();
    // Clears the primary callback too; listener slots and m_bPolling stay as they are.
    SetVideoBufCallBack(nullptr, nullptr);
    return 0;
}

int CIpCamera::OpenSubStreamVideo(const std::string& url, bool yuvOutput) {
    const int id = m_nCameraId;
    CamLog("Camera(id:%d  name:%s) OpenSubStreamVideo url:%s start ... ", id, GetName().c_str(),
           StripUrlCredentials(url).c_str());
    std::lock_guard<std::mutex> stream(m_streamLock);
    const std::string mainUrl = GetMainUrl();
    // A separate sub stream opens only for a URL longer than 3 characters that differs, ignoring
    // case, from a known main URL, and never for P2P. Otherwise SubSession falls back to the main
    // session.
    const bool distinct =
        url.size() > 3 && !mainUrl.empty() && strcasecmp(mainUrl.c_str(), url.c_str()) != 0 && !m_bP2P;
    std::unique_ptr<CUrlVideoSession> old;
    {
        std::lock_guard<std::mutex> lock(m_sessLock);
        // The old session is taken out under m_sessLock and freed after it is let go, so callers
        // taking m_sessLock do not wait for VideoFree.
        old = std::move(m_subSession);
    }
    if (old) {
        old->VideoFree();
        old.reset();
    }
    if (!distinct) {
        CamLog("Camera(id:%d  name:%s) OpenSubStreamVideo break init to m_MainVideoSession", id,
               GetName().c_str());
        return 0;
    }
    auto sub = std::make_unique<CUrlVideoSession>();
    sub->SetSmoothStream(m_nSmoothMode);
    sub->SetName(GetName().c_str());
    // Each open makes a new sub session, so the camera carries the count of deadline-ended opens
    // across them. The deadline keeps doubling: after 3 such failures in a row it is 8 times the
    // setting, up to a minute.
    sub->SetOpenDeadlineFailures(m_nSubDeadlineFailures);
    const int opened = sub->VideoInit(this, url.c_str(), yuvOutput ? 1 : 0);
    m_nSubDeadlineFailures = sub->OpenDeadlineFailures();
    if (opened != 0) {
        CamLog("Camera(id:%d  name:%s) OpenSubStreamVideo error init to m_MainVideoSession", id,
               GetName().c_str());
        // A failed sub open still returns 0; the main session then serves as the sub stream.
        return 0;
    }
    sub->SetSmoothStream(m_nSmoothMode);
    m_bYuv = yuvOutput;
    {
        std::lock_guard<std::mutex> lock(m_infoLock);
        m_subUrl = OsUtf8Cut(url, kTextMax);
    }
    CamLog("Camera(id:%d  name:%s) OpenSubStreamVideo end suc ... Context:%p", id, GetName().c_str(),
           static_cast<void*>(sub->GetContext()));
    // The new session becomes visible to SubSession only once it is open.
    std::lock_guard<std::mutex> lock(m_sessLock);
    m_subSession = std::move(sub);
    return 0;
}

int CIpCamera::CloseSubStreamVideo() {
    std::lock_guard<std::mutex> stream(m_streamLock);
    std::unique_ptr<CUrlVideoSession> old;
    {
        std::lock_guard<std::mutex> lock(m_sessLock);
        old = std::move(m_subSession);
    }
    if (!old) {
        CamLog("Camera(id:%d  name:%s) CloseSubStreamVideo break ... ", m_nCameraId.load(),
               GetName().c_str());
        return 0;
    }
    old->VideoFree();
    old.reset();
    // The detector is reset so the next picture delivered initialises it again.
    FreeDetector();
    return 0;
}

bool CIpCamera::HasSubStream() {
    std::lock_guard<std::mutex> lock(m_sessLock);
    return m_subSession != nullptr;
}

bool CIpCamera::IsMainAuthRefused() const {
    // AVERROR_HTTP_UNAUTHORIZED is the media library's code for an HTTP 401 reply.
    return m_mainSession->LastOpenError() == AVERROR_HTTP_UNAUTHORIZED;
}

OpenFailure CIpCamera::MainOpenFailure() const {
    return m_mainSession->LastOpenFailure();
}

bool CIpCamera::IsMainVideoOpenSuc() {
    return m_mainSession->IsOpened();
}

bool CIpCamera::IsSubVideoOpenSuc() {
    std::lock_guard<std::mutex> lock(m_sessLock);
    return m_subSession ? m_subSession->IsOpened() : m_mainSession->IsOpened();
}

bool CIpCamera::IsMainVideoFinish() {
    return m_mainSession->IsPlayFinish();
}

bool CIpCamera::IsSubVideoFinish() {
    std::lock_guard<std::mutex> lock(m_sessLock);
    return m_subSession ? m_subSession->IsPlayFinish() : m_mainSession->IsPlayFinish();
}

int CIpCamera::ForceDecode(bool enable, bool mainOnly) {
    if (!enable) {
        m_nForceDecode = 0;
    } else {
        // Mode 1 forces decoding of the main stream and mode 2 of the sub stream. Without a sub
        // stream at the time of the call, mode 1 is chosen, and a sub stream opened later does not
        // change it.
        m_nForceDecode = (mainOnly || !HasSubStream()) ? 1 : 2;
    }
    return 0;
}

int CIpCamera::SetDecodeEnable(bool main, bool enable) {
    // m_sessLock is taken before m_cbLock here.
    std::lock_guard<std::mutex> lock(m_sessLock);
    CUrlVideoSession* mainS = m_mainSession.get();
    CUrlVideoSession* subS = m_subSession.get();
    if (!mainS->IsOpened()) {
        return -1;
    }
    bool listener = false;
    bool primary = false;
    {
        std::lock_guard<std::recursive_mutex> cb(m_cbLock);
        listener = m_listeners[0].fn != nullptr || m_listeners[0].frameFn != nullptr;
        primary = m_pfnVideo != nullptr || m_pfnVideoFrame != nullptr;
    }
    // Decoding cannot be turned off while a listener takes pictures, or while forced decoding
    // feeds a primary callback.
    if (!enable && (listener || (m_nForceDecode > 0 && primary))) {
        return -1;
    }
    // A request for the sub stream goes to the main session when there is no sub stream. Enabling
    // one stream first turns the other off.
    CUrlVideoSession* target = (main || !subS) ? mainS : subS;
    CUrlVideoSession* other = target == mainS ? subS : mainS;
    if (enable && other) {
        other->SetDecodeEnbale(0);
    }
    target->SetDecodeEnbale(enable ? 1 : 0);
    // With no consumer at all, the forced mode wins over the request. For example, under mode 1 a
    // request to stop the main stream stops it, and then this turns it back on. Mode 2 does the
    // same for the sub stream when one exists.
    if (!listener && !primary) {
        if (m_nForceDecode == 1) {
            if (subS) {
                subS->SetDecodeEnbale(0);
            }
            mainS->SetDecodeEnbale(1);
        } else if (m_nForceDecode == 2 && subS) {
            mainS->SetDecodeEnbale(0);
            subS->SetDecodeEnbale(1);
        }
    }
    return 0;
}

int CIpCamera::SetSmoothStream(int mode) {
    // Stored first so that streams opened later take the mode.
    m_nSmoothMode = mode;
    if (mode != 0) {
        WakeVideoPacing();
    }
    std::lock_guard<std::mutex> lock(m_sessLock);
    m_mainSession->SetSmoothStream(mode);
    if (m_subSession) {
        m_subSession->SetSmoothStream(mode);
    }
    return 0;
}

int CIpCamera::SendVideoCond() {
    // Checked before m_sessLock, so a tick with smoothing off takes no lock; the sessions'
    // results, -1 when not open, are dropped.
    if (m_nSmoothMode == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_sessLock);
    m_mainSession->SendVideoCond();
    if (m_subSession) {
        m_subSession->SendVideoCond();
    }
    return 0;
}

bool CIpCamera::NeedsPacing() {
    if (m_nSmoothMode == 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_sessLock);
    // The sub session counts only when it exists.
    return m_mainSession->NeedsPacing() || (m_subSession && m_subSession->NeedsPacing());
}
