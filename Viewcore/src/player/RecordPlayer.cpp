#include "player/RecordPlayer.h"

#include <algorithm>
#include <chrono>

#include "camera/CamLog.h"
#include "media/FFMpegContext.h"
#include "os/Clock.h"
#include "record/JpegWriter.h"
#include "record/RecordPaths.h"

namespace {
constexpr int kTickUs = 2000;

int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
constexpr int kMinTicksPerFrame = 2;
// Sound further ahead of the picture than this runs on a clock of its own (files of older
// writers): it is handed on as it comes instead of holding the pictures back.
constexpr int64_t kMaxSoundLeadSeconds = 5;
}  // namespace

CRecordPlayer::CRecordPlayer() {
    // The ticker sleeps while no file plays unpaused; PlayFile and Resume wake it.
    m_ticker.Start(kTickUs, [this] {
        PlayTimerProc();
        return m_bPlaying && !m_bPaused;
    });
}

CRecordPlayer::~CRecordPlayer() {
    Stop();
    m_ticker.Stop();
}

void CRecordPlayer::SignalFrame() {
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        ++m_nSignals;
    }
    m_frameCond.notify_one();
}

void CRecordPlayer::NoteRequest() {
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        ++m_nRequests;
    }
    m_frameCond.notify_all();
}

void CRecordPlayer::SetClock(int64_t slot) {
    m_nClockSlot = slot;
    if (FFMpegContext* ctx = m_pContext.load()) {
        ctx->nShownSlot = slot;
    }
}

bool CRecordPlayer::WaitForSlot(int64_t slot, bool picture) {
    std::unique_lock<std::mutex> lock(m_frameMutex);
    const uint64_t requests = m_nRequests;
    for (;;) {
        if (!m_bPlaying || requests != m_nRequests) {
            return false;
        }
        const int64_t period = static_cast<int64_t>(m_nTicksPerFrame) * kTickUs;
        if (m_nTickCount < 0) {
            // Pacing restarts (play, resume, speed change): the next slot is due at once, the
            // following ones at the current pace; signals left over from before are dropped.
            m_nSignals = 1;
            m_nNextDueUs = NowUs() + period;
            m_nTickCount = 0;
        }
        const int64_t clock = m_nClockSlot.load();
        if (clock < 0) {
            m_nSignals = 0;  // the first picture shows at once, the next one a slot later
        }
        if (clock < 0 || slot <= clock) {
            SetClock(std::max(clock, slot));
            return true;
        }
        if (m_bPaused) {
            if (picture && slot == clock + 1) {
                // The picture waiting for its tick already counts as the position: it shows now,
                // so steps start from the picture on screen. A held stretch stays held.
                SetClock(slot);
                return true;
            }
            m_frameCond.wait(lock, [&] { return !m_bPaused || !m_bPlaying || requests != m_nRequests; });
            continue;
        }
        if (m_nSignals == 0) {
            m_frameCond.wait_for(lock, std::chrono::milliseconds(1000), [&] {
                return m_nSignals > 0 || !m_bPlaying || m_bPaused || m_nTickCount < 0 ||
                       requests != m_nRequests;
            });
            continue;
        }
        --m_nSignals;
        SetClock(clock + 1);
    }
}

void CRecordPlayer::RestartPacing() {
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        m_nTickCount = -1;
    }
    m_frameCond.notify_all();
}

int CRecordPlayer::PlayFile(const std::string& path, bool yuvOutput) {
    if (m_bPlaying) {
        return -1;
    }
    m_bPaused = false;
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        m_bOpening = true;
        m_nClockSlot = -1;
    }
    if (m_session.VideoInit(this, path.c_str(), yuvOutput ? 1 : 0) != 0) {
        EndOpening();
        return -1;
    }
    m_bYuv = yuvOutput ? 1 : 0;
    m_pContext = m_session.GetContext();
    m_session.SetDecodeEnbale(1);
    const int rate = m_session.GetFrequency();
    if (rate > 0) {
        m_nFrameInterval = 1000 / rate;
    }
    // Recordings hold 100 slots a second (10 ms); a faster header is no real rate.
    if (m_nFrameInterval < 10) {
        m_nFrameInterval = 40;
    }
    m_nTickCount = -1;
    m_nFrames = 0;
    m_nLastDeliverMs = OsTickMs();
    m_nLastSeek = 0;
    m_nSpeedLevel = 0;
    m_nTicksPerFrame = (m_nFrameInterval + 1) / 2;
    m_bPlaying = true;
    EndOpening();
    m_ticker.Wake();
    return 0;
}

void CRecordPlayer::EndOpening() {
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        m_bOpening = false;
    }
    m_frameCond.notify_all();
}

