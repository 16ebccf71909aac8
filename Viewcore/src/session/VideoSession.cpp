/*
 * Runs one FFMpegContext behind a session, for a live source (a URL or a P2P camera) or a file,
 * and hands its pictures and sound to the owner. The context pointer is published and cleared
 * under m_ctxLock. Starting and stopping a recording runs under m_recordLock, taken before
 * m_ctxLock, so disk work does not hold up callers that take only the context lock. In live smooth
 * mode each SendVideoCond call counts one pacing tick and, once per frame, signals the condition
 * the decoder waits on in SessionPaceWait.
 */
#include "session/VideoSession.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "media/AviClosingFile.h"
#include "media/FFMpegContext.h"
#include "media/OpenDeadline.h"
#include "os/OsTicker.h"
#include "session/PacingWake.h"
#include "session/RecordCloseHook.h"

namespace {
constexpr int kPaceWaitMs = 1000;
// Far past the doublings that reach the longest open deadline.
constexpr int kMaxDeadlineFailures = 16;
// Atomic, so a closing thread can read the hook while another thread sets it.
std::atomic<RecordCloseHook> g_recordCloseHook{nullptr};
// Guards the clock pointer so it is never woken after it was unset.
std::mutex g_pacingLock;
COsTicker* g_pacingClock = nullptr;
}  // namespace

// The lock keeps a wake and SetVideoPacingClock(nullptr) apart, so once the unset returns no wake
// reaches the clock.
void WakeVideoPacing() {
    std::lock_guard lock(g_pacingLock);
    if (g_pacingClock != nullptr) {
        g_pacingClock->Wake();
    }
}

void SetVideoPacingClock(COsTicker* clock) {
    std::lock_guard lock(g_pacingLock);
    g_pacingClock = clock;
}

CVideoSession::CVideoSession() {
    FFMpegGlobalInit();
    m_pPaceCond = OsCondCreate();
    m_pPaceMutex = OsMutexCreate();
}

// VideoFree signals the pace condition before it is destroyed.
CVideoSession::~CVideoSession() {
    VideoFree();
    OsCondDestroy(m_pPaceCond);
    OsMutexDestroy(m_pPaceMutex);
}

// Returns -1 when already open or when no context can be made; the cause stays in m_nOpenError and
// m_openFailure.
int CVideoSession::VideoInit(CVideoSessionOwner* owner, const char* url, int yuvOutput) {
    if (m_bOpened.load()) {
        return -1;
    }
    // Set before the threads start: a file's first pictures and sound may come before the
    // context is back here.
    m_pOwner = owner;
    int openError = 0;
    OpenFailure failure = OpenFailure::kNone;
    const int deadlineMs = NextOpenDeadlineMs();
    FFMpegContext* ctx =
        m_pP2PCamera != nullptr
            ? FFMpegContextCreateP2P(this, m_pP2PCamera, yuvOutput, SessionPaceWait, m_nSmoothMode.load())
            : FFMpegContextCreate(this, url, yuvOutput, SessionPaceWait, m_nSmoothMode.load(), &openError,
                                  deadlineMs, &failure);
    m_nOpenError = ctx == nullptr ? openError : 0;
    m_openFailure = ctx == nullptr ? failure : OpenFailure::kNone;
    if (ctx == nullptr) {
        m_pOwner = nullptr;
        // Only a timeout raises the failure count, capped at 16; other errors leave it and a
        // successful open sets it to zero.
        if (openError == AVERROR(ETIMEDOUT)) {
            // A busy machine can fail a healthy source at the deadline too: the next try waits longer.
            m_nDeadlineFailures = std::min(m_nDeadlineFailures.load() + 1, kMaxDeadlineFailures);
            OsDebugPrint("VideoInit: no picture within %d ms; the next open may take %d ms", deadlineMs,
                         NextOpenDeadlineMs());
        }
        return -1;
    }
    m_nDeadlineFailures = 0;
    // A file context already decodes and reads in file mode from its creation, before its threads
    // ran; writing the flags here again would race them.
    {
        std::lock_guard lock(m_ctxLock);
        m_pContext = ctx;
    }
    // Set after the context is published under the lock, so a caller that sees the session open
    // also finds its context.
    m_bOpened = 1;
    // Only a live session in smooth mode uses pacing ticks, and waking the clock ends its sleep if
    // no other session wanted them.
    if (!m_bFile && m_nSmoothMode.load() != 0) {
        WakeVideoPacing();
    }
    return 0;
}

