/*
 * Plays one recording at a time in the video window and keeps the slider, the time text and the
 * toolbar in step with it. StartFile is the common path for timeline and list files: it stops any
 * earlier file, starts the player at an offset and starts a one-second timer whose kind records
 * which source to advance. OnTimer reads the player's time and length each turn and holds the
 * slider back until a pending seek is reached. At the end of a file it resets zoom and speed and
 * asks the page for the next segment or list row. Toolbar commands and the context menu call the
 * pause, speed, step, file, sound and zoom methods here, and a double click or Escape moves the
 * widget in and out of full screen.
 */
#include "playback/PlayWindowDlg.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

#include "core/controls/Prompt.h"
#include "core/controls/Sliders.h"
#include "core/log/Trace.h"
#include "core/services/Globals.h"
#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"
#include "playback/PlayDlg.h"
#include "playback/PlayToolBar.h"
#include "playback/PlaybackGlobals.h"
#include "core/common/RecordNames.h"
#include "playback/TimelineListCtrl.h"
#include "record/RecordPaths.h"

namespace {
// Each wheel notch multiplies or divides the zoom factor by this.
constexpr double kZoomStep = 1.2;
// Twenty wheel steps of 1.2 above no zoom set the cap, about 38.34.
const double kZoomMax = std::pow(1.2, 20);

// Seconds as HH:MM:SS; 3725 gives 01:02:05, and hours are not wrapped, so 90000 gives 25:00:00.
QString Hms(int s) {
    return QString::asprintf("%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
}
}  // namespace

// The video window's events are filtered here so its double clicks and context menu reach this
// window. The slider stays disabled with an empty range until a file starts, and its steps of 1
// move it one second. The timer is set up but only started by StartFile.
CPlayWindowDlg::CPlayWindowDlg(CPlayDlg* page, QWidget* parent) : QWidget(parent), m_pPage(page) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_pVideo = new CVideoWnd(this);
    m_pVideo->installEventFilter(this);
    m_pSlider = new CColorSliderCtrl(Qt::Horizontal, this);
    m_pSlider->setEnabled(false);
    m_pSlider->SetThumbColors(QColor(200, 200, 200), QColor(255, 0, 0));
    m_pSlider->setPageStep(1);
    m_pSlider->setSingleStep(1);
    m_pSlider->setRange(0, 0);
    m_pToolBar = new CPlayToolBar(this);
    m_pToolBar->SetOwnerWindow(this);
    // Letting go of the slider seeks to where it stands (a click on the groove jumps there first).
    m_pSlider->installEventFilter(this);
    connect(&m_Timer, &QTimer::timeout, this, &CPlayWindowDlg::OnTimer);
    m_Timer.setInterval(1000);
    Relayout();
}

// The timer stops before the player, so no timer turn reads a player that is being stopped.
CPlayWindowDlg::~CPlayWindowDlg() {
    m_Timer.stop();
    m_pVideo->StopPlay();
}

// In full screen the video fills the window. Otherwise the bottom 50 pixels hold the slider and
// the toolbar; for a height of 400 the video is 350 tall, the slider sits at y 356 and the toolbar
// at 374. The video height is clamped at 0 for very small windows.
void CPlayWindowDlg::Relayout() {
    const int w = width(), h = height();
    if (m_bFullScreen) {
        m_pVideo->setGeometry(0, 0, w, h);
        return;
    }
    m_pSlider->setGeometry(0, h - 44, w, 20);
    m_pSlider->show();
    m_pSlider->ResetBackground(1);
    m_pSlider->setEnabled(m_bPlaying);
    m_pToolBar->setGeometry(0, h - 26, w, 26);
    m_pToolBar->show();
    m_pVideo->setGeometry(0, 0, w, std::max(h - 50, 0));
}

void CPlayWindowDlg::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Relayout();
}

void CPlayWindowDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(58, 63, 66));
}

