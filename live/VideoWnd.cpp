/*
 * Shows one camera's live stream, or a recorded file, in a widget. Engine threads enter through
 * the static callbacks into OnFrame. That either hands the frame to the D3D renderer child or, on
 * the software path, converts it into a spare QImage or keeps the decoded picture for the paint to
 * convert, then marks the repaint ticker. paintEvent copies that state under m_Lock and draws
 * outside it. m_Lock guards frame state, crops and the motion grid, and the process-wide audio
 * outlet has its own g_OutletLock. StartLive, AttachViewer or PlayFile must come before frames are
 * accepted, since OnFrame refuses them while m_bDisplaying is false.
 */
#include "live/VideoWnd.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/messages/Messages.h"
#include "live/D3DRenderer.h"
#include "live/LiveGlobals.h"
#include "live/LiveText.h"
#include "live/OpenFailureText.h"
#include "live/PaintTarget.h"
#include "live/RepaintRequest.h"
#include "live/SaveFolderInUse.h"
#include "live/VideoGeometry.h"
#include "session/OpenFailure.h"

using namespace live;

namespace {

const QColor kIdleBackground(0x1B, 0x1C, 0x20);  // COLORREF 0x201C1B
// Frames dropped once a pending stream switch is applied in OnFrame. fetch_sub skips while the old
// value is above 0, so 10 drops exactly ten frames; -1 lets every frame through.
constexpr int kSkipAfterSwitch = 10;
// In automatic stream mode a client at least this wide takes the main stream, and a narrower one
// takes the sub stream (ChooseMain, CheckAutoStream).
constexpr int kAutoStreamWidth = 480;
// On the software path, a live frame older than this makes the next paint clear to the idle
// background and drop the frame (paintEvent).
constexpr qint64 kGdiIdleMs = 500;
// Below this many shown pixels the frame thread converts, while the decoded planes are still in
// its cache; above it the paint converts straight into the window, saving a copy of every pixel.
constexpr int kPaintConvertMinPixels = 320 * 180;

// Guards g_Outlet, which every window shares; StopDisplay takes it while holding m_Lock, so that
// is the order.
std::mutex g_OutletLock;
// Called with a null buffer and count 0 to withdraw (false) or register (true) a window as the
// sound source, and with samples to pass them on.
CVideoWnd::AudioOutlet g_Outlet;

// linkMode 1 gives "RLY", 2 gives "LAN", and any other value gives "P2P"; a negative online count
// is shown as 0.
QString LinkText(const eng::P2PState& s) {
    const char* word = s.linkMode == 1 ? "RLY" : (s.linkMode == 2 ? "LAN" : "P2P");
    return QStringLiteral("%1%2, %3%4")
        .arg(LiveText(100002, "Mode:"), QLatin1String(word), LiveText(100003, "Online:"))
        .arg(s.online > 0 ? s.online : 0);
}

// Recording icons drawn in code: motion recording red, schedule recording green.
void DrawRecordIcon(QPainter& p, const QRect& r, bool motion) {
    // Saved and restored so the antialiasing, pen and brush do not carry into the caller's later
    // drawing.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(motion ? QColor(220, 0, 0) : QColor(0, 170, 60));
    // The circle is inset by one pixel on each side so its outline stays inside r.
    const int d = qMin(r.width(), r.height()) - 2;
    p.drawEllipse(QRect(r.left() + 1, r.top() + 1, d, d));
    p.restore();
}

}  // namespace

// WA_OpaquePaintEvent skips Qt's background erase: paintEvent fills the bars and idle background
// itself. The ticker's callback repaints only RepaintArea() and reports FrameShown.
CVideoWnd::CVideoWnd(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_Ticker.repaint = [this] {
        update(RepaintArea());
        emit FrameShown();
    };
    m_pTicker = &CFrameRepaintTicker::Instance();
    m_pTicker->Add(&m_Ticker);
    // All '0': no motion cell on until SetMotionEdit or FillMotionGrid sets some.
    std::memset(m_szMotionGrid, '0', sizeof m_szMotionGrid);
    if (g_bD3DOutput) {
        // Created hidden; OnFrame shows it once it has been initialised for a picture size.
        m_pRenderer = new CD3DRenderer(this);
        m_pRenderer->hide();
    }
}

// The ticker goes first, so no repaint is scheduled for a window that is being destroyed.
CVideoWnd::~CVideoWnd() {
    if (m_pTicker) {
        m_pTicker->Remove(&m_Ticker);
    }
    // No engine thread may reach this window once it starts going away.
    m_bDisplaying = false;
    // exchange takes the camera exactly once, so a frame thread reading m_pCamera afterwards sees
    // null.
    if (CIpCamera* cam = m_pCamera.exchange(nullptr)) {
        // Only this window's own registration goes: a window that only listened beside another
        // view must not cut that view off.
        if (m_bOwnsCallbacks) {
            ClearCallbacks(cam);
        }
        if (m_bExtraViewer) {
            eng::RemoveCallback(cam, this);
        }
    }
    StopDisplay();
    if (m_bPlaying) {
        StopPlay();
    }
    // Checked again under the lock because SetAudioOutlet may replace or clear the outlet in
    // between.
    if (m_bAudioSource && g_Outlet) {
        std::lock_guard<std::mutex> lock(g_OutletLock);
        if (g_Outlet) {
            g_Outlet(this, nullptr, 0, false);
        }
    }
}

void CVideoWnd::SetAudioOutlet(AudioOutlet outlet) {
    std::lock_guard<std::mutex> lock(g_OutletLock);
    g_Outlet = std::move(outlet);
}

// Sets the picture callback (decoded frame objects) and the audio callback, and records that this
// window owns them so the destructor clears them.
void CVideoWnd::RegisterCallbacks(CIpCamera* camera) {
    eng::SetPictureCallBack(camera, &CVideoWnd::LivePictureCallback, this);
    eng::SetAudioBufCallBack(camera, &CVideoWnd::AudioCallback, this);
    m_bOwnsCallbacks = true;
}

void CVideoWnd::ClearCallbacks(CIpCamera* camera) {
    eng::SetVideoBufCallBack(camera, nullptr, nullptr);
    eng::SetAudioBufCallBack(camera, nullptr, nullptr);
    m_bOwnsCallbacks = false;
}