int CVideoSession::VideoFree() {
    FFMpegContext* ctx = nullptr;
    {
        // Taking the record lock first lets a recording start or stop finish before the context
        // goes, keeping the order record lock, then context lock.
        std::lock_guard record(m_recordLock);
        std::lock_guard lock(m_ctxLock);
        if (!m_bOpened.load()) {
            return -1;
        }
        m_bOpened = 0;
        m_pOwner = nullptr;
        ctx = m_pContext;
        m_pContext = nullptr;
    }
    // A decoder waiting for its pacing tick goes on at once.
    OsCondSignal(m_pPaceCond);
    std::fputs("~~~~~~~~~~~~~~~~~~VideoFree Destroy~~~~~~~~~~~~~~\n", stderr);
    // Destroyed with neither lock held; by now only the local pointer refers to the context.
    FFMpegContextDestroy(ctx);
    return 0;
}

int CVideoSession::NextOpenDeadlineMs() const {
    return OpenDeadlineMs(FFMpegGetOpenTimeoutMs(), m_nDeadlineFailures.load());
}

FFMpegContext* CVideoSession::Context() {
    std::lock_guard lock(m_ctxLock);
    return m_pContext;
}

int CVideoSession::GetVideoWidth() {
    std::lock_guard lock(m_ctxLock);
    return m_pContext != nullptr ? m_pContext->nWidth.load() : -1;
}

int CVideoSession::GetVideoHeight() {
    std::lock_guard lock(m_ctxLock);
    return m_pContext != nullptr ? m_pContext->nHeight.load() : -1;
}

int CVideoSession::SetDecodeEnbale(int enable) {
    std::lock_guard lock(m_ctxLock);
    if (m_pContext == nullptr) {
        return -1;
    }
    m_pContext->bDecodeEnable = enable;
    FFMpegWake(m_pContext);
    if (enable != 0 && !m_bFile && m_nSmoothMode.load() != 0) {
        WakeVideoPacing();
    }
    return 0;
}

int CVideoSession::SetSmoothStream(int mode) {
    // Stored even without a context, so a later VideoInit creates its context in this mode.
    m_nSmoothMode = mode;
    std::lock_guard lock(m_ctxLock);
    if (m_pContext == nullptr) {
        return -1;
    }
    m_pContext->nSmoothMode = mode;
    if (mode != 0 && !m_bFile) {
        WakeVideoPacing();
    }
    return 0;
}

// The same conditions under which SendVideoCond does pacing work.
bool CVideoSession::NeedsPacing() {
    std::lock_guard lock(m_ctxLock);
    return m_pContext != nullptr && !m_bFile && m_nSmoothMode.load() != 0 &&
           m_pContext->bDecodeEnable.load() != 0;
}

int CVideoSession::SendVideoCond() {
    std::lock_guard lock(m_ctxLock);
    FFMpegContext* ctx = m_pContext;
    if (ctx == nullptr) {
        return -1;
    }
    const int mode = m_nSmoothMode.load();
    if (m_bFile || mode == 0 || !ctx->bDecodeEnable.load()) {
        return 0;
    }
    const int n = GetAVPktListElmCount(ctx);
    // A frame is released once the count reaches nTicksPerFrame plus the learned adjustment, e.g.
    // 5 + 1 = 6 calls.
    if (++m_nPaceTick < ctx->nTicksPerFrame.load() + m_nPaceAdjust) {
        return 0;
    }
    // Mode 1 aims to keep 5 to 10 packets queued, other modes 10 to 20. At or below the low mark a
    // tick per frame is added, slowing the decoder so the queue fills; above the high mark one is
    // taken away so it drains. Mode 1 with 3 packets queued moves the adjustment from 0 to 1.
    const int low = mode == 1 ? 4 : 9;
    const int high = mode == 1 ? 10 : 20;
    if (n <= low) {
        ++m_nPaceAdjust;
    } else if (n > high) {
        --m_nPaceAdjust;
    }
    OsCondSignal(m_pPaceCond);
    m_nPaceTick = 0;
    return 0;
}

int CVideoSession::GetFrequency() {
    std::lock_guard lock(m_ctxLock);
    if (m_pContext == nullptr || m_pContext->nFrameRateDen == 0) {
        return -1;
    }
    // Integer division truncates: 30000/1001 gives 29.
    return static_cast<int>(m_pContext->nFrameRateNum / m_pContext->nFrameRateDen);
}

// The decoder blocks here until the next pace signal, or for kPaceWaitMs at most, so a missed
// signal holds it back one second at most. File sessions return at once.
void CVideoSession::SessionPaceWait(FFMpegContext* ctx) {
    CVideoSession* s = ctx->pSession.load();
    if (s == nullptr || s->m_bFile) {
        return;
    }
    OsMutexLock(s->m_pPaceMutex);
    OsCondTimedWait(s->m_pPaceCond, s->m_pPaceMutex, kPaceWaitMs);
    OsMutexUnlock(s->m_pPaceMutex);
}