// StopPlay clears the toolbar's active flag and the texts, so both are set again further down,
// after the player has started the new file.
void CPlayWindowDlg::StartFile(const std::string& path, int offset, const std::string& name, int timerKind) {
    m_pToolBar->ResetToPlaying();
    g_bPlaybackRunning = 1;
    g_bPlaybackAudio = 1;
    StopPlay();
    m_pVideo->PlayFile(path.c_str(), offset);
    m_strPath = path;
    m_nStartOffset = offset;
    // Only the name after the last '/' is checked; with no '/', npos + 1 wraps to 0 and the whole
    // path is used.
    m_bStillWritten = IsRecordingStillWritten(path.substr(path.rfind('/') + 1));
    // A negative length from the player counts as 0. ShowTime sets the slider's range before the
    // offset is put on it.
    const int total = std::max(m_pVideo->GetPlayDuration(), 0);
    ShowTime(0, total);
    m_pSlider->setValue(offset);
    // A file still being written can only be sought once the player reports a length.
    m_pSlider->setEnabled(!m_bStillWritten || total > 0);
    m_bPlaying = true;
    m_nTimerKind = timerKind;
    m_Timer.start();
    m_pToolBar->m_bFileActive = true;
    // On the timeline every row loses its playing flag, then only the row the list names as
    // playing gets it back.
    if (timerKind == kTimerTimeline && m_pPage != nullptr) {
        CTimelineListCtrl* list = m_pPage->Timeline();
        list->ClearPlayingFlags();
        if (list->PlayingRow() >= 0) {
            list->SetPlayingFlag(list->PlayingRow(), true);
        }
    }
    m_bPaused = false;
    m_pToolBar->NameText()->setText(QString::fromStdString(name));
    m_pToolBar->SpeedText()->setText(QString());
    m_pToolBar->NameText()->show();
    m_pToolBar->SpeedText()->show();
    m_pToolBar->TimeText()->show();
}

void CPlayWindowDlg::PlayTimelineFile(const std::string& path, int offsetSeconds, const std::string& name) {
    if (path.empty()) {
        return;
    }
    // The offset becomes both the player's start point and the slider's first value.
    StartFile(path, offsetSeconds, name, kTimerTimeline);
}

void CPlayWindowDlg::PlayListFile(const std::string& path, const std::string& name) {
    if (path.empty()) {
        return;
    }
    TraceA(1, "++++++++++++++++++play file path:%s", path.c_str());
    m_nSeekTarget = 0;
    // List files always start from the beginning.
    StartFile(path, 0, name, kTimerList);
}

// Returns everything to idle. The toolbar's commands stop acting, ActiveTimer reports 0, the time
// reads zero and the slider is disabled. The still-written flag is cleared so the next file is
// judged afresh.
void CPlayWindowDlg::StopPlay() {
    m_nSeekTarget = 0;
    m_pToolBar->m_bFileActive = false;
    m_Timer.stop();
    m_nTimerKind = 0;
    HidePlayTexts();
    m_pToolBar->TimeText()->setText(QStringLiteral("00:00:00/00:00:00"));
    m_pToolBar->TimeText()->setToolTip(QString());
    m_pSlider->setValue(0);
    m_pSlider->setEnabled(false);
    m_bPlaying = false;
    m_bStillWritten = false;
    m_pVideo->StopPlay();
    m_pVideo->update();
}

void CPlayWindowDlg::HidePlayTexts() {
    m_pToolBar->NameText()->hide();
    m_pToolBar->SpeedText()->hide();
}

// A growing length widens the slider each turn: total going from 0 to 600 makes its range 0..600.
// The range is only set when the maximum differs.
void CPlayWindowDlg::ShowTime(int cur, int total) {
    QLabel* text = m_pToolBar->TimeText();
    if (m_bStillWritten && total <= 0) {
        // A file being written has no index yet, so the player can tell neither its length nor
        // where it is: say so rather than show a time standing at zero.
        text->setText(PromptText(900170, "Still recording"));
        text->setToolTip(PromptText(900171,
                                    "This recording is still being written: it plays what has been "
                                    "written so far, and its time shows once it is closed."));
    } else {
        text->setText(Hms(cur) + "/" + Hms(total));
        text->setToolTip(QString());
    }
    if (m_pSlider->maximum() != total) {
        m_pSlider->setRange(0, total);
    }
    if (m_bStillWritten) {
        // While the file is still being written, seeking is possible only once a length exists.
        m_pSlider->setEnabled(total > 0);  // nowhere to seek to
    }
}

void CPlayWindowDlg::RefreshTime() {
    // Negative values from the player are shown as 0.
    ShowTime(std::max(m_pVideo->GetPlayTime(), 0), std::max(m_pVideo->GetPlayDuration(), 0));
}

