/*
 * Shows the live page's row of nine command buttons and carries out each command against the cell
 * the toolbar is bound to. Every click goes through OnCommand, which needs a cell and a login,
 * selects the cell (except for full screen), runs one handler and refreshes the icons. The
 * recording, sound, zoom and talk flags, together with the cell's stream mode, choose each
 * button's icon. UpdateStrip builds a key from that combination and changes the icons only when
 * the key changes. ResetState, StopTalk, ShowAudio and RefreshAudioIcon change the flags from
 * outside and ask for the refresh through RequestStrip, which folds repeated requests into one
 * queued call.
 */
#include "live/toolbar/LiveToolBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include "Viewcore.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/lang/Language.h"
#include "core/services/Globals.h"
#include "live/EngineLink.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/LiveText.h"
#include "live/StreamUrl.h"
#include "live/VideoWnd.h"
#include "live/audio/DirectSoundAudio.h"
#include "live/toolbar/ToolBarIcons.h"
#include "sip/OvSipClientManager.h"

using namespace live;

namespace {

// Port for talk-back calls, shared by every toolbar and set through SetTalkPort. It is atomic so
// it can be written from any thread.
std::atomic<int> g_nTalkPort{5060};

struct ButtonInfo {
    int command;
    const char* tip;
};

// In the strip's order.
constexpr ButtonInfo kButtons[CLiveToolBar::kButtonCount] = {
    {CLiveToolBar::kCmdRecord, "Record"},
    {CLiveToolBar::kCmdAudio, "Sound"},
    {CLiveToolBar::kCmdSnapshot, "Snapshot"},
    {CLiveToolBar::kCmdDisplay, "Display"},
    {CLiveToolBar::kCmdStopDisplay, "Stop Display"},
    {CLiveToolBar::kCmdZoom, "Digital Zoom"},
    {CLiveToolBar::kCmdFullScreen, "Fullscreen"},
    {CLiveToolBar::kCmdTalk, "Talk"},
    {CLiveToolBar::kCmdStream, "Main/Sub Stream"},
};

// Null while no SIP client id is set (0), so the talk commands do nothing.
COvSipClient* SipClient() {
    return g_nSipClientId != 0 ? COvSipClientManager::GetInstance()->GetClient(g_nSipClientId, 0) : nullptr;
}

}  // namespace

CLiveToolBar::CLiveToolBar(QWidget* parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 0, 0);
    row->setSpacing(0);
    for (const ButtonInfo& b : kButtons) {
        auto* button = new QToolButton(this);
        // The object name lets Button find the widget with findChild, and the cmdId property tells
        // eventFilter which tooltip to build.
        button->setObjectName(QStringLiteral("cmd%1").arg(b.command));
        button->setProperty("cmdId", b.command);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(17, kHeight);
        button->setIconSize(QSize(12, 12));
        button->setStyleSheet(
            QStringLiteral("QToolButton{border:none;padding:0;background:transparent}"
                           "QToolButton:hover{background:#3a3d40}"));
        button->installEventFilter(this);
        connect(button, &QToolButton::clicked, this, [this, id = b.command] { OnCommand(id); });
        row->addWidget(button);
    }
    row->addStretch(1);
    // Gives the buttons their first icons before any command.
    UpdateStrip();
}

void CLiveToolBar::SetTalkPort(int port) {
    g_nTalkPort = port;
}

int CLiveToolBar::StripId(bool talk, bool audio, bool recording, bool zoom) {
    // Rows: talk, audio, recording; columns: zoom off, zoom on.
    static constexpr int kStrips[8][2] = {{155, 432}, {287, 434}, {393, 430}, {94, 436},
                                          {476, 478}, {466, 474}, {470, 472}, {480, 482}};
    // Example: talk off, audio on and recording on give row 3, and zoom on takes that row's second
    // column.
    return kStrips[(talk ? 4 : 0) + (audio ? 2 : 0) + (recording ? 1 : 0)][zoom ? 1 : 0];
}

int CLiveToolBar::StripId() const {
    return StripId(m_bTalking, m_bAudio, m_bRecording, m_bZoom);
}

QToolButton* CLiveToolBar::Button(int command) const {
    // Returns null for a command that is not in kButtons.
    return findChild<QToolButton*>(QStringLiteral("cmd%1").arg(command));
}

QString CLiveToolBar::ToolTipText(int command) {
    for (const ButtonInfo& b : kButtons) {
        if (b.command == command) {
            // The text is looked up in the prompt table under command + 800000, with the table's
            // English tip passed along.
            return GetPromptText(command + 800000, QString::fromLatin1(b.tip));
        }
    }
    return QString();
}

