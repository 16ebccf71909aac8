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
constexpr int kMinTicksPerFrame = 2;
constexpr int64_t kUsPerSecond = 1000000;
// Sound further ahead of the picture than this runs on a clock of its own (files of older
// writers): it is handed on as it comes instead of holding the pictures back.
constexpr int64_t kMaxSoundLeadUs = 5 * kUsPerSecond;
// Sound goes on in pieces of 20 ms, each when the clock reaches it: a device that queues only a
// little gets a long block as it plays instead of all at once (and drops none of it).
constexpr int kSoundRate = 8000;
constexpr int kSoundPieceSamples = 160;
// The decoder waits while this much sound waits for its time.
constexpr int64_t kMaxQueuedSoundUs = 3 * kUsPerSecond;
// Sound a full device refused is offered again at the next tick; sound refused this far behind
// the clock is let go (a device that stopped taking any must not hold the pictures back), and so
// is sound on a clock of its own.
constexpr int64_t kMaxSoundLagUs = kUsPerSecond / 2;

int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t CeilDiv(int64_t a, int64_t b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Speed of a level as a fraction of real time; false for a level that keeps the speed.
bool LevelSpeed(int level, int& num, int& den) {
    switch (level) {
        case 0:
        case 100:
            num = 1, den = 1;
            return true;
        case 1:
            num = 1, den = 16;
            return true;
        case 2:
            num = 1, den = 8;
            return true;
        case 3:
            num = 1, den = 4;
            return true;
        case 4:
            num = 1, den = 2;
            return true;
        case 101:
            num = 2, den = 1;
            return true;
        case 102:
            num = 4, den = 1;
            return true;
        case 103:
            num = 8, den = 1;
            return true;
        case 104:
            num = 16, den = 1;
            return true;
        default:
            return false;
    }
}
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

void CRecordPlayer::NoteRequest() {
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        ++m_nRequests;
        m_sound.clear();  // of the position left
        m_nSoundQueuedUs = 0;
    }
    m_frameCond.notify_all();
}

int64_t CRecordPlayer::PositionUs(int64_t nowUs) const {
    if (m_bPaused) {
        return m_nAnchorUs;
    }
    return m_nAnchorUs + FloorDiv((nowUs - m_nAnchorWallUs) * m_nSpeedNum, m_nSpeedDen);
}

int64_t CRecordPlayer::WallAtUs(int64_t fileUs) const {
    return m_nAnchorWallUs + CeilDiv((fileUs - m_nAnchorUs) * m_nSpeedDen, m_nSpeedNum);
}

void CRecordPlayer::SetClock(int64_t fileUs, int64_t nowUs) {
    m_nAnchorUs = fileUs;
    m_nAnchorWallUs = nowUs;
    m_bClockSet = true;
    PublishShown(nowUs);
}

// A slot begins at the first whole microsecond of its time, so SlotAt(SlotUs(s)) is s.
int64_t CRecordPlayer::SlotUs(int64_t slot) const {
    return CeilDiv(slot * m_nRateDen * kUsPerSecond, m_nRateNum);
}

int64_t CRecordPlayer::SlotAt(int64_t fileUs) const {
    return FloorDiv(fileUs * m_nRateNum, m_nRateDen * kUsPerSecond);
}

void CRecordPlayer::PublishShown(int64_t nowUs) {
    // Steps start at the slot on screen: inside a held stretch it lies past the held picture.
    if (FFMpegContext* ctx = m_pContext.load()) {
        ctx->nShownSlot = m_bClockSet ? SlotAt(PositionUs(nowUs)) : -1;
    }
}

bool CRecordPlayer::WaitForPicture(int64_t slot, int64_t nextSlot) {
    std::unique_lock<std::mutex> lock(m_frameMutex);
    m_nLastSlotSeen = std::max(m_nLastSlotSeen, slot);
    const int64_t now = NowUs();
    if (!m_bClockSet) {
        SetClock(SlotUs(slot), now);  // the first picture shows at once and starts the clock
        return true;
    }
    const uint64_t requests = m_nRequests;
    const int64_t due = SlotUs(slot);
    for (;;) {
        if (!m_bPlaying || requests != m_nRequests) {
            return false;
        }
        const int64_t t = NowUs();
        if (PositionUs(t) >= due) {
            break;
        }
        if (m_bPaused) {
            m_frameCond.wait(lock);
        } else {
            const auto until =
                std::chrono::steady_clock::time_point(std::chrono::microseconds(WallAtUs(due)));
            m_frameCond.wait_until(lock, until);
        }
    }
    // Behind time: a picture whose successor is due already is passed over, so the clock never
    // waits for the decoder; one less than a slot late still shows (its successor is not due).
    const int64_t t = NowUs();
    if (nextSlot > slot && SlotUs(nextSlot) <= PositionUs(t)) {
        ++m_nSkipped;
        return false;
    }
    PublishShown(t);
    return true;
}