// Mode 0 always takes main, mode 1 always takes sub, and any other mode is automatic. For example,
// a 320-wide client on a camera with a distinct sub stream gets the sub stream.
bool CVideoWnd::ChooseMain(CIpCamera* camera, int mode) const {
    if (mode == 0) {
        return true;
    }
    if (mode == 1) {
        return false;
    }
    return m_nClientW >= kAutoStreamWidth || !eng::HasDistinctSubStream(camera);
}

// tag is only checked against null. A null camera is accepted when its callbacks are already set.
// Returns -1 on refused input, else 0.
int CVideoWnd::StartLive(const void* tag, CIpCamera* camera, bool callbacksSet) {
    if (tag == nullptr || (camera == nullptr && !callbacksSet)) {
        return -1;
    }
    m_bDisplaying = true;
    m_nState = kStateConnecting;
    m_bReconnecting = false;
    // Records the client size that ZoomCrop compares against before recomputing the zoom crop.
    NoteZoomBase();
    m_pCamera = camera;
    if (!callbacksSet) {
        RegisterCallbacks(camera);
    }
    m_tStart = std::time(nullptr);
    RequestRepaint();
    return 0;
}

int CVideoWnd::SelectStream(int mode, bool callbacksSet) {
    m_nStreamMode = mode;
    CIpCamera* cam = m_pCamera;
    if (cam != nullptr) {
        m_bPlayAudio = false;
        // Frames stay off while decoding is switched, then are enabled again once the stream
        // choice is recorded.
        eng::SetFrameEnable(cam, false);
        if (!callbacksSet) {
            RegisterCallbacks(cam);
        }
        const bool main = ChooseMain(cam, mode);
        eng::SetDecodeEnable(cam, main, true);
        // 1 is main and 2 is sub, the same codes CheckAutoStream and OnFrame use; clearing the
        // pending switch keeps OnFrame from overriding this choice.
        m_nCurStream = main ? 1 : 2;
        m_nPendingStream = 0;
        m_bKeepFrame = false;
        eng::SetFrameEnable(cam, true);
    }
    return 0;
}

// Registers this window as an extra picture listener beside another view. It keeps no frame of its
// own (StopDisplay) and shows "Disconnect..." until a picture arrives; with a null camera it shows
// the disable state instead.
void CVideoWnd::AttachViewer(CIpCamera* camera) {
    if (CIpCamera* prev = m_pCamera.load()) {
        eng::RemoveCallback(prev, this);
    }
    if (camera != nullptr) {
        m_pCamera = camera;
        m_bDisplaying = true;
        eng::AddPictureCallback(camera, &CVideoWnd::LivePictureCallback, this);
        StopDisplay();
        m_bExtraViewer = true;
        m_nState = kStateDisconnect;
    } else {
        StopDisplay();
        m_nState = kStateDisable;
    }
    RequestRepaint();
}

// ZoomCrop recomputes the zoomed crop only while the client still has this size; otherwise the
// wheel-based preset crop stands.
void CVideoWnd::NoteZoomBase() {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_rcZoomBase = rect();
}

void CVideoWnd::ShowDisconnected() {
    m_nState = kStateDisconnect;
    RequestRepaint();
}

void CVideoWnd::DetachViewer() {
    CIpCamera* cam = m_pCamera;
    if (cam == nullptr) {
        return;
    }
    eng::RemoveCallback(cam, this);
    m_nState = kStateNone;
    m_bExtraViewer = false;
    // Only when no other view still listens to this camera are both main (true) and sub (false)
    // decoding turned off.
    if (!eng::HasPrimaryCallback(cam) && !eng::IsExistCallback(cam)) {
        eng::SetDecodeEnable(cam, true, false);
        eng::SetDecodeEnable(cam, false, false);
    }
}

void CVideoWnd::ReleaseViewer() {
    if (CIpCamera* cam = m_pCamera.load(); cam != nullptr && m_bExtraViewer) {
        eng::RemoveCallback(cam, this);
    }
    {
        // Nulled under m_Lock so a paint or frame step holding the lock does not see the camera
        // change halfway.
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_pCamera = nullptr;
    }
    m_bExtraViewer = false;
    m_bDisplaying = false;
    StopDisplay();
    m_nState = kStateNone;
    UpdateRendererVisibility(false);
    RequestRepaint();
}

void CVideoWnd::SetState(int state) {
    m_nState = state;
    RequestRepaint();
}

void CVideoWnd::StopLiveVideo(int mode, bool keepCallbacks) {
    CIpCamera* cam = m_pCamera;
    if (cam == nullptr || !m_bDisplaying) {
        return;
    }
    if (!keepCallbacks) {
        // Returns only when no frame call is still running, so no drain wait is needed.
        ClearCallbacks(cam);
        eng::SetDecodeEnable(cam, ChooseMain(cam, mode), false);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        // The paint then falls back to the idle background; a state of none becomes
        // "Disconnect..." so the status text has something to say.
        m_bDibReady = false;
        if (m_nState == kStateNone) {
            m_nState = kStateDisconnect;
        }
    }
    if (m_bAudioSource) {
        std::lock_guard<std::mutex> lock(g_OutletLock);
        if (g_Outlet) {
            g_Outlet(this, nullptr, 0, false);
        }
        m_bAudioSource = false;
    }
    UpdateRendererVisibility(false);
    RequestRepaint();
}

void CVideoWnd::StopForReconnect(int mode) {
    CIpCamera* cam = m_pCamera;
    if (cam != nullptr && m_bDisplaying) {
        StopLiveVideo(mode, false);
    }
    // "Disconnect..." while the camera cannot be reached; a reopen shows "ReConnecting..." until
    // the first picture.
    m_nState = kStateDisconnect;
    m_bReconnecting = true;
    RequestRepaint();
}