bool CLiveToolBar::eventFilter(QObject* watched, QEvent* event) {
    // Asked for each time it shows, so a language change needs no refresh.
    if (event->type() == QEvent::ToolTip) {
        if (auto* button = qobject_cast<QToolButton*>(watched)) {
            button->setToolTip(ToolTipText(button->property("cmdId").toInt()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CLiveToolBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToolBarBackground());
}

void CLiveToolBar::UpdateStrip() {
    // Cleared before the work, so a RequestStrip that arrives during this call queues a fresh
    // update.
    m_bStripPending = false;
    // With no cell, the stream button shows mode 2.
    const int mode = m_pCell != nullptr ? m_pCell->StreamMode() : 2;
    // mode is 0 to 2, so multiplying by 4 keeps every strip and mode pair distinct; an unchanged
    // pair skips the re-icon.
    const int strip = StripId() * 4 + mode;
    if (strip == m_nShownStrip) {
        return;
    }
    m_nShownStrip = strip;
    for (const ButtonInfo& b : kButtons) {
        int state = 0;
        switch (b.command) {
            case kCmdRecord:
                state = m_bRecording;
                break;
            case kCmdAudio:
                state = m_bAudio;
                break;
            case kCmdZoom:
                state = m_bZoom;
                break;
            case kCmdTalk:
                state = m_bTalking;
                break;
            case kCmdStream:
                state = mode;
                break;
            default:
                break;
        }
        // state is 0 or 1 for the toggles, the stream mode for the stream button, and 0 for the
        // rest.
        Button(b.command)->setIcon(QIcon(ToolBarIcon(b.command, state)));
    }
    update();
}

void CLiveToolBar::RequestStrip() {
    // Only the first request before UpdateStrip runs queues a call; later ones find the flag set
    // and rely on that call.
    if (!m_bStripPending.exchange(true)) {
        QMetaObject::invokeMethod(
            this, [this] { UpdateStrip(); }, Qt::QueuedConnection);
    }
}

bool CLiveToolBar::CellReady(bool needDisplay) const {
    // Precondition: m_pCell is not null. A cell on tour is never ready, and needDisplay also
    // requires its video to be running.
    return m_pCell->IsBound() && !m_pCell->IsTourActive() && (!needDisplay || !m_pCell->IsStopped());
}

void CLiveToolBar::OnCommand(int command) {
    if (m_pCell == nullptr || !g_bLoggedIn) {
        return;
    }
    if (command != kCmdFullScreen) {
        m_pCell->SelectMe();
    }
    switch (command) {
        case kCmdRecord:
            OnRecord();
            break;
        case kCmdAudio:
            OnAudio();
            break;
        case kCmdSnapshot:
            OnSnapshot();
            break;
        case kCmdDisplay:
            OnDisplay();
            break;
        case kCmdStopDisplay:
            OnStopDisplay();
            break;
        case kCmdZoom:
            OnZoom();
            break;
        case kCmdFullScreen:
            OnFullScreen();
            break;
        case kCmdTalk:
            OnTalk();
            break;
        case kCmdStream:
            OnStream();
            break;
        default:
            break;
    }
    // The icons refresh after every command, including one that was refused.
    UpdateStrip();
}

void CLiveToolBar::OnRecord() {
    if (!CellReady(false)) {
        return;
    }
    if (m_bRecording) {
        m_pCell->StopManualRecord();
        m_bRecording = false;
        return;
    }
    // The painter path learns the picture's size from its first frame; the recording needs it.
    if (!g_bD3DOutput && m_pCell->VideoWnd()->FramesShown() == 0) {
        return;
    }
    // On failure m_bRecording stays false, so the button does not show recording.
    if (m_pCell->StartManualRecord() != 0) {
        LiveTrace("Manual recording of camera %d did not start.", m_pCell->CameraId());
        return;
    }
    m_bRecording = true;
}

void CLiveToolBar::OnAudio() {
    if (m_pCell == nullptr) {
        return;
    }
    CameraRecord row{};
    const bool hasRow = DbGetCameraById(m_pCell->CameraId(), &row) == 0;
    // Cleared before the readiness check, so pressing the button lifts mute-all even on a cell
    // that cannot play sound.
    g_bMuteAll = false;
    if (!CellReady(true)) {
        return;
    }
    if (m_bAudio || (hasRow && row.audio != 0)) {
        m_pCell->SoundOff();
        m_bAudio = false;
    } else {
        m_pCell->SoundOn();
        m_bAudio = true;
    }
    UpdateStrip();
}

void CLiveToolBar::OnSnapshot() {
    if (m_pCell->TakeSnapshot() != 0) {
        LiveTrace("Snapshot of camera %d failed.", m_pCell->CameraId());
    }
}

void CLiveToolBar::OnDisplay() {
    if (m_pCell->IsTourActive()) {
        // On a touring cell, Display restarts the tour instead of one stream. A stopped but
        // unbound cell is left alone.
        m_pCell->StartTour();
    } else if (m_pCell->IsStopped() && m_pCell->IsBound()) {
        m_pCell->StartVideo();
    }
    m_pCell->update();
}

void CLiveToolBar::OnStopDisplay() {
    if (m_pCell->IsTourActive()) {
        // Mirrors OnDisplay: a tour stops as a whole, otherwise only running video is stopped.
        m_pCell->StopTour();
    } else if (!m_pCell->IsStopped()) {
        m_pCell->StopVideo();
    }
    m_pCell->VideoWnd()->update();
}

void CLiveToolBar::OnZoom() {
    if (!CellReady(false)) {
        return;
    }
    // The page also switches a cell's zoom off (another camera selected, a new grid): the cell's
    // flag is what the wheel obeys, so it decides.
    if (m_pCell->IsZoomEnabled()) {
        // Switching off also clears the window's live zoom and resets the global zoom factor to 1.
        m_bZoom = false;
        m_pCell->SetZoomEnabled(false);
        m_pCell->VideoWnd()->SetLiveZoom(false);
        g_dLiveZoom = 1.0;
        m_pCell->VideoWnd()->update();
    } else {
        m_bZoom = true;
        m_pCell->SetZoomEnabled(true);
    }
}

void CLiveToolBar::OnFullScreen() {
    CLiveDlg* page = m_pCell->Owner();
    if (page == nullptr) {
        return;
    }
    if (g_bFullScreen) {
        page->LeaveFullScreen();
        g_bFullScreen = false;
    } else {
        page->EnterFullScreen();
        g_bFullScreen = true;
    }
}

void CLiveToolBar::OnTalk() {
    if (!CellReady(true)) {
        return;
    }
    CIpCamera* cam = m_pCell->VideoWnd()->Camera();
    // P2P and RTSP cameras are refused with a prompt before the SIP client is touched.
    if (cam != nullptr && eng::IsP2P(cam)) {
        ShowPrompt(this, LiveText(100100, "P2P devices can't support Sip Talk!"));
        return;
    }
    CameraRecord row{};
    if (DbGetCameraById(m_pCell->CameraId(), &row) == 0 && IsType(row, kCameraTypeRtsp)) {
        ShowPrompt(this, LiveText(100101, "RTSP devices can't support Sip Talk!"));
        return;
    }
    COvSipClient* client = SipClient();
    if (client == nullptr) {
        return;
    }
    // A second press hangs up the call and clears the flag.
    if (m_bTalking) {
        client->CancelACall();
        m_bTalking = false;
        return;
    }
    // Any call the client still holds is cancelled before a new one is placed.
    client->CancelACall();
    // Without a microphone the call would carry nothing while the button showed talking.
    if (!CDirectSoundAudio::HasCaptureDevice("")) {
        ShowPrompt(this, LiveText(100102, "No sound input device was found: talk-back needs a microphone."));
        return;
    }
    const std::string address = cam != nullptr ? cam->GetIpAddr() : std::string();
    // A call that could not even be placed (no usable address) does not show as talking.
    if (client->MakeACall("508", address.c_str(), g_nTalkPort) != 0) {
        LiveTrace("Talk-back to camera %d: no call placed.", m_pCell->CameraId());
        return;
    }
    m_bTalking = true;
}

void CLiveToolBar::OnStream() {
    if (!CellReady(false)) {
        return;
    }
    CIpCamera* cam = m_pCell->VideoWnd()->Camera();
    if (cam != nullptr && eng::IsP2P(cam)) {
        return;  // one stream only
    }
    // Main, sub, automatic, in turn, for this cell only: the camera's stored mode stays.
    const int mode = (m_pCell->StreamMode() + 1) % 3;
    // A running cell is stopped and restarted so the new mode takes effect; a stopped cell only
    // changes its mode.
    const bool running = !m_pCell->IsStopped();
    if (running) {
        m_pCell->StopVideo();
    }
    m_pCell->SetStreamMode(mode);
    if (running) {
        m_pCell->StartVideo();
    }
}

void CLiveToolBar::ResetState() {
    m_bRecording = false;
    m_bZoom = false;
    // exchange clears the flag and reports whether a call was up, so the client is cancelled only
    // in that case.
    if (m_bTalking.exchange(false)) {
        if (COvSipClient* client = SipClient()) {
            client->CancelACall();
        }
    }
    if (m_pCell != nullptr) {
        m_pCell->SetZoomEnabled(false);
    }
    g_dLiveZoom = 1.0;
    // Queued rather than immediate, like the other outside setters.
    RequestStrip();
}

void CLiveToolBar::RefreshAudioIcon() {
    // An unbound or reconnecting cell keeps its icon.
    if (m_pCell == nullptr || !m_pCell->IsBound() || m_pCell->VideoWnd()->IsReconnecting()) {
        return;
    }
    // Sound shows as on unless all cells or the other cells are muted.
    m_bAudio = !(g_bMuteAll || g_bMuteOthers);
    RequestStrip();
}

void CLiveToolBar::StopTalk() {
    if (m_bTalking.exchange(false)) {
        if (COvSipClient* client = SipClient()) {
            client->CancelACall();
        }
    }
    RequestStrip();
}

void CLiveToolBar::ShowAudio(bool on) {
    m_bAudio = on;
    RequestStrip();
}