// Each turn re-arms the toolbar's commands while the timer runs.
void CPlayWindowDlg::OnTimer() {
    m_pToolBar->m_bFileActive = true;
    const int cur = std::max(m_pVideo->GetPlayTime(), 0);
    const int total = std::max(m_pVideo->GetPlayDuration(), 0);
    ShowTime(cur, total);
    const bool finished = m_pVideo->IsPlayFinished();
    // The end of the file counts even when the player never reached the last seek target.
    if (!finished && cur < m_nSeekTarget) {
        return;
    }
    m_nSeekTarget = 0;
    m_pSlider->setValue(cur);
    const int kind = m_nTimerKind;
    if (m_pPage != nullptr) {
        if (kind == kTimerTimeline) {
            CTimelineListCtrl* list = m_pPage->Timeline();
            if (list->PlayingRow() >= 0) {
                // The timeline row gets the time minus 10: a current time of 300 gives 290, and
                // the end of the file gives -10.
                list->SetPlayPosition(list->PlayingRow(), (finished ? 0 : cur) - 10);
            }
        } else {
            // In list mode the page's results are repainted each turn.
            m_pPage->InvalidateResults();
        }
    }
    if (!finished) {
        return;
    }
    if (kind == kTimerTimeline && m_pPage != nullptr) {
        m_pPage->Timeline()->ClearPlayingFlags();
    }
    // The end-of-file state is reset here, and it must be done before the page is asked to
    // advance, because advancing may start the next file at once. Without a page, playback simply
    // stays ended.
    m_bMuted = false;
    m_pToolBar->SetEndedState();
    m_pToolBar->m_bFileActive = false;
    m_pSlider->setValue(total);
    m_pVideo->SetPlayZoom(false);
    live::g_dPlayZoom = 1.0;
    m_pToolBar->SetSpeedCode(0);
    if (m_pPage == nullptr) {
        return;
    }
    if (kind == kTimerTimeline) {
        m_pPage->Timeline()->PlayNextSegment();
    } else {
        m_pPage->PlayNextInList();
    }
}

void CPlayWindowDlg::Pause() {
    // The audio flag is cleared before the player pauses; m_bPaused drives the Play and Pause
    // items of the context menu.
    g_bPlaybackAudio = 0;
    m_pVideo->PausePlay();
    m_bPaused = true;
}

void CPlayWindowDlg::Resume() {
    g_bPlaybackRunning = 1;
    g_bPlaybackAudio = 1;
    m_pVideo->ResumePlay();
    m_bPaused = false;
}

void CPlayWindowDlg::SetSpeed(int code) {
    // The player and the toolbar's speed text get the same code.
    m_pVideo->SetPlaySpeed(code);
    m_pToolBar->ShowSpeed(code);
}

void CPlayWindowDlg::StepForward() {
    // Both directions use the amount the toolbar's step menu last set, -1 until one is chosen.
    m_pVideo->StepForward(m_nStepAmount);
}

void CPlayWindowDlg::StepBackward() {
    m_pVideo->StepBackward(m_nStepAmount);
}

void CPlayWindowDlg::PreviousFile() {
    ChangeFile(false);
}

void CPlayWindowDlg::NextFile() {
    ChangeFile(true);
}

// In list mode the page moves to another row and g_bNoFileChange keeps its value. On the timeline,
// the return of NextFile or PreviousFile is stored as the no-change flag. Zoom is reset only when
// a file changed, and the toolbar gets its playing-with-sound look back only if it showed paused
// or muted.
void CPlayWindowDlg::ChangeFile(bool next) {
    if (m_pPage == nullptr) {
        return;
    }
    if (g_bListMode) {
        next ? m_pPage->PlayNextRow() : m_pPage->PlayPreviousRow();
    } else {
        CTimelineListCtrl* timeline = m_pPage->Timeline();
        g_bNoFileChange = (next ? timeline->NextFile() : timeline->PreviousFile()) ? 1 : 0;
    }
    if (!g_bNoFileChange) {
        m_pVideo->SetPlayZoom(false);
        live::g_dPlayZoom = 1.0;
    }
    RefreshTime();
    if (!g_bNoFileChange && (m_pToolBar->PausedLook() || !m_pToolBar->SoundLook())) {
        m_pToolBar->ShowPlayingWithSound();
    }
}