// Returns StopDisplay's result: -1 when no frame had been set up, 0 otherwise. Decoding of both
// streams is switched off.
int CVideoWnd::StopLive() {
    m_bDisplaying = false;
    if (CIpCamera* cam = m_pCamera.load()) {
        ClearCallbacks(cam);
        eng::ClearSubUrl(cam);
        eng::SetDecodeEnable(cam, true, false);
        eng::SetDecodeEnable(cam, false, false);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_pCamera = nullptr;
    }
    const int result = StopDisplay();
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_nMotionEdit = 0;
    }
    m_nState = kStateNone;
    UpdateRendererVisibility(false);
    RequestRepaint();
    return result;
}

// Returns -1 when nothing was set up, so a repeated call changes nothing more. Takes g_OutletLock
// while holding m_Lock.
int CVideoWnd::StopDisplay() {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_bDibReady) {
        return -1;
    }
    m_bDibReady = false;
    m_pPicture.reset();  // the decoder's buffers go back to it
    if (m_bAudioSource) {
        std::lock_guard<std::mutex> outletLock(g_OutletLock);
        if (g_Outlet) {
            g_Outlet(this, nullptr, 0, false);
        }
        m_bAudioSource = false;
    }
    return 0;
}

// Ignored for any camera but this window's current one; in automatic mode it may queue a stream
// switch.
void CVideoWnd::OnStreamOpened(CIpCamera* camera) {
    if (camera != nullptr && camera == m_pCamera.load()) {
        CheckAutoStream();
    }
}

bool CVideoWnd::IsMainStreamFinished() {
    CIpCamera* cam = m_pCamera;
    return cam != nullptr && eng::IsMainVideoFinish(cam);
}

// Returns -1 without a camera, when not displaying, or when the main stream is unopened and no url
// is given; else StartSaveAvi's result. root receives the folder in use.
int CVideoWnd::StartRecord(const QString& url, int type, QString* root) {
    CIpCamera* cam = m_pCamera;
    if (cam == nullptr || !m_bDisplaying) {
        return -1;
    }
    if (eng::MainUrl(cam).empty() && !eng::IsP2P(cam)) {
        if (url.isEmpty()) {
            return -1;
        }
        eng::SetSmoothStream(cam, g_nSmoothMode);
        // Only the first 255 UTF-8 bytes of the URL are passed to the engine.
        eng::OpenMainStreamVideo(cam, url.toUtf8().left(255).toStdString(), g_bD3DOutput);
    }
    const std::string used = SetSaveDirInUse(cam);
    if (root != nullptr) {
        *root = QString::fromStdString(used);
    }
    return eng::StartSaveAvi(cam, type);
}

int CVideoWnd::StopRecord(int type) {
    CIpCamera* cam = m_pCamera;
    return cam == nullptr ? -1 : eng::StopSaveAvi(cam, type);
}

int CVideoWnd::Snapshot(int type, int count, QString* root) {
    CIpCamera* cam = m_pCamera;
    if (cam == nullptr || !m_bDisplaying) {
        return -1;
    }
    // The software path needs a frame set up first; InitDrawDib sets m_nFrameBytes.
    if (!g_bD3DOutput) {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (m_nFrameBytes == 0) {
            return -1;  // no frame shown yet
        }
    }
    const std::string used = SetSaveDirInUse(cam);
    if (root != nullptr) {
        *root = QString::fromStdString(used);
    }
    return eng::SaveImage(cam, type, count);
}

void CVideoWnd::SetTitleUtf8(const char* text) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // A null text gives an empty title; at most 511 UTF-16 units are kept.
    m_wszTitle = QString::fromUtf8(text != nullptr ? text : "").left(511);
}

void CVideoWnd::SetMotionEdit(int mode, const char* grid) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_nMotionEdit = mode;
    if (grid != nullptr) {
        // Copies the whole 32 × 24 grid; a null grid keeps the current one.
        std::memcpy(m_szMotionGrid, grid, sizeof m_szMotionGrid);
    }
}

void CVideoWnd::FillMotionGrid(bool on) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    std::memset(m_szMotionGrid, on ? '1' : '0', sizeof m_szMotionGrid);
    update();
}

// ---- playback ----

int CVideoWnd::PlayFile(const char* pathUtf8, int offsetSeconds) {
    if (pathUtf8 == nullptr) {
        return -1;
    }
    // m_bKeepFrame marks playback: the paint and ShowFrameGdi take live as !m_bKeepFrame. The
    // callbacks are set before the file opens so its first frame reaches this window.
    m_bPlayAudio = true;
    m_PlaySound.Stop();
    m_bDisplaying = true;
    m_bKeepFrame = true;
    m_bLiveAudio = false;
    m_bPlaying = true;
    eng::PlayerSetCallbacks(&CVideoWnd::PlayFrameCallback, &CVideoWnd::AudioCallback, this);
    const int result = eng::PlayerPlayFile(pathUtf8, width(), height(), g_bD3DOutput);
    // Seeks only after a successful open and for a positive offset.
    if (result == 0 && offsetSeconds > 0) {
        eng::PlayerSeekTime(offsetSeconds);
    }
    return result;
}

int CVideoWnd::PlaySnapshot(const QString& folder) {
    eng::PlayerSetSaveDir(folder.toUtf8().toStdString());
    return eng::PlayerSaveImage();
}

int CVideoWnd::StopPlay() {
    // exchange stops the player and clears its callbacks only once, even if StopPlay runs twice
    // (the destructor also calls it).
    if (m_bPlaying.exchange(false)) {
        eng::PlayerStop();
        eng::PlayerSetCallbacks(nullptr, nullptr, nullptr);
    }
    m_PlaySound.Stop();
    m_bDisplaying = false;
    StopDisplay();
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_nMotionEdit = 0;
    m_LastFrame.clear();
    // shrink_to_fit gives the kept playback frame's memory back, not only its contents.
    m_LastFrame.shrink_to_fit();
    return 0;
}