bool CRecordPlayer::WaitUntilPlaying() {
    // The decoder starts while the file opens: its first pictures wait for the player instead of
    // being lost.
    std::unique_lock<std::mutex> lock(m_frameMutex);
    m_frameCond.wait(lock, [this] { return m_bPlaying || !m_bOpening; });
    return m_bPlaying;
}

int CRecordPlayer::Stop() {
    if (!m_bPlaying) {
        return -1;
    }
    m_nTickCount = -1;
    m_bPlaying = false;
    SignalFrame();  // a decoder waiting for its frame goes on
    m_pContext = nullptr;
    m_session.VideoFree();
    return 0;
}

int CRecordPlayer::Pause() {
    if (!m_bPlaying) {
        return -1;
    }
    m_session.Pause();
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        m_bPaused = true;
    }
    // A picture waiting for its tick already counts as the position: it shows now rather than
    // after the wait times out, so steps start from the picture on screen.
    m_frameCond.notify_all();
    return 0;
}

int CRecordPlayer::Resume() {
    if (!m_bPlaying) {
        return -1;
    }
    m_bPaused = false;
    RestartPacing();
    m_ticker.Wake();
    m_session.Resume();
    return 0;
}

int CRecordPlayer::NextStep(int amount, bool inSeconds) {
    if (!m_bPlaying || !m_bPaused) {
        return -1;
    }
    NoteRequest();
    return m_session.NextStep(amount, inSeconds ? 1 : 0) < 0 ? -1 : 0;
}

int CRecordPlayer::LastStep(int amount, bool inSeconds) {
    if (!m_bPlaying || !m_bPaused) {
        return -1;
    }
    NoteRequest();
    return m_session.LastStep(amount, inSeconds ? 1 : 0) < 0 ? -1 : 0;
}

int CRecordPlayer::SeekTime(int seconds) {
    if (!m_bPlaying) {
        return -1;
    }
    NoteRequest();
    m_session.SeekTime(seconds);
    m_nLastSeek = seconds;
    return 0;
}

int CRecordPlayer::SetSpeedLevel(int level) {
    if (!m_bPlaying) {
        return -1;
    }
    const int interval = m_nFrameInterval;
    int ticks = m_nTicksPerFrame;
    switch (level) {
        case 0:
        case 100:
            ticks = (interval + 1) / 2;
            break;
        case 1:
            ticks = interval * 8;
            break;
        case 2:
            ticks = interval * 4;
            break;
        case 3:
            ticks = interval * 2;
            break;
        case 4:
            ticks = interval;
            break;
        case 101:
            ticks = interval / 4;
            break;
        case 102:
            ticks = interval / 8;
            break;
        case 103:
            ticks = interval / 16;
            break;
        case 104:
            ticks = interval / 32;
            break;
        default:
            break;
    }
    if (ticks < kMinTicksPerFrame) {
        ticks = kMinTicksPerFrame;
    }
    m_nTicksPerFrame = ticks;
    m_nSpeedLevel = level;
    m_session.SetSpeedLevel(level);
    RestartPacing();
    return 0;
}

int CRecordPlayer::GetDuration() {
    if (!m_bPlaying) {
        return -1;
    }
    return m_session.GetTotalDuration();
}

int CRecordPlayer::GetCurrTime() {
    if (!m_bPlaying) {
        return -1;
    }
    // From the last decoded timestamp directly: long files pass 100000 frames, and only a
    // missing (negative) timestamp means "unknown".
    const FFMpegContext* ctx = m_session.GetContext();
    if (!ctx || ctx->nDuration == 0 || ctx->nFrameRateNum <= 0) {
        return -1;
    }
    // The slot on screen: inside a held stretch it runs on past the held picture's own slot.
    const int64_t clock = m_nClockSlot.load();
    const int64_t last = clock >= 0 ? clock : ctx->nLastVideoPts.load();
    if (last < 0) {
        return -1;
    }
    return static_cast<int>(last * ctx->nFrameRateDen / ctx->nFrameRateNum);
}

bool CRecordPlayer::IsPlayFinish() {
    return m_bPlaying && m_session.IsPlayFinish();
}

int CRecordPlayer::SetVideoBufCallBack(VideoBufCallBack fn, void* user) {
    std::lock_guard<std::recursive_mutex> lock(m_cbLock);
    m_pfnVideo = fn;
    m_pVideoUser = user;
    return 0;
}

int CRecordPlayer::SetAudioBufCallBack(AudioBufCallBack fn, void* user) {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    m_pfnAudio = fn;
    m_pAudioUser = user;
    return 0;
}

