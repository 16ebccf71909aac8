/*
 * Builds the playback toolbar, a row of painted tool buttons with a shared step-amount menu
 * followed by speed, file-name and time labels, and turns clicks into calls on the owning play
 * window (m_pOwner). A click goes through OnCommand to one handler per button; each handler checks
 * Active(), calls the owner, then updates the toolbar's own look flags (m_bPausedLook, m_bSoundOn)
 * and repaints the icons through LoadStrip, which in turn reapplies tooltips through
 * ApplyLanguage. The zoom flag is read back from the owner rather than kept here. Speed is held as
 * a code: 0 normal, 1 to 4 slow, 101 to 104 quick, stepped by SlowerCode and FasterCode. The
 * Set*State, Show* and ResetToPlaying methods let the play window force the look from outside.
 */
#include "playback/PlayToolBar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <algorithm>
#include <map>

#include "core/controls/Prompt.h"
#include "core/lang/Language.h"
#include "live/VideoWnd.h"
#include "playback/PlayWindowDlg.h"
#include "playback/PlaybackGlobals.h"

// Picks one of eight numbers from the three flags, e.g. paused with sound on and no zoom gives
// 283; LoadStrip stores the result in m_nStrip.
int PlayStripId(bool paused, bool soundOn, bool zoomMode) {
    if (!zoomMode) {
        return paused ? (soundOn ? 283 : 378) : (soundOn ? 174 : 379);
    }
    return paused ? (soundOn ? 424 : 428) : (soundOn ? 422 : 426);
}

// The slow codes run 0 → 4 → 3 → 2 → 1 → 0, so slowing past the slowest wraps back to normal;
// above 1, a code steps down by one, e.g. 103 → 102.
int SlowerCode(int code) {
    if (code == 0) {
        return 4;
    }
    if (code == 1 || code == 100) {
        return 0;
    }
    return code - 1;
}

// Runs 0 → 101 → 102 → 103 → 104 → 0, and a slow code steps up by one until 4, which returns to 0.
int FasterCode(int code) {
    if (code == 0) {
        return 101;
    }
    if (code == 4 || code == 104) {
        return 0;
    }
    return code + 1;
}

// Language ids for the eight non-normal codes; any other code, 0 included, gets the normal-speed
// text.
int SpeedTextId(int code) {
    switch (code) {
        case 1:
            return 900038;
        case 2:
            return 900039;
        case 3:
            return 900040;
        case 4:
            return 900041;
        case 101:
            return 900042;
        case 102:
            return 900043;
        case 103:
            return 900044;
        case 104:
            return 900045;
        default:
            return 900037;
    }
}

// English fallbacks for SpeedTextId's ids; the slow codes count down, so code 1 is the slowest,
// "Slow*4".
const char* SpeedTextDefault(int code) {
    switch (code) {
        case 1:
            return "Slow*4";
        case 2:
            return "Slow*3";
        case 3:
            return "Slow*2";
        case 4:
            return "Slow*1";
        case 101:
            return "Quick*1";
        case 102:
            return "Quick*2";
        case 103:
            return "Quick*3";
        case 104:
            return "Quick*4";
        default:
            return "Play normal";
    }
}

QString SpeedTextOf(int code) {
    return PromptText(SpeedTextId(code), SpeedTextDefault(code));
}

// Frame steps are negative and second steps positive; the sign is what matches a menu entry
// against the owner's StepAmount. Unknown ids give 0.
int StepAmountOf(int command) {
    switch (command) {
        case ID_STEP_1F:
            return -1;
        case ID_STEP_3F:
            return -3;
        case ID_STEP_5F:
            return -5;
        case ID_STEP_1S:
            return 1;
        case ID_STEP_3S:
            return 3;
        case ID_STEP_5S:
            return 5;
        default:
            return 0;
    }
}