int CVideoWnd::PausePlay() {
    return eng::PlayerPause();
}
int CVideoWnd::ResumePlay() {
    return eng::PlayerResume();
}
int CVideoWnd::SetPlaySpeed(int level) {
    return eng::PlayerSetSpeedLevel(level);
}
int CVideoWnd::GetPlayTime() {
    return eng::PlayerGetCurrTime();
}
int CVideoWnd::GetPlayDuration() {
    return eng::PlayerGetDuration();
}
int CVideoWnd::SeekPlay(int seconds) {
    return eng::PlayerSeekTime(seconds);
}
bool CVideoWnd::IsPlayFinished() {
    // The file ends once its last sound has been heard too.
    return eng::PlayerIsPlayFinish() && !m_PlaySound.HoldsSound();
}
int CVideoWnd::StepForward(int n) {
    // The magnitude is the step count and the sign is passed as a flag: n = -3 gives 3 steps with
    // false.
    return eng::PlayerNextStep(n < 0 ? -n : n, n > 0);
}
int CVideoWnd::StepBackward(int n) {
    return eng::PlayerLastStep(n < 0 ? -n : n, n > 0);
}
void CVideoWnd::SetPlayAudio(bool on) {
    // The wish first: the device's lock then orders it before every later block.
    m_bPlayAudio = on;
    m_PlaySound.Stop();
}

// ---- frames ----

int CVideoWnd::LiveFrameCallback(void* camera, void* user, unsigned char* data, int width, int height) {
    // A null source returns 0; a null window returns -1.
    if (camera == nullptr) {
        return 0;
    }
    auto* self = static_cast<CVideoWnd*>(user);
    return self == nullptr ? -1 : self->OnFrame(camera, data, nullptr, width, height, true);
}

int CVideoWnd::LivePictureCallback(void* camera, void* user, CVideoFrame* frame) {
    if (camera == nullptr) {
        return 0;
    }
    auto* self = static_cast<CVideoWnd*>(user);
    return self == nullptr
               ? -1
               : self->OnFrame(camera, nullptr, frame, eng::FrameWidth(frame), eng::FrameHeight(frame), true);
}

int CVideoWnd::PlayFrameCallback(void* player, void* user, unsigned char* data, int width, int height) {
    if (player == nullptr) {
        return 0;
    }
    auto* self = static_cast<CVideoWnd*>(user);
    return self == nullptr ? -1 : self->OnFrame(player, data, nullptr, width, height, false);
}

// Returns -1 while not displaying or on an empty frame, 0 when the frame was skipped or handled.
int CVideoWnd::OnFrame(void* source, unsigned char* data, CVideoFrame* picture, int width, int height,
                       bool live) {
    if (!m_bDisplaying) {
        return -1;
    }
    if ((data == nullptr && picture == nullptr) || width <= 0 || height <= 0) {
        return -1;
    }
    // Lets frames through when the old value is 0 or less; see kSkipAfterSwitch.
    if (m_nSkipFrames.fetch_sub(1) > 0) {
        return 0;
    }
    auto* cam = static_cast<CIpCamera*>(source);
    // Software path: the frame state is set up again when not ready, when CheckAutoStream asked
    // for it, or when the picture size changed. InitDrawDib calls StopDisplay, which locks m_Lock
    // again; m_Lock is recursive for this.
    if (!(g_bD3DOutput && m_pRenderer != nullptr)) {
        {
            std::lock_guard<std::recursive_mutex> lock(m_Lock);
            if (!m_bDibReady || m_bReinitDib || width != m_nSrcW || height != m_nSrcH) {
                if (InitDrawDib(m_nClientW, m_nClientH, width, height) != 0) {
                    return -1;
                }
            }
        }
        // Converted outside the lock: a paint never waits for a conversion, nor the decoder for a paint.
        ShowFrameGdi(data, picture, width, height);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (g_bD3DOutput && m_pRenderer != nullptr) {
            m_nSrcW = width;
            m_nSrcH = height;
            // First frame after a hide or a resize: the renderer is initialised at this size and
            // made visible through the queued call.
            if (!m_pRenderer->IsInitialised()) {
                m_pRenderer->InitD3D(this, width, height);
                UpdateRendererVisibility(true);
            }
            int sel = 0;
            const int flags = live ? eng::RecordFlags(cam) : -1;
            if (flags >= 0) {
                // Record flag bit 2 selects icon 4 and bit 4 selects icon 2, with bit 2 taking
                // precedence: flags 6 give 4. Playback passes -1, so no icon.
                sel = (flags & 2) ? 4 : ((flags & 4) ? 2 : 0);
            }
            m_pRenderer->m_nIconSel = sel;
            if (m_nMotionEdit) {
                m_pRenderer->SetGrid(m_szMotionGrid, 0xFF0000FF);
            }
            const PicturePlacement place = PlacePicture(m_nAspectMode, m_nClientW, m_nClientH, width, height);
            const QRect& display = place.display;
            const QRect client(0, 0, m_nClientW, m_nClientH);
            // The title sits 20 pixels right of and 10 below the display's top-left corner.
            m_pRenderer->SetText(CD3DRenderer::kTextTitle, m_wszTitle,
                                 QRect(QPoint(display.left() + 20, display.top() + 10), client.bottomRight()),
                                 0, 0xFF00FF00, nullptr);
            if (live) {
                eng::P2PState p2p;
                const QString link =
                    eng::IsP2P(cam) && eng::GetP2PState(cam, &p2p) ? LinkText(p2p) : QString();
                m_pRenderer->SetText(
                    CD3DRenderer::kTextLink, link,
                    QRect(QPoint(display.left(), display.bottom() + 1 - 20), client.bottomRight()), 0,
                    0xFFFFB400, nullptr);
            }
            // Zoom on gives the zoom crop in source pixels; zoom off gives the placed part, the
            // whole picture unless a 1:1 cut applies.
            const QRect crop =
                (live ? m_bLiveZoom.load() : m_bPlayZoom.load()) ? ZoomCrop(live, place) : place.source;
            if (!live && m_bKeepFrame && data != nullptr) {
                // Kept for playback at width × height × 3 / 2 bytes: 640 × 480 keeps 460800 bytes.
                const size_t bytes = static_cast<size_t>(width) * height * 3 / 2;
                m_LastFrame.assign(data, data + bytes);
            }
            eng::FramePlanes planes;
            if (data == nullptr && eng::GetFramePlanes(picture, &planes)) {
                // The decoder's planes go straight to the renderer: no contiguous copy first.
                m_pRenderer->DisplayPlanes(planes.planes, planes.strides, width, height, display.left(),
                                           display.top(), display.width(), display.height(), crop.left(),
                                           crop.top(), crop.width(), crop.height());
            } else if (data != nullptr) {
                m_pRenderer->DisplayBuffer(data, width, height, display.left(), display.top(),
                                           display.width(), display.height(), crop.left(), crop.top(),
                                           crop.width(), crop.height());
            }
            ++m_nFramesShown;
        }
        if (live) {
            // A switch queued by CheckAutoStream is applied here on the decoder thread, and the
            // next frames are skipped; otherwise -1 keeps the counter from falling further.
            const int pending = m_nPendingStream.exchange(0);
            if (pending != 0 && m_pCamera.load() != nullptr) {
                eng::SetDecodeEnable(cam, pending == 1, true);
                m_nCurStream = pending;
                m_nSkipFrames = kSkipAfterSwitch;
            } else {
                m_nSkipFrames = -1;
            }
        } else {
            m_nSkipFrames = -1;
        }
    }
    if (live && eng::MotionCount(cam) > 0) {
        // An extra viewer leaves taking motion events to the primary view when one exists, so each
        // event is taken once.
        if (!(m_bExtraViewer && eng::HasPrimaryCallback(cam))) {
            eng::TakeMotion(cam);
        }
        // The cell alarm is posted only while fewer than 5 motion events are pending.
        if (eng::MotionCount(cam) < 5 && parent() != nullptr) {
            PostUwm(parent(), UWM_CELL_ALARM, reinterpret_cast<WPARAM_T>(cam), eng::CameraId(cam));
        }
    }
    return 0;
}