void CPlayWindowDlg::Snapshot() {
    const QString drive = live::RecordDrive();
    // The image folder is remembered for opening only when PlaySnapshot returns 0 and the program
    // is not in full screen.
    if (m_pVideo->PlaySnapshot(drive) == 0 && g_bFullScreen == 0) {
        live::SetOpenFolder(drive + "/" + kProductFolder + "/" + kPlayImageFolder);
    }
}

void CPlayWindowDlg::OpenFileFolder() {
    // The folder is the part of the path before the last '/'; with no '/' nothing is opened.
    const size_t cut = m_strPath.rfind('/');
    if (cut != std::string::npos) {
        live::SetOpenFolder(QString::fromStdString(m_strPath.substr(0, cut)));
    }
}

void CPlayWindowDlg::SoundOn() {
    // m_bMuted mirrors the player's audio for the Mute check in the context menu.
    m_bMuted = false;
    m_pVideo->SetPlayAudio(true);
}

void CPlayWindowDlg::SoundOff() {
    m_bMuted = true;
    m_pVideo->SetPlayAudio(false);
}

void CPlayWindowDlg::SetZoomMode(bool on) {
    m_bZoomMode = on;
    m_pVideo->SetPlayZoom(on);
    // Turning zoom mode off resets the shared factor, so the next zoom starts unzoomed.
    if (!on) {
        live::g_dPlayZoom = 1.0;
    }
}

void CPlayWindowDlg::PauseForPageLeave() {
    // The pause is left to the toolbar's paused look; with no file playing nothing happens.
    if (m_bPlaying) {
        m_pToolBar->ShowPaused();
    }
}

void CPlayWindowDlg::EnterFullScreen() {
    if (m_bFullScreen) {
        return;
    }
    // Parent and geometry are saved for ExitFullScreen. setParent(nullptr) makes this a top-level
    // window, frameless and on top. The slider and toolbar are hidden, and focus is taken so
    // Escape and Enter reach keyPressEvent.
    m_pSavedParent = parentWidget();
    m_SavedGeometry = geometry();
    m_bFullScreen = true;
    setParent(nullptr);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_pSlider->hide();
    m_pToolBar->hide();
    showFullScreen();
    Relayout();
    setFocus();
}

void CPlayWindowDlg::ExitFullScreen() {
    if (!m_bFullScreen) {
        return;
    }
    m_bFullScreen = false;
    // Changing window flags hides a widget in Qt, so show() is needed after restoring the parent
    // and geometry. Relayout shows the slider again.
    setParent(m_pSavedParent);
    setWindowFlags(Qt::Widget);
    setGeometry(m_SavedGeometry);
    show();
    m_pToolBar->show();
    Relayout();
}

void CPlayWindowDlg::mouseDoubleClickEvent(QMouseEvent*) {
    setFocus();
    // Zoom is dropped on every switch, so each mode starts unzoomed.
    m_pVideo->SetPlayZoom(false);
    live::g_dPlayZoom = 1.0;
    if (m_bFullScreen) {
        ExitFullScreen();
    } else {
        EnterFullScreen();
    }
}