namespace {

// The toolbar's pictures, drawn in light grey on the dark bar.
QIcon ToolIcon(int command, bool alt) {
    // Sized to match the buttons' icon size of 18×15.
    QPixmap pm(18, 15);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The amber colour marks a button in its toggled state: paused, sound off or zoom on.
    const QColor c = alt ? QColor(255, 200, 60) : QColor(220, 220, 220);
    p.setPen(QPen(c, 1.5));
    p.setBrush(c);
    // Draws a triangle with its upright edge at x between y 2 and 13 and its tip 6 px to the right
    // (dir 1) or left (dir −1).
    auto tri = [&](int x, int dir) {
        QPolygonF t;
        t << QPointF(x, 2) << QPointF(x, 13) << QPointF(x + 6 * dir, 7.5);
        p.drawPolygon(t);
    };
    switch (command) {
        case ID_PLAY_PAUSE:
            if (alt) {  // paused: show Play
                tri(5, 1);
                tri(6, 1);
            } else {
                p.drawRect(5, 2, 2, 11);
                p.drawRect(11, 2, 2, 11);
            }
            break;
        case ID_PLAY_SLOW:
            tri(9, -1);
            tri(15, -1);
            break;
        case ID_PLAY_QUICK:
            tri(3, 1);
            tri(9, 1);
            break;
        case ID_PLAY_PREVFILE:
            p.drawRect(3, 2, 1, 11);
            tri(12, -1);
            break;
        case ID_PLAY_NEXTFILE:
            tri(6, 1);
            p.drawRect(14, 2, 1, 11);
            break;
        case ID_PLAY_STOP:
            p.drawRect(4, 2, 10, 10);
            break;
        case ID_PLAY_SNAPSHOT:
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(2, 4, 14, 9, 2, 2);
            p.drawEllipse(QPointF(9, 8.5), 2.5, 2.5);
            break;
        case ID_PLAY_OPENFOLDER:
            p.setBrush(Qt::NoBrush);
            p.drawRect(2, 4, 14, 9);
            p.drawLine(2, 4, 6, 2);
            break;
        case ID_PLAY_SOUND:
            p.drawPolygon(QPolygonF({QPointF(2, 5), QPointF(5, 5), QPointF(9, 2), QPointF(9, 13),
                                     QPointF(5, 10), QPointF(2, 10)}));
            p.setBrush(Qt::NoBrush);
            if (alt) {  // sound off
                p.drawLine(11, 4, 16, 11);
                p.drawLine(16, 4, 11, 11);
            } else {
                p.drawArc(QRectF(8, 3, 6, 9), -60 * 16, 120 * 16);
                p.drawArc(QRectF(8, 1, 9, 13), -60 * 16, 120 * 16);
            }
            break;
        case ID_PLAY_ZOOM:
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(7, 6.5), 4, 4);
            p.drawLine(10, 10, 15, 14);
            break;
        case ID_PLAY_STEPBACK:
            tri(9, -1);
            p.drawRect(12, 2, 1, 11);
            break;
        case ID_PLAY_STEPFORWARD:
            p.drawRect(5, 2, 1, 11);
            tri(8, 1);
            break;
        default:
            break;
    }
    return QIcon(pm);
}

// The file name takes the room the speed and time leave; where that is short its middle is left
// out (the camera at its start and the time at its end stay readable).
class CElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Draws the text itself on every paint, so the elision follows the label's current width
    // rather than QLabel's own rendering.
    void paintEvent(QPaintEvent* /*e*/) override {
        QPainter p(this);
        const QRect r = contentsRect();
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideMiddle, r.width()));
    }
};

// Room between the texts, so that they never read as one.
constexpr int kTextGap = 8;

// Left-to-right order of the buttons, and the full set of command ids that get a button.
const int kOrder[] = {ID_PLAY_PAUSE,    ID_PLAY_SLOW, ID_PLAY_QUICK,    ID_PLAY_PREVFILE,
                      ID_PLAY_NEXTFILE, ID_PLAY_STOP, ID_PLAY_SNAPSHOT, ID_PLAY_OPENFOLDER,
                      ID_PLAY_SOUND,    ID_PLAY_ZOOM, ID_PLAY_STEPBACK, ID_PLAY_STEPFORWARD};

}  // namespace