int CVideoWnd::InitDrawDib(int clientW, int clientH, int srcW, int srcH) {
    StopDisplay();
    // Any zero dimension in the client or the picture refuses the set-up.
    if (clientW * clientH == 0 || srcW * srcH == 0) {
        return -1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_nSrcW = srcW;
    m_nSrcH = srcH;
    // Three bytes a pixel; the paint only draws a crop whose area × 3 fits within this.
    m_nFrameBytes = srcW * srcH * 3;
    m_bDibReady = true;
    m_bReinitDib = false;
    // A frame is ready, so the status text stops.
    m_nState = kStateNone;
    return 0;
}

QImage* CVideoWnd::FreeBuffer(QImage::Format format, QSize size) {
    // A buffer that no paint still holds is refilled in place; one that a paint holds is left to
    // it, so nothing is copied on a detach.
    QImage* spare = nullptr;
    // Returns the first unshared, non-null buffer, reshaped if needed. Failing that, it allocates
    // into the first empty slot. It returns null when every buffer is held by a paint and no slot
    // is empty.
    for (QImage& b : m_Buffers) {
        if (b.isNull()) {
            spare = spare != nullptr ? spare : &b;
        } else if (b.isDetached()) {
            if (b.format() != format || b.size() != size) {
                b = QImage(size, format);
            }
            return &b;
        }
    }
    if (spare == nullptr) {
        return nullptr;
    }
    *spare = QImage(size, format);
    return spare->isNull() ? nullptr : spare;
}

void CVideoWnd::ShowFrameGdi(unsigned char* data, CVideoFrame* picture, int width, int height) {
    // Two engine threads may overlap for a moment (a stream switch, a tour): one fills at a time.
    std::lock_guard<std::mutex> fill(m_FillLock);
    const PicturePlacement place = PlacePicture(m_nAspectMode, m_nClientW, m_nClientH, width, height);
    const QRect& display = place.display;
    // Playback sets m_bKeepFrame, so live here means a camera frame.
    const bool live = !m_bKeepFrame;
    QImage* image = nullptr;
    if (g_dLiveZoom != 1.0 || g_dPlayZoom != 1.0) {
        // Unzoomed, every crop is the whole frame: nothing to pre-set.
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        PresetZoomCrops(place);
    }
    // For example, a 640 × 360 display (230400 pixels) keeps the decoded picture for the paint,
    // while 300 × 170 (51000) is converted here.
    if (live && picture != nullptr && display.width() * display.height() >= kPaintConvertMinPixels) {
        // Kept as decoded: the paint converts it once, at its on-screen size, into the window.
        if (std::shared_ptr<const CVideoFrame> shared = eng::SharePicture(picture)) {
            {
                std::lock_guard<std::recursive_mutex> lock(m_Lock);
                m_pPicture = std::move(shared);
                // Emptied so the paint draws the kept picture and not an older converted frame.
                m_Front = QImage();
                m_LastGdiFrame.start();
            }
            ++m_nFramesShown;
            RequestRepaint(true);
            return;
        }
    }
    if (live && display.width() > 0 && display.height() > 0) {
        // Live: the shown part of the picture becomes RGB at its on-screen size in one step, on
        // the decoder's thread; painting then only copies it to the screen.
        QRect crop = place.source;
        if (m_bLiveZoom) {
            std::lock_guard<std::recursive_mutex> lock(m_Lock);
            crop = ZoomCrop(true, place);
        }
        // The buffer is made at the display size: the conversion crops and scales in the same
        // pass.
        image = FreeBuffer(QImage::Format_RGB32, display.size());
        if (image == nullptr) {
            return;
        }
        uchar* bits = image->bits();
        const int stride = static_cast<int>(image->bytesPerLine());
        const bool ok =
            picture != nullptr
                ? eng::FrameToRgb32(picture, bits, stride, display.width(), display.height(), crop.x(),
                                    crop.y(), crop.width(), crop.height())
                : eng::BgrToRgb32(data, width, height, bits, stride, display.width(), display.height(),
                                  crop.x(), crop.y(), crop.width(), crop.height());
        if (!ok) {
            return;
        }
    } else {
        // Playback or a zero-size display: the whole BGR frame is copied row by row, and the paint
        // crops and scales it.
        if (data == nullptr) {
            return;
        }
        const int rowBytes = width * 3;
        const bool flip = eng::BgrBottomUp();
        image = FreeBuffer(QImage::Format_BGR888, QSize(width, height));
        if (image == nullptr) {
            return;
        }
        uchar* bits = image->bits();
        const qsizetype stride = image->bytesPerLine();
        for (int y = 0; y < height; ++y) {
            // With a bottom-up source, image row y comes from source row height − 1 − y.
            const unsigned char* src = data + static_cast<size_t>(flip ? height - 1 - y : y) * rowBytes;
            std::memcpy(bits + y * stride, src, rowBytes);
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        // QImage sharing: while m_Front shares this buffer it is no longer detached, so FreeBuffer
        // fills another one for the next frame.
        m_Front = *image;
        m_pPicture.reset();
        m_LastGdiFrame.start();
    }
    ++m_nFramesShown;
    RequestRepaint(true);
}

// The crop is kept relative to the placed source and recomputed only at zoom 1 or while the client
// still has the size noted in NoteZoomBase. The result is shifted by the source offset: a 1:1 cut
// at (10, 14) moves a crop at (0, 0) to (10, 14).
QRect CVideoWnd::ZoomCrop(bool live, const PicturePlacement& place) {
    // Kept within the placed part of the picture: zooming starts from what is shown, 1:1 or not.
    QRect& crop = live ? m_rcLiveCrop : m_rcPlayCrop;
    const double z = live ? g_dLiveZoom.load() : g_dPlayZoom.load();
    const int srcW = place.source.width(), srcH = place.source.height();
    if (crop.isEmpty()) {
        crop = QRect(0, 0, srcW, srcH);
    }
    if (z == 1.0 || QRect(0, 0, m_nClientW, m_nClientH) == m_rcZoomBase) {
        ComputeZoomCrop(z, QPoint(m_ptZoomX, m_ptZoomY), place.display, srcW, srcH, &crop);
    }
    return crop.translated(place.source.topLeft());
}

// Caller holds m_Lock; each crop is reset around its last wheel point before the frame's zoom crop
// is worked out.
void CVideoWnd::PresetZoomCrops(const PicturePlacement& place) {
    const int srcW = place.source.width(), srcH = place.source.height();
    m_rcLiveCrop =
        WheelZoomCrop(g_dLiveZoom, QPoint(g_nLiveWheelX, g_nLiveWheelY), m_nClientW, m_nClientH, srcW, srcH);
    m_rcPlayCrop =
        WheelZoomCrop(g_dPlayZoom, QPoint(g_nPlayWheelX, g_nPlayWheelY), m_nClientW, m_nClientH, srcW, srcH);
}

QPoint CVideoWnd::MapThroughZoom(QPoint p, bool live) const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const QRect& crop = live ? m_rcLiveCrop : m_rcPlayCrop;
    // Without a picture, a crop, or zoom for this mode, the point is returned as it is.
    if (m_nSrcW <= 0 || m_nSrcH <= 0 || crop.isEmpty() || !(live ? m_bLiveZoom : m_bPlayZoom)) {
        return p;
    }
    const PicturePlacement place = PlacePicture(m_nAspectMode, width(), height(), m_nSrcW, m_nSrcH);
    return MapZoomCentre(p, place.display, crop, place.source.width(), place.source.height());
}

QRect CVideoWnd::PictureRect() const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return PlacePicture(m_nAspectMode, width(), height(), m_nSrcW, m_nSrcH).display;
}