int CRecordPlayer::PlayFile(const std::string& path, bool yuvOutput) {
    if (m_bPlaying) {
        return -1;
    }
    m_bPaused = false;
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        m_bOpening = true;
        m_bClockSet = false;
        m_sound.clear();
        m_nSoundQueuedUs = 0;
        m_nLastSlotSeen = -1;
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
        m_nFrameInterval = std::max(1, 1000 / rate);
    }
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        const FFMpegContext* ctx = m_pContext.load();
        if (ctx != nullptr && ctx->nFrameRateNum > 0 && ctx->nFrameRateDen > 0) {
            m_nRateNum = ctx->nFrameRateNum;
            m_nRateDen = ctx->nFrameRateDen;
        } else {
            m_nRateNum = 1000;
            m_nRateDen = m_nFrameInterval;
        }
        m_nSpeedNum = m_nSpeedDen = 1;
    }
    m_nFrames = 0;
    m_nSkipped = 0;
    m_nSoundLostSamples = 0;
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
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        m_bPlaying = false;
        m_bClockSet = false;
        m_sound.clear();
        m_nSoundQueuedUs = 0;
    }
    m_frameCond.notify_all();  // a decoder waiting for its time goes on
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
        const int64_t now = NowUs();
        m_nAnchorUs = PositionUs(now);
        m_nAnchorWallUs = now;
        m_bPaused = true;
        PublishShown(now);
    }
    m_frameCond.notify_all();
    return 0;
}

int CRecordPlayer::Resume() {
    if (!m_bPlaying) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        m_nAnchorWallUs = NowUs();  // the clock goes on from where the pause held it
        m_bPaused = false;
    }
    m_frameCond.notify_all();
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
    int num = 1;
    int den = 1;
    if (LevelSpeed(level, num, den)) {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        const int64_t now = NowUs();
        m_nAnchorUs = PositionUs(now);  // the position goes on from here at the new speed
        m_nAnchorWallUs = now;
        m_nSpeedNum = num;
        m_nSpeedDen = den;
    }
    m_frameCond.notify_all();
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
    int64_t last = ctx->nLastVideoPts.load();
    {
        // The clock's slot: inside a held stretch it runs on past the held picture's own slot;
        // it reads no further than the file's last slot.
        std::lock_guard<std::mutex> lock(m_frameMutex);
        if (m_bClockSet) {
            const int64_t end = std::max(ctx->nVideoFrameTotal - 1, m_nLastSlotSeen);
            last = SlotAt(PositionUs(NowUs()));
            if (end >= 0) {
                last = std::min(last, end);
            }
        }
    }
    if (last < 0) {
        return -1;
    }
    return static_cast<int>(last * ctx->nFrameRateDen / ctx->nFrameRateNum);
}

bool CRecordPlayer::IsPlayFinish() {
    if (!m_bPlaying || !m_session.IsPlayFinish()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_frameMutex);
    return m_sound.empty() && !m_bSoundInHand;  // the last sound has been handed on too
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
    if (!m_bPlaying || m_bPaused) {
        return;
    }
    HandOnSound();
}