int CRecordPlayer::SetSaveDir(const std::string& root) {
    std::string r = root;
    while (r.size() > 1 && r.back() == '/') {
        r.pop_back();
    }
    std::lock_guard<std::mutex> lock(m_snapLock);
    m_saveRoot = r;
    return 0;
}

int CRecordPlayer::GetImagePath(std::string& path) {
    std::string root;
    {
        std::lock_guard<std::mutex> lock(m_snapLock);
        root = m_saveRoot;
    }
    const std::string dir = root + "/" + kProductFolder + "/" + kPlayImageFolder;
    if (!CreateDirectoryTree(root, dir)) {
        CamLog("Create path:%s Failed......", dir.c_str());
        return -1;
    }
    path = dir + "/" + PlaySnapshotFileName(OsLocalTime());
    return 0;
}

int CRecordPlayer::SaveImage() {
    std::string path;
    if (GetImagePath(path) != 0) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_snapLock);
    m_snapPath = path;
    m_bSnapPending = true;
    return 0;
}

void CRecordPlayer::PlayTimerProc() {
    if (!m_bPlaying || m_bPaused || m_nTickCount < 0) {
        return;
    }
    // Frames are due on an absolute schedule, so a tick the system delivered late does not
    // stretch the following frames; due times are met to within half a tick.
    const int64_t now = NowUs();
    const int64_t period = static_cast<int64_t>(m_nTicksPerFrame) * kTickUs;
    int64_t due = m_nNextDueUs.load();
    if (now + kTickUs / 2 < due) {
        return;
    }
    int64_t next = due + period;
    if (next < now) {
        next = now + period;  // far behind (a stall): no burst of frames
    }
    if (m_nNextDueUs.compare_exchange_strong(due, next)) {
        SignalFrame();
    }
}

int CRecordPlayer::DoVideoBuffer(CVideoSession* session, unsigned char* data, int width, int height) {
    if (!WaitUntilPlaying()) {
        return -1;
    }
    ++m_nFrames;
    m_bInDeliver = true;
    // The context's delivery fields are the decoder thread's, which this is.
    const FFMpegContext* ctx = m_pContext.load();
    const int64_t land = ctx != nullptr ? ctx->nDeliverLandSlot : -1;
    if (land >= 0) {
        // A seek or step lands: its picture shows at once, the position is where it landed (a
        // time sought in a held stretch lies after the held picture) and pacing goes on from it.
        std::lock_guard<std::mutex> lock(m_frameMutex);
        SetClock(land);
        m_nSignals = 0;
        m_nNextDueUs = NowUs() + static_cast<int64_t>(m_nTicksPerFrame) * kTickUs;
        m_nTickCount = 0;
    } else {
        // Each picture waits for its own slot: the empty slots before it hold the picture on
        // screen for their time. A picture of the position before a seek or step is not shown.
        const int64_t slot = ctx != nullptr && ctx->nDeliverSlot >= 0 ? ctx->nDeliverSlot : m_nClockSlot + 1;
        if (!WaitForSlot(slot, true)) {
            m_bInDeliver = false;
            return 0;
        }
    }
    std::string snapPath;
    {
        std::lock_guard<std::mutex> lock(m_snapLock);
        if (m_bSnapPending) {
            snapPath = m_snapPath;
            m_bSnapPending = false;
        }
    }
    if (!snapPath.empty()) {
        const int r = m_bYuv ? SaveJPGFromYUV420(data, snapPath.c_str(), width, height)
                             : SaveJPG(snapPath.c_str(), data, width, height, 3);
        if (r < 0) {
            CamLog("Play SaveJPG error : %s ", snapPath.c_str());
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_cbLock);
        if (m_pfnVideo) {
            m_pfnVideo(this, m_pVideoUser, data, width, height);
        }
    }
    m_nLastDeliverMs = OsTickMs();
    m_bInDeliver = false;
    return 0;
}

int CRecordPlayer::DoAudioBuffer(CVideoSession* session, unsigned short* samples, int count) {
    // Sound is handed on when the position reaches its time, so the sound of a held stretch
    // plays through it instead of arriving all at once.
    const FFMpegContext* ctx = m_pContext.load();
    const int64_t slot = ctx != nullptr ? ctx->nDeliverSlot : -1;
    const int64_t clock = m_nClockSlot.load();
    const int64_t lead = ctx != nullptr ? kMaxSoundLeadSeconds * ctx->nFrameRateNum / ctx->nFrameRateDen : 0;
    if (m_bPlaying && slot >= 0 && clock >= 0 && slot - clock <= lead && !WaitForSlot(slot, false)) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    if (m_pfnAudio) {
        m_pfnAudio(this, m_pAudioUser, samples, count);
    }
    return 0;
}