void CVideoWnd::RequestRepaint(bool pictureOnly) {
    // A picture-only repaint waits for the shared ticker's next tick, which repaints
    // RepaintArea(); otherwise the whole window is queued with m_bRepaintPending.
    if (pictureOnly) {
        if (CFrameRepaintTicker* ticker = m_pTicker.data()) {
            ticker->Mark(&m_Ticker);
        }
        return;
    }
    m_bFullRepaint = true;
    QueueRepaint(
        this, &m_bRepaintPending, [this] { emit FrameShown(); }, [this] { return RepaintArea(); });
}

QRect CVideoWnd::RepaintArea() {
    // The whole window when a full repaint was asked for (the flag is cleared here), during grid
    // editing (the grid spans the client) or before any frame rectangle was recorded.
    if (m_bFullRepaint.exchange(false) || m_nMotionEdit != 0 || m_rcFrame.isEmpty()) {
        return rect();
    }
    QRect display;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        display = PlacePicture(m_nAspectMode, width(), height(), m_nSrcW, m_nSrcH).display;
    }
    // A picture that moved or changed size needs its bars drawn again.
    return display == m_rcFrame ? display : rect();
}

void CVideoWnd::UpdateRendererVisibility(bool show) {
    if (m_pRenderer == nullptr) {
        return;
    }
    QPointer<CD3DRenderer> r(m_pRenderer);
    QPointer<CVideoWnd> self(this);
    // Queued to the widget's thread because OnFrame calls this from decoder threads. QPointer
    // drops the call if either widget is gone first. A hidden renderer loses its initialised
    // state, so the next frame sets it up again.
    QMetaObject::invokeMethod(
        this,
        [r, self, show] {
            if (r && self) {
                r->setGeometry(self->rect());
                r->setVisible(show);
                if (!show) {
                    r->ClearInitialised();
                }
            }
        },
        Qt::QueuedConnection);
}

int CVideoWnd::AudioCallback(void* source, void* user, unsigned short* samples, int count) {
    auto* self = static_cast<CVideoWnd*>(user);
    if (self == nullptr) {
        return 0;
    }
    // The recording's sound: the window's own device, never the mixer. What a full device did
    // not take the player offers again.
    const int refused =
        self->m_bPlaying
            ? count - self->m_PlaySound.Deliver(samples, count, g_bPlaybackAudio != 0, self->m_bPlayAudio)
            : 0;
    // Live sound goes to the outlet only while no playback runs elsewhere; otherwise this window
    // is withdrawn as a source.
    const bool active = self->m_bLiveAudio && !g_bPlaybackRunning;
    std::lock_guard<std::mutex> lock(g_OutletLock);
    if (!g_Outlet) {
        return -refused;
    }
    if (!active) {
        if (self->m_bAudioSource) {
            g_Outlet(self, nullptr, 0, false);
        }
        return -refused;
    }
    if (!self->m_bAudioSource) {
        self->m_bAudioSource = true;  // the first block only registers the source
        g_Outlet(self, nullptr, 0, true);
        return 0;
    }
    g_Outlet(self, samples, count, true);
    return 0;
}