CPlayToolBar::CPlayToolBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(42, 44, 46));
    pal.setColor(QPalette::WindowText, QColor(220, 220, 220));
    setPalette(pal);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(1);
    // A single step menu serves both step buttons.
    m_pStepMenu = new QMenu(this);
    const struct {
        int id;
        const char* text;
    } steps[] = {{ID_STEP_1F, "1 frame"},  {ID_STEP_3F, "3 frames"},  {ID_STEP_5F, "5 frames"},
                 {ID_STEP_1S, "1 second"}, {ID_STEP_3S, "3 seconds"}, {ID_STEP_5S, "5 seconds"}};
    for (const auto& s : steps) {
        QAction* a = m_pStepMenu->addAction(QString::fromUtf8(s.text));
        a->setCheckable(true);
        // The cmdId property lets StepAmountOf map a chosen entry back to its amount.
        a->setProperty("cmdId", s.id);
    }
    for (int id : kOrder) {
        auto* b = new QToolButton(this);
        b->setProperty("cmdId", id);
        b->setObjectName(QStringLiteral("play_%1").arg(id));
        b->setAutoRaise(true);
        b->setIconSize(QSize(18, 15));
        b->setFocusPolicy(Qt::NoFocus);
        if (id == ID_PLAY_STEPBACK || id == ID_PLAY_STEPFORWARD) {
            // With MenuButtonPopup, the main part of the button steps and its arrow opens the
            // amount menu.
            b->setPopupMode(QToolButton::MenuButtonPopup);
            b->setMenu(m_pStepMenu);
        }
        connect(b, &QToolButton::clicked, this, [this, id] { OnCommand(id); });
        row->addWidget(b);
        // Keyed by command id; LoadStrip and ApplyLanguage walk this map, so they go in ascending
        // id order, not kOrder.
        m_Buttons[id] = b;
    }
    // Retranslated on every opening; the check follows the owner's current amount, and with no
    // owner the amount is −1, which checks "1 frame".
    connect(m_pStepMenu, &QMenu::aboutToShow, this, [this] {
        TranslateMenu(m_pStepMenu, QStringLiteral("PLAYSTEPMENU"));
        const int amount = m_pOwner != nullptr ? m_pOwner->StepAmount() : -1;
        for (QAction* a : m_pStepMenu->actions()) {
            a->setChecked(StepAmountOf(a->property("cmdId").toInt()) == amount);
        }
    });
    // Only tells the owner; the check marks are set again from the owner the next time the menu
    // opens.
    connect(m_pStepMenu, &QMenu::triggered, this, [this](QAction* a) {
        if (m_pOwner != nullptr) {
            m_pOwner->SetStepAmount(StepAmountOf(a->property("cmdId").toInt()));
        }
    });
    row->addSpacing(8);
    // The speed and the time are always whole (their width follows their texts in the language
    // chosen); the name gets the rest.
    m_pSpeed = new QLabel(this);
    m_pSpeed->setObjectName(QStringLiteral("speed"));
    m_pName = new CElidedLabel(this);
    m_pName->setObjectName(QStringLiteral("fileName"));
    // With an Ignored horizontal policy the name never widens the bar, and its stretch of 1 gives
    // it whatever the speed and time leave.
    m_pName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_pTime = new QLabel(QStringLiteral("00:00:00/00:00:00"), this);
    m_pTime->setObjectName(QStringLiteral("time"));
    m_pTime->setAlignment(Qt::AlignCenter);
    row->addWidget(m_pSpeed);
    row->addSpacing(kTextGap);
    row->addWidget(m_pName, 1);
    row->addSpacing(kTextGap);
    row->addWidget(m_pTime);
    LoadStrip();
    ApplyLanguage();
}

// nullptr for a command without a button.
QToolButton* CPlayToolBar::Button(int command) const {
    const auto it = m_Buttons.find(command);
    return it == m_Buttons.end() ? nullptr : it->second;
}