void CPlayWindowDlg::keyPressEvent(QKeyEvent* e) {
    // These keys are consumed even when not in full screen, since ExitFullScreen then does
    // nothing.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        ExitFullScreen();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool CPlayWindowDlg::eventFilter(QObject* watched, QEvent* e) {
    // The video window keeps its own mouse handling (motion grid); double clicks, the context
    // menu and the wheel belong to this window.
    if (watched == m_pSlider && e->type() == QEvent::MouseButtonRelease && m_pSlider->isEnabled()) {
        // The seek is deferred one event-loop turn so the slider's own release handling, such as a
        // jump after a groove click, has set its value first. The seek target then holds OnTimer
        // off the slider until the player catches up. The release itself is not consumed.
        QTimer::singleShot(0, this, [this] {
            m_pVideo->SeekPlay(m_pSlider->value());
            m_nSeekTarget = m_pSlider->value();
        });
    }
    if (watched == m_pVideo) {
        if (e->type() == QEvent::MouseButtonDblClick) {
            mouseDoubleClickEvent(static_cast<QMouseEvent*>(e));
            return true;
        }
        if (e->type() == QEvent::ContextMenu) {
            ShowContextMenu(static_cast<QContextMenuEvent*>(e)->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void CPlayWindowDlg::contextMenuEvent(QContextMenuEvent* e) {
    ShowContextMenu(e->globalPos());
}

// Each action carries its prompt id in the "cmdId" property, which the switch below reads after
// the modal exec. Play is enabled when paused or idle, Pause only while playing unpaused. The
// three shape items are checked against the video's aspect mode: 16:9 is 1, 4:3 is 2 and Resize is
// 0.
void CPlayWindowDlg::ShowContextMenu(const QPoint& globalPos) {
    QMenu menu(this);
    auto add = [&](int id, const char* text) {
        QAction* a = menu.addAction(PromptText(id, text));
        a->setProperty("cmdId", id);
        return a;
    };
    add(32816, "Play")->setEnabled(m_bPaused || !m_bPlaying);
    add(32817, "Pause")->setEnabled(!m_bPaused && m_bPlaying);
    add(32823, "Slow");
    add(32824, "Quick");
    menu.addSeparator();
    const int shape = m_pVideo->m_nAspectMode;
    for (auto [id, text, mode] :
         {std::tuple{32820, "16:9", 1}, std::tuple{32821, "4:3", 2}, std::tuple{32822, "Resize", 0}}) {
        QAction* a = add(id, text);
        a->setCheckable(true);
        a->setChecked(shape == mode);
    }
    menu.addSeparator();
    QAction* mute = add(32854, "Mute");
    mute->setCheckable(true);
    mute->setChecked(m_bMuted);
    add(32818, "Exit Fullscreen")->setEnabled(m_bFullScreen);
    add(32819, "Fullscreen")->setEnabled(!m_bFullScreen);
    QAction* chosen = menu.exec(globalPos);
    // exec returns null when the menu is dismissed without a choice.
    if (chosen == nullptr) {
        return;
    }
    switch (chosen->property("cmdId").toInt()) {
        // Play and Pause both toggle through the toolbar, so its look stays in step.
        case 32816:
        case 32817:
            m_pToolBar->OnPausePlay();
            break;
        case 32823:
            m_pToolBar->OnSlower();
            break;
        case 32824:
            m_pToolBar->OnFaster();
            break;
        case 32820:
            m_pVideo->m_nAspectMode = 1;
            m_pVideo->update();
            break;
        case 32821:
            m_pVideo->m_nAspectMode = 2;
            m_pVideo->update();
            break;
        case 32822:
            m_pVideo->m_nAspectMode = 0;
            m_pVideo->update();
            break;
        case 32854:
            m_pToolBar->ToggleSoundFromMenu();
            break;
        case 32818:
            ExitFullScreen();
            break;
        case 32819:
            EnterFullScreen();
            break;
        default:
            break;
    }
}

void CPlayWindowDlg::wheelEvent(QWheelEvent* e) {
    // The wheel is always accepted, so it never reaches the parent, even when it does not zoom.
    e->accept();
    const QPoint pt = m_pVideo->mapFrom(this, e->position().toPoint());
    // Only the picture zooms: a wheel over the bars beside or above it does nothing.
    if (!m_bZoomMode || !m_pVideo->rect().contains(pt) || !m_pVideo->PictureRect().contains(pt)) {
        return;
    }
    // The wheel point in video co-ordinates is shared through the globals.
    live::g_nPlayWheelX = pt.x();
    live::g_nPlayWheelY = pt.y();
    double z = live::g_dPlayZoom.load();
    if (pt != m_ptLastWheel || z == 1.0) {
        // The spot under the cursor is found in the picture shown now, which may be zoomed.
        m_ptLastWheel = pt;
        // Notches repeated at the same point keep the same centre; at no zoom the point itself is
        // the centre.
        m_ptLastCentre = z == 1.0 ? pt : m_pVideo->MapThroughZoom(pt, false);
    }
    m_pVideo->SetZoomPoint(m_ptLastCentre);
    m_pVideo->NoteZoomBase();
    if (e->angleDelta().y() > 0) {
        // Going up, 1.0 becomes 1.2 and then 1.44; the small margin stops a step past the cap
        // despite rounding.
        if (z < kZoomMax - 1e-9) {
            z *= kZoomStep;
        }
    } else if (z > 1.0) {
        z *= 1.0 / kZoomStep;
        // Going down never drops below no zoom.
        if (z < 1.0) {
            z = 1.0;
        }
    }
    live::g_dPlayZoom = z;
    m_pVideo->SetPlayZoom(true);
    m_pVideo->update();
}