// ---- painting and input ----

void CVideoWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The client size is cached for the frame threads, which do not call width() or height().
    m_nClientW = width();
    m_nClientH = height();
    if (m_pRenderer != nullptr) {
        m_pRenderer->setGeometry(rect());
        if (width() > 0 && height() > 0) {
            // The renderer is set up again at the new size on the next frame.
            m_pRenderer->ClearInitialised();
        }
    }
    CheckAutoStream();
}

void CVideoWnd::CheckAutoStream() {
    // Only automatic mode (2) with a camera. The software frame state is marked for set-up again,
    // and the switch is only queued; OnFrame applies it. For example, a 400-wide window on the
    // main stream queues 2.
    if (m_pCamera.load() == nullptr || m_nStreamMode != 2) {
        return;
    }
    m_bReinitDib = true;
    if (m_nClientW < kAutoStreamWidth) {
        if (m_nCurStream != 2) {
            m_nPendingStream = 2;
        }
    } else if (m_nCurStream != 1) {
        m_nPendingStream = 1;
    }
}

void CVideoWnd::DrawPicture(QPainter& painter, const QRegion& region, const CVideoFrame& picture,
                            const QRect& display, const QRect& crop) {
    // Converts straight into the window's memory when DirectPaintTarget can give it.
    const PaintTarget target = DirectPaintTarget(painter, region, display);
    if (target.bits != nullptr &&
        eng::FrameToRgb32(&picture, target.bits, static_cast<int>(target.stride), display.width(),
                          display.height(), crop.x(), crop.y(), crop.width(), crop.height())) {
        return;
    }
    // A partly covered window, a partial expose or a scaled screen: through a buffer and the painter.
    if (m_PaintBuffer.size() != display.size()) {
        m_PaintBuffer = QImage(display.size(), QImage::Format_RGB32);
    }
    if (!m_PaintBuffer.isNull() &&
        eng::FrameToRgb32(&picture, m_PaintBuffer.bits(), static_cast<int>(m_PaintBuffer.bytesPerLine()),
                          display.width(), display.height(), crop.x(), crop.y(), crop.width(),
                          crop.height())) {
        painter.drawImage(display.topLeft(), m_PaintBuffer);
    }
}

int CVideoWnd::DrawFrameGdi(QPainter& painter, const QImage& frame, const QRect& display, const QRect& crop,
                            bool live) {
    // A null frame: the picture is already drawn, only what goes over it remains.
    if (frame.format() == QImage::Format_RGB32) {
        // Already cropped and sized for the display (scaled again only for a paint after a resize).
        if (frame.size() == display.size()) {
            // An RGB32 frame was made at the display size; drawn unscaled when the sizes still
            // match.
            painter.drawImage(display.topLeft(), frame);
        } else {
            painter.drawImage(display, frame);
        }
    } else if (!frame.isNull()) {
        // A BGR888 frame holds the whole picture: the crop is cut and scaled here.
        painter.drawImage(display, frame, crop);
    }
    if (m_nMotionEdit) {
        const int w = m_nClientW, h = m_nClientH, cw = w / 32, ch = h / 24;
        for (int j = 0; j < 24; ++j) {
            for (int i = 0; i < 32; ++i) {
                const char c = m_szMotionGrid[j * 32 + i];
                if (c != '1' && c != '2') {
                    continue;
                }
                // Cells are client / 32 by client / 24 pixels. For a 640-wide client, column 31
                // spans 620 to 639, its right edge pulled in one pixel so it stays inside the
                // window.
                const int right = (i + 1) * cw - (i == 31 ? 1 : 0);
                const int bottom = (j + 1) * ch - (j == 23 ? 1 : 0);
                const QColor blue(0, 0, 255);
                painter.fillRect(i * cw, j * ch, right - i * cw + 1, 1, blue);
                painter.fillRect(i * cw, bottom, right - i * cw + 1, 1, blue);
                painter.fillRect(i * cw, j * ch, 1, bottom - j * ch + 1, blue);
                painter.fillRect(right, j * ch, 1, bottom - j * ch + 1, blue);
            }
        }
    }
    CIpCamera* cam = m_pCamera;
    if (live && cam != nullptr) {
        const int flags = eng::RecordFlags(cam);
        const bool motion = (flags & 2) != 0, schedule = (flags & 4) != 0;
        if (motion || schedule) {
            // Displays under 400 wide get a 16 × 16 icon, wider ones 34 × 24.
            const QRect icon = display.width() < 400
                                   ? QRect(display.left() + display.width() - 40, display.top() + 5, 16, 16)
                                   : QRect(display.left() + display.width() - 69, display.top() + 15, 34, 24);
            DrawRecordIcon(painter, icon, motion);
        }
    }
    return 0;
}

QString CVideoWnd::StatusText() const {
    const int state = m_nState;
    // "Connecting..." and "Disable..." only while displaying; "Disconnect..." in any case; empty
    // otherwise.
    if (state == kStateConnecting && m_bDisplaying) {
        return m_bReconnecting ? LiveText(100009, "ReConnecting...") : LiveText(100007, "Connecting...");
    }
    if (state == kStateDisconnect) {
        return LiveText(100008, "Disconnect...");
    }
    if (state == kStateDisable && m_bDisplaying) {
        return LiveText(100010, "Disable...");
    }
    return QString();
}

QString CVideoWnd::ReasonFor(CIpCamera* cam) {
    // P2P devices get their reasons from ConnectReasonFor.
    if (cam == nullptr || eng::IsP2P(cam)) {
        return QString();
    }
    // "Disconnect..." already says that the camera cannot be reached.
    const int failure = eng::MainOpenFailure(cam);
    return failure == static_cast<int>(OpenFailure::kNoConnection) ? QString() : OpenFailureText(failure);
}