void CPlayToolBar::ApplyLanguage() {
    for (const auto& [id, b] : m_Buttons) {
        // While paused, the pause button's tip uses the Play text id, since a click then resumes.
        const int tipId = (id == ID_PLAY_PAUSE && m_bPausedLook) ? ID_PLAY_PLAY : id;
        // Without a language file the tips are the English ones.
        static const std::map<int, const char*> kTips = {{ID_PLAY_SLOW, "Slow"},
                                                         {ID_PLAY_QUICK, "Quickly"},
                                                         {ID_PLAY_PREVFILE, "Previous File"},
                                                         {ID_PLAY_NEXTFILE, "Next File"},
                                                         {ID_PLAY_STOP, "Stop"},
                                                         {ID_PLAY_SNAPSHOT, "Snapshot"},
                                                         {ID_PLAY_OPENFOLDER, "Open Folder"},
                                                         {ID_PLAY_SOUND, "Sound"},
                                                         {ID_PLAY_ZOOM, "Digital Zoom"},
                                                         {ID_PLAY_STEPBACK, "Step Backward"},
                                                         {ID_PLAY_STEPFORWARD, "Step Forward"}};
        const auto tip = kTips.find(id);
        const char* def = id == ID_PLAY_PAUSE  ? (m_bPausedLook ? "Play" : "Pause")
                          : tip != kTips.end() ? tip->second
                                               : "";
        // A tip's language id is 800000 plus its command id, with the English default when no text
        // is found.
        b->setToolTip(PromptText(800000 + tipId, def));
    }
    // As wide as the longest speed text, so that the bar does not move as the speed changes.
    int widest = 0;
    // Walks both cycles from 0 back to 0 (0, 4, 3, 2, 1 and 0, 101 to 104), so all nine speed
    // texts are measured and both loops end.
    for (auto step : {&SlowerCode, &FasterCode}) {
        int code = 0;
        do {
            widest = std::max(widest, m_pSpeed->fontMetrics().horizontalAdvance(SpeedTextOf(code)));
            code = step(code);
        } while (code != 0);
    }
    m_pSpeed->setMinimumWidth(widest + m_pSpeed->contentsMargins().left() +
                              m_pSpeed->contentsMargins().right());
    // The speed text is redrawn in the new language only once ShowSpeed has set one; an empty
    // label stays empty.
    if (!m_pSpeed->text().isEmpty()) {
        m_pSpeed->setText(SpeedTextOf(m_nShownSpeed));
    }
}

void CPlayToolBar::ShowSpeed(int code) {
    // Kept so ApplyLanguage can redraw this speed in another language.
    m_nShownSpeed = code;
    m_pSpeed->setText(SpeedTextOf(code));
    m_pSpeed->show();
}

void CPlayToolBar::LoadStrip() {
    // Zoom is read from the owner and counts as off when there is none.
    const bool zoom = m_pOwner != nullptr && m_pOwner->ZoomMode();
    m_nStrip = PlayStripId(m_bPausedLook, m_bSoundOn, zoom);
    for (const auto& [id, b] : m_Buttons) {
        // An icon takes the alternate look only when its toggle is off its default state.
        const bool alt = (id == ID_PLAY_PAUSE && m_bPausedLook) || (id == ID_PLAY_SOUND && !m_bSoundOn) ||
                         (id == ID_PLAY_ZOOM && zoom);
        b->setIcon(ToolIcon(id, alt));
    }
    // Called because the pause button's tip depends on m_bPausedLook.
    ApplyLanguage();
}

void CPlayToolBar::OnCommand(int command) {
    switch (command) {
        case ID_PLAY_PAUSE:
            OnPausePlay();
            break;
        case ID_PLAY_SLOW:
            OnSlower();
            break;
        case ID_PLAY_QUICK:
            OnFaster();
            break;
        case ID_PLAY_PREVFILE:
            OnPreviousFile();
            break;
        case ID_PLAY_NEXTFILE:
            OnNextFile();
            break;
        case ID_PLAY_STOP:
            OnStop();
            break;
        case ID_PLAY_SNAPSHOT:
            OnSnapshot();
            break;
        case ID_PLAY_OPENFOLDER:
            OnOpenFileFolder();
            break;
        case ID_PLAY_SOUND:
            OnSound();
            break;
        case ID_PLAY_ZOOM:
            OnZoomMode();
            break;
        case ID_PLAY_STEPBACK:
            OnStepBackward();
            break;
        case ID_PLAY_STEPFORWARD:
            OnStepForward();
            break;
        default:
            break;
    }
}

void CPlayToolBar::OnPausePlay() {
    // Ignored unless the owner is active and its video is displaying; the look flag flips only
    // after the owner has been told.
    if (!Active() || !m_pOwner->Video()->IsDisplaying()) {
        return;
    }
    if (!m_bPausedLook) {
        m_pOwner->Pause();
        m_bPausedLook = true;
    } else {
        m_pOwner->Resume();
        m_bPausedLook = false;
    }
    LoadStrip();
}