void CUrlVideoSession::SetName(const char* name) {
    OsStrncpy(m_szName, name, sizeof m_szName);
}

int CUrlVideoSession::DoVideoBuffer(unsigned char* data, int width, int height) {
    // Returns -1 when the session has no owner.
    CVideoSessionOwner* owner = Owner();
    return owner != nullptr ? owner->DoVideoBuffer(this, data, width, height) : -1;
}

int CUrlVideoSession::DoVideoFrame(CVideoFrame& frame) {
    CVideoSessionOwner* owner = Owner();
    return owner != nullptr ? owner->DoVideoFrame(this, frame) : -1;
}

int CUrlVideoSession::DoAudioBuffer(unsigned short* samples, int count) {
    CVideoSessionOwner* owner = Owner();
    return owner != nullptr ? owner->DoAudioBuffer(this, samples, count) : -1;
}

// A file is opened and closed under the record lock only, so the pacing tick and the other
// callers, which take the context lock, do not wait for the disk.
int CUrlVideoSession::StartSaveAvi(const char* utf8Path) {
    std::lock_guard record(m_recordLock);
    FFMpegContext* ctx = Context();
    if (ctx == nullptr) {
        return -1;
    }
    // Any recording still open is stopped first, so a new start does not leave the previous file
    // unclosed.
    StopRecording(ctx);
    return FFMpegStartSaveAvi(ctx, utf8Path);
}

int CUrlVideoSession::StartSaveAviAtFirstPicture(std::function<std::string(int64_t agoMs)> pathOf) {
    std::lock_guard record(m_recordLock);
    FFMpegContext* ctx = Context();
    if (ctx == nullptr) {
        return -1;
    }
    StopRecording(ctx);
    return FFMpegStartSaveAviAtFirstPicture(ctx, std::move(pathOf));
}

int CUrlVideoSession::StopSaveAvi(int64_t* frames, int* seconds, AviMendJob* mend) {
    std::lock_guard record(m_recordLock);
    FFMpegContext* ctx = Context();
    if (ctx == nullptr) {
        return -1;
    }
    return StopRecording(ctx, frames, seconds, mend);
}

int CUrlVideoSession::StopRecording(FFMpegContext* ctx, int64_t* frames, int* seconds, AviMendJob* mend) {
    if (ctx->bRecording.load()) {
        std::string path;
        {
            std::lock_guard rec(ctx->recordMutex);  // the reader names a file at its first picture
            path = ctx->szSavePath;
        }
        // Runs before FFMpegStopSaveAvi with the path of the file about to close. A recording
        // still waiting for its first picture can have an empty path and then gets no call.
        RecordCloseHook hook = g_recordCloseHook.load();
        if (hook != nullptr && !path.empty()) {
            hook(path.c_str());
        }
    }
    return FFMpegStopSaveAvi(ctx, frames, seconds, mend);
}

void SetRecordCloseHook(RecordCloseHook hook) {
    g_recordCloseHook = hook;
}

int CUrlVideoSession::SetPreSave(int seconds) {
    std::lock_guard lock(m_ctxLock);
    if (m_pContext == nullptr) {
        return -1;
    }
    FFMpegSetPreSave(m_pContext, seconds);
    return 0;
}

int CUrlVideoSession::GetSaveAviDurationSec() {
    std::lock_guard lock(m_ctxLock);
    if (m_pContext == nullptr) {
        return 0;
    }
    // Adds one second: 2500 ms since the start gives 3. Without a context it gives 0, and it does
    // not check that a recording runs.
    return static_cast<int>((OsGetTickCount() - m_pContext->nRecordStartTick.load()) / 1000 + 1);
}

bool CUrlVideoSession::IsRecordWritten() {
    std::lock_guard lock(m_ctxLock);
    return m_pContext != nullptr && m_pContext->bRecording.load() != 0 &&
           m_pContext->bRecordHasVideo.load() != 0;
}

int CUrlVideoSession::GetRecordWriteError() {
    std::lock_guard lock(m_ctxLock);
    // A write error is reported only while a recording runs; otherwise 0.
    return m_pContext != nullptr && m_pContext->bRecording.load() != 0 ? m_pContext->nRecordWriteError.load()
                                                                       : 0;
}

bool CUrlVideoSession::IsRecordOnDisk() {
    std::lock_guard lock(m_ctxLock);
    return m_pContext != nullptr && m_pContext->bRecording.load() != 0 &&
           m_pContext->bRecordOnDisk.load() != 0;
}