QString CVideoWnd::ConnectReasonFor(CIpCamera* cam) {
    eng::P2PState p2p;
    if (cam == nullptr || !eng::IsP2P(cam) || !eng::GetP2PState(cam, &p2p)) {
        return ReasonFor(cam);
    }
    // Checked in order: not active, then offline, then wrong password; only the first that holds
    // is shown.
    if (p2p.notActive) {
        return LiveText(100006, "[Device is not active]");
    }
    if (p2p.offline) {
        return LiveText(100005, "[Device is offline]");
    }
    return p2p.wrongPassword ? LiveText(100004, "[Incorrect Username or Password]") : QString();
}

QString CVideoWnd::ReasonText() const {
    return ReasonFor(m_pCamera.load());
}

void CVideoWnd::DrawStatus(QPainter& painter) {
    painter.setPen(Qt::white);
    // Status near mid-width (16 pixels left of it) and a quarter of the way down.
    painter.drawText(
        QPoint(width() / 2 - 16, static_cast<int>(height() * 0.25) + painter.fontMetrics().ascent()),
        StatusText());
    // One reason: for a P2P device the weightiest of its flags.
    const QString reason = ConnectReasonFor(m_pCamera.load());
    if (!reason.isEmpty()) {
        painter.setPen(QColor(255, 0, 0));
        painter.drawText(QPoint(15, 15 + painter.fontMetrics().ascent()), reason);
    }
}

void CVideoWnd::paintEvent(QPaintEvent* event) {
    m_nClientW = width();
    m_nClientH = height();
    QPainter painter(this);
    QImage frame;
    std::shared_ptr<const CVideoFrame> picture;
    bool ready = false;
    int srcW = 0, srcH = 0, frameBytes = 0;
    bool idle = false;
    const bool live = !m_bKeepFrame;
    QRect crop;
    {
        // Only the frame's state is taken under the lock: drawing happens outside it, so the
        // frame thread never waits for a paint.
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        ready = m_bDibReady;
        frame = m_Front;
        picture = m_pPicture;
        srcW = m_nSrcW;
        srcH = m_nSrcH;
        frameBytes = m_nFrameBytes;
        idle = m_LastGdiFrame.isValid() && m_LastGdiFrame.elapsed() > kGdiIdleMs;
        // Only a kept picture or a BGR888 frame needs the zoom crop here; an RGB32 frame was
        // already cropped when it was converted.
        if (ready && (picture != nullptr || frame.format() != QImage::Format_RGB32) &&
            (live ? m_bLiveZoom.load() : m_bPlayZoom.load())) {
            crop = ZoomCrop(live, PlacePicture(m_nAspectMode, width(), height(), srcW, srcH));
        }
    }
    // Software path with a frame; with D3D output the renderer draws the picture.
    if (ready && !g_bD3DOutput && (!frame.isNull() || picture != nullptr)) {
        // A stale live frame is dropped; update() schedules another paint, which then draws the
        // status on the idle background.
        if (live && idle) {
            painter.fillRect(rect(), kIdleBackground);
            m_rcFrame = QRect();
            StopDisplay();
            update();
            return;
        }
        const PicturePlacement place = PlacePicture(m_nAspectMode, width(), height(), srcW, srcH);
        const QRect& display = place.display;
        if (crop.isEmpty()) {
            crop = place.source;
        }
        if (!display.contains(rect())) {
            // The bars, only where the picture does not cover.
            for (const QRect& bar : QRegion(rect()).subtracted(display)) {
                painter.fillRect(bar, Qt::black);
            }
        }
        // Recorded only when the whole window was painted, so the bars are known to match this
        // rectangle.
        if (event->rect().contains(rect())) {
            m_rcFrame = display;  // bars drawn for this rectangle: later frames repaint only it
        }
        // Marked 1:1 only while no zoom crop replaces the placed source.
        m_Shown = {display, crop, place.oneToOne && crop == place.source};
        // A crop from a larger picture than InitDrawDib set up is not drawn: 1920 × 1080 needs
        // 6220800 frame bytes.
        if (static_cast<long long>(crop.width()) * crop.height() * 3 <= frameBytes) {
            if (picture != nullptr) {
                DrawPicture(painter, event->region(), *picture, display, crop);
            }
            DrawFrameGdi(painter, frame, display, crop, live);
        }
        // Counts each shown frame once, however often it is painted.
        if (m_nPaintedSerial != m_nFramesShown) {
            m_nPaintedSerial = m_nFramesShown;
            ++m_nFramesPainted;
        }
        CIpCamera* cam = m_pCamera;
        eng::P2PState p2p;
        if (live && cam != nullptr && eng::IsP2P(cam) && eng::GetP2PState(cam, &p2p)) {
            painter.setPen(QColor(0xFF, 0xB4, 0x00));
            painter.drawText(
                QPoint(display.left(), display.bottom() + 1 - 20 + painter.fontMetrics().ascent()),
                LinkText(p2p));
        }
        return;
    }
    m_rcFrame = QRect();
    painter.fillRect(rect(), kIdleBackground);
    // Status text only for live view before a frame is ready.
    if (live && !ready) {
        DrawStatus(painter);
    }
}

void CVideoWnd::mousePressEvent(QMouseEvent* event) {
    if (m_nMotionEdit && event->button() == Qt::LeftButton) {
        m_ptDragStart = m_ptDragEnd = event->position().toPoint();
        m_bGridDrag = true;
        // The mouse is grabbed so the band keeps following when the cursor leaves the window.
        grabMouse();
    }
    QWidget::mousePressEvent(event);
}

void CVideoWnd::mouseMoveEvent(QMouseEvent* event) {
    if (m_nMotionEdit && m_bGridDrag && width() > 0 && height() > 0) {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        // Only over a picture: without one the grid would be drawn blind.
        if ((g_bD3DOutput && m_pRenderer != nullptr) || m_bDibReady) {
            m_ptDragEnd = event->position().toPoint();
            SweepMotionGrid(m_szMotionGrid, width(), height(), m_ptDragStart, m_ptDragEnd);
            update();
        }
    }
    QWidget::mouseMoveEvent(event);
}

void CVideoWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (m_nMotionEdit && m_bGridDrag && event->button() == Qt::LeftButton) {
        releaseMouse();
        m_bGridDrag = false;
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        // The band's cells become permanent on cells.
        CommitMotionGrid(m_szMotionGrid);
        update();
    }
    QWidget::mouseReleaseEvent(event);
}