void CPlayToolBar::OnSlower() {
    if (!Active()) {
        return;
    }
    // The code lives here, not in the owner, which only receives it.
    m_nSpeedCode = SlowerCode(m_nSpeedCode);
    m_pOwner->SetSpeed(m_nSpeedCode);
}

void CPlayToolBar::OnFaster() {
    if (!Active()) {
        return;
    }
    m_nSpeedCode = FasterCode(m_nSpeedCode);
    m_pOwner->SetSpeed(m_nSpeedCode);
}

void CPlayToolBar::OnPreviousFile() {
    if (Active()) {
        m_pOwner->PreviousFile();
    }
}

void CPlayToolBar::OnNextFile() {
    if (Active()) {
        m_pOwner->NextFile();
    }
}

void CPlayToolBar::OnStop() {
    if (!Active()) {
        return;
    }
    m_pOwner->StopPlay();
    // Sound and zoom return to their defaults and the pause button shows Play, since nothing is
    // playing after a stop; m_bSoundOn is set without calling SoundOn.
    m_bSoundOn = true;
    m_pOwner->SetZoomMode(false);
    m_bPausedLook = true;
    LoadStrip();
}

void CPlayToolBar::OnSnapshot() {
    if (Active()) {
        m_pOwner->Snapshot();
    }
}

void CPlayToolBar::OnOpenFileFolder() {
    if (Active()) {
        m_pOwner->OpenFileFolder();
    }
}

void CPlayToolBar::OnSound() {
    if (!Active()) {
        return;
    }
    if (m_bSoundOn) {
        m_pOwner->SoundOff();
        m_bSoundOn = false;
    } else {
        m_pOwner->SoundOn();
        m_bSoundOn = true;
    }
    LoadStrip();
}

// Same path as the sound button, with the same Active() check.
void CPlayToolBar::ToggleSoundFromMenu() {
    OnSound();
}

void CPlayToolBar::OnZoomMode() {
    if (!Active()) {
        return;
    }
    // Toggles the owner's flag; LoadStrip then reads it back for the icon.
    m_pOwner->SetZoomMode(!m_pOwner->ZoomMode());
    LoadStrip();
}

void CPlayToolBar::OnStepBackward() {
    if (!Active()) {
        return;
    }
    // Playback is paused first so the step starts from a still picture; if OnPausePlay returns
    // early because nothing is displaying, the step is still sent.
    if (!m_bPausedLook) {
        OnPausePlay();
    }
    m_pOwner->StepBackward();
}

void CPlayToolBar::OnStepForward() {
    if (!Active()) {
        return;
    }
    if (!m_bPausedLook) {
        OnPausePlay();
    }
    m_pOwner->StepForward();
}

void CPlayToolBar::ResetToPlaying() {
    // The flags are reset when either differs from playing with sound, or while a single file is
    // opening; zoom is turned off only in that last case, and the icons are always repainted.
    if (m_bPausedLook || !m_bSoundOn || g_bOpeningSingleFile) {
        m_bPausedLook = false;
        m_bSoundOn = true;
        if (g_bOpeningSingleFile && m_pOwner != nullptr) {
            m_pOwner->SetZoomMode(false);
        }
    }
    LoadStrip();
}

void CPlayToolBar::SetInitialState() {
    m_bPausedLook = false;
    m_bSoundOn = true;
    if (m_pOwner != nullptr) {
        m_pOwner->SetZoomMode(false);
    }
    LoadStrip();
}

void CPlayToolBar::SetEndedState() {
    m_bSoundOn = true;
    // Zoom is kept only while it is on and the timeline has not ended; in every other case it is
    // turned off. The paused look is left as it is.
    if (m_pOwner != nullptr && !(m_pOwner->ZoomMode() && !g_bTimelineEnded)) {
        m_pOwner->SetZoomMode(false);
    }
    LoadStrip();
}

void CPlayToolBar::ShowPaused() {
    if (m_pOwner != nullptr) {
        m_pOwner->Pause();
    }
    m_bPausedLook = true;
    LoadStrip();
}

// Changes only the look; the owner is not called.
void CPlayToolBar::ShowPlayingWithSound() {
    m_bPausedLook = false;
    m_bSoundOn = true;
    LoadStrip();
}