void CRecordPlayer::HandOnSound() {
    // The callback lock first: a callback removed while pieces are being handed on sees none
    // of them afterwards.
    std::lock_guard<std::recursive_mutex> audio(m_audioLock);
    std::deque<SoundPiece> due;
    uint64_t requests = 0;
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        if (!m_bPlaying || m_bPaused || !m_bClockSet || m_sound.empty()) {
            return;
        }
        requests = m_nRequests;
        const int64_t position = PositionUs(NowUs());
        while (!m_sound.empty() && (m_sound.front().atOnce || m_sound.front().atUs <= position)) {
            m_nSoundQueuedUs -=
                static_cast<int64_t>(m_sound.front().samples.size()) * kUsPerSecond / kSoundRate;
            due.push_back(std::move(m_sound.front()));
            m_sound.pop_front();
        }
        m_bSoundInHand = !due.empty();  // the file is not finished while it may come back
    }
    if (due.empty()) {
        return;
    }
    m_frameCond.notify_all();  // room for a decoder waiting to queue sound
    if (m_pfnAudio == nullptr) {
        due.clear();
    }
    while (!due.empty()) {
        SoundPiece& piece = due.front();
        const int count = static_cast<int>(piece.samples.size());
        const int left = -m_pfnAudio(this, m_pAudioUser, piece.samples.data(), count);
        if (left <= 0) {
            due.pop_front();
            continue;
        }
        // The device is full: what it did not take waits for the next tick, in order.
        const int taken = count - std::min(left, count);
        piece.samples.erase(piece.samples.begin(), piece.samples.begin() + taken);
        piece.atUs += static_cast<int64_t>(taken) * kUsPerSecond / kSoundRate;
        break;
    }
    std::lock_guard<std::mutex> lock(m_frameMutex);
    m_bSoundInHand = false;
    if (!m_bPlaying || requests != m_nRequests) {
        return;  // stopped, or a seek or step: the sound of the old position is over
    }
    const int64_t position = PositionUs(NowUs());
    while (!due.empty()) {
        SoundPiece& piece = due.back();
        if (!piece.atOnce && piece.atUs + kMaxSoundLagUs >= position) {
            m_nSoundQueuedUs += static_cast<int64_t>(piece.samples.size()) * kUsPerSecond / kSoundRate;
            m_sound.push_front(std::move(piece));
        } else {
            m_nSoundLostSamples += static_cast<int64_t>(piece.samples.size());
        }
        due.pop_back();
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
        // time sought in a held stretch lies after the held picture) and the clock goes on from it.
        std::lock_guard<std::mutex> lock(m_frameMutex);
        m_nLastSlotSeen = std::max(m_nLastSlotSeen, land);
        SetClock(SlotUs(land), NowUs());
    } else {
        // Each picture waits for its own slot: the empty slots before it hold the picture on
        // screen for their time. A picture of the position before a seek or step is not shown.
        const int64_t slot = ctx != nullptr && ctx->nDeliverSlot >= 0 ? ctx->nDeliverSlot : 0;
        const int64_t next = ctx != nullptr ? ctx->nNextPictureSlot : -1;
        if (!WaitForPicture(slot, next)) {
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
    // Sound waits for the clock to reach its time, so the sound of a held stretch plays through
    // it instead of arriving all at once; the ticker hands it on, so the pictures after it in the
    // file are not held up meanwhile.
    if (samples == nullptr || count <= 0 || !WaitUntilPlaying()) {
        return 0;
    }
    const FFMpegContext* ctx = m_pContext.load();
    const int64_t at = ctx != nullptr ? ctx->nDeliverSoundUs : -1;
    std::unique_lock<std::mutex> lock(m_frameMutex);
    const uint64_t requests = m_nRequests;
    for (;;) {
        if (!m_bPlaying || requests != m_nRequests) {
            return 0;
        }
        if (m_nSoundQueuedUs < kMaxQueuedSoundUs) {
            break;
        }
        if (!m_bClockSet) {
            // Sound without pictures starts the clock.
            SetClock(std::max<int64_t>(0, m_sound.front().atUs), NowUs());
            continue;
        }
        m_frameCond.wait_for(lock, std::chrono::milliseconds(100));
    }
    const bool atOnce = at < 0 || (m_bClockSet && at - PositionUs(NowUs()) > kMaxSoundLeadUs);
    if (at >= 0 && m_nRateNum > 0) {
        m_nLastSlotSeen = std::max(m_nLastSlotSeen, SlotAt(at));
    }
    for (int off = 0; off < count; off += kSoundPieceSamples) {
        const int n = std::min(kSoundPieceSamples, count - off);
        m_sound.push_back({at + static_cast<int64_t>(off) * kUsPerSecond / kSoundRate,
                           atOnce,
                           {samples + off, samples + off + n}});
        m_nSoundQueuedUs += static_cast<int64_t>(n) * kUsPerSecond / kSoundRate;
    }
    return 0;
}