std::vector<std::string> CUrlVideoSession::ClosingRecordPaths() {
    // As a stop takes them: the context lock is not held while a write holds the record lock.
    std::lock_guard record(m_recordLock);
    FFMpegContext* ctx = Context();
    return ctx != nullptr ? FFMpegClosingAviPaths(ctx) : std::vector<std::string>{};
}

bool CUrlVideoSession::NameClosingRecordWhenWhole(const std::string& path,
                                                  std::function<void(bool whole)> named) {
    std::lock_guard record(m_recordLock);
    FFMpegContext* ctx = Context();
    return ctx != nullptr && FFMpegNameClosingAviWhenWhole(ctx, path, std::move(named));
}

bool CUrlVideoSession::IsPlayFinish() {
    std::lock_guard lock(m_ctxLock);
    return m_pContext != nullptr && m_pContext->bFinished.load() != 0;
}

int CFileVideoSession::DoVideoBuffer(unsigned char* data, int width, int height) {
    CVideoSessionOwner* owner = Owner();
    return owner != nullptr ? owner->DoVideoBuffer(this, data, width, height) : -1;
}

int CFileVideoSession::DoVideoFrame(CVideoFrame& frame) {
    CVideoSessionOwner* owner = Owner();
    return owner != nullptr ? owner->DoVideoFrame(this, frame) : -1;
}

int CFileVideoSession::DoAudioBuffer(unsigned short* samples, int count) {
    CVideoSessionOwner* owner = Owner();
    return owner != nullptr ? owner->DoAudioBuffer(this, samples, count) : -1;
}

int CFileVideoSession::Pause() {
    std::lock_guard lock(m_ctxLock);
    if (m_pContext == nullptr) {
        return -1;
    }
    // The wake lets a waiting reader see the new flag without waiting for its next pass.
    m_pContext->bPaused = 1;
    FFMpegWake(m_pContext);
    return 0;
}

int CFileVideoSession::Resume() {
    std::lock_guard lock(m_ctxLock);
    if (m_pContext == nullptr) {
        return -1;
    }
    m_pContext->bPaused = 0;
    FFMpegWake(m_pContext);
    return 0;
}

int CFileVideoSession::SetSpeedLevel(int) {
    return m_bOpened.load() ? 0 : -1;
}

int CFileVideoSession::GetTotalDuration() {
    std::lock_guard lock(m_ctxLock);
    return m_pContext != nullptr ? static_cast<int>(m_pContext->nDuration) : -1;
}

int CFileVideoSession::GetCurrTime() {
    std::lock_guard lock(m_ctxLock);
    if (m_pContext == nullptr || m_pContext->nDuration == 0 || m_pContext->nFrameRateNum == 0) {
        return -1;
    }
    // A negative PTS turns into a large unsigned value and, like any value above 100000, yields
    // -1.
    const auto last = static_cast<uint64_t>(m_pContext->nLastVideoPts.load());
    if (last > 100000) {
        return -1;
    }
    // Seconds are PTS × den / num: PTS 900 at a rate of 30/1 gives 30.
    return static_cast<int>(static_cast<int64_t>(last) * m_pContext->nFrameRateDen /
                            m_pContext->nFrameRateNum);
}

int CFileVideoSession::SeekTime(int seconds) {
    std::lock_guard lock(m_ctxLock);
    if (m_pContext == nullptr) {
        return -1;
    }
    FFMpegSeekTime(m_pContext, seconds);
    FFMpegWake(m_pContext);
    return 0;
}

int CFileVideoSession::NextStep(int amount, int inSeconds) {
    std::lock_guard lock(m_ctxLock);
    if (m_pContext == nullptr) {
        return -1;
    }
    FFMpegNextStep(m_pContext, amount, inSeconds);
    FFMpegWake(m_pContext);
    // Steps return 1 on success, unlike the 0 of the other calls.
    return 1;
}

int CFileVideoSession::LastStep(int amount, int inSeconds) {
    std::lock_guard lock(m_ctxLock);
    if (m_pContext == nullptr) {
        return -1;
    }
    FFMpegLastStep(m_pContext, amount, inSeconds);
    FFMpegWake(m_pContext);
    return 1;
}

bool CFileVideoSession::IsPlayFinish() {
    std::lock_guard lock(m_ctxLock);
    // Finished only when the reader is done, the decoder drained and no packet queued; the live
    // session's IsPlayFinish reads the finished flag alone.
    return m_pContext != nullptr && GetAVPktListElmCount(m_pContext) == 0 &&
           m_pContext->bFinished.load() != 0 && m_pContext->bDrained.load() != 0;
}

void CUrlVideoSession::OnVideoKeyFrame() {
    if (CVideoSessionOwner* owner = Owner()) {
        owner->OnVideoKeyFrame(this);
    }
}
