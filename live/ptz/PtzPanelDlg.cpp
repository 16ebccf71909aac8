/*
 * A scrollable panel of PTZ buttons, speed and preset choosers and four picture sliders that drive
 * a camera through a CPtzWorker. Direction, zoom, focus and iris buttons act on press and release
 * through an event filter, repeating on a timer while held, and every end of a hold sends a stop;
 * the other buttons act on click. Picture settings load asynchronously: LoadCamera asks the
 * worker, and customEvent takes the result for the current camera. Until then UpdateRightsState
 * keeps the sliders and Default disabled. Speed, preset, light and wiper states are read from the
 * store at construction and written back in the destructor.
 */
#include "live/ptz/PtzPanelDlg.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include "core/controls/ColorRef.h"
#include "core/controls/ImageButton.h"
#include "core/controls/Sliders.h"
#include "core/db/Records.h"
#include "core/lang/Language.h"
#include "core/messages/Messages.h"
#include "core/services/Globals.h"
#include "live/LiveGlobals.h"
#include "live/ptz/PtzMath.h"
#include "live/worker/LiveStore.h"
#include "users/rights/UserRights.h"

using namespace ptz;

namespace {

const QColor kBack = ColorRef(0xF0EDE5);

struct ButtonDescriptor {
    int id;
    int x;
    int y;
    const char* glyph;
    int tipId;
    const char* tip;
};

// Coordinates are in the fixed 240 x 316 content widget; Reset Focus sits at 0,0 because it is
// hidden once built.
const ButtonDescriptor kButtons[] = {
    {kTopLeft, 10, 8, "\u2196", 900073, "PTZ Top Left"},
    {kTop, 50, 8, "\u2191", 900068, "PTZ Top"},
    {kTopRight, 90, 8, "\u2197", 900074, "PTZ Top Right"},
    {kZoomOut, 139, 8, "Z\u2212", 900077, "Zoom-"},
    {kZoomIn, 178, 8, "Z+", 900078, "Zoom+"},
    {kLeft, 10, 43, "\u2190", 900070, "PTZ Left"},
    {kAutoScan, 50, 43, "\u27f3", 900072, "PTZ Auto Scan"},
    {kRight, 90, 43, "\u2192", 900071, "PTZ Right"},
    {kFocusMinus, 138, 43, "F\u2212", 900079, "Focus-"},
    {kFocusPlus, 177, 43, "F+", 900080, "Focus+"},
    {kBottomLeft, 10, 78, "\u2199", 900075, "PTZ Bottom Left"},
    {kBottom, 50, 78, "\u2193", 900069, "PTZ Bottom"},
    {kBottomRight, 90, 78, "\u2198", 900076, "PTZ Bottom Right"},
    {kIrisMinus, 138, 78, "I\u2212", 900081, "Iris-"},
    {kIrisPlus, 177, 78, "I+", 900082, "Iris+"},
    {kAutoFocus, 101, 113, "AF", 900101, "Auto Focus"},
    {kResetFocus, 0, 0, "RF", 900102, "Reset Focus"},
    {kWiper, 140, 113, "W", 900083, "RainBrush"},
    {kLight, 179, 113, "L", 900084, "Light"},
    {kGotoPreset, 101, 150, "Go", 900090, "Goto"},
    {kSetPreset, 140, 150, "Set", 900091, "Set"},
    {kClearPreset, 179, 150, "Clr", 900092, "Clear"},
    {kDefault, 60, 280, "Default", 900093, "Default"},
};

// The buttons' pictures: a rounded plate with a white glyph, lighter while hovered or pressed.
QPixmap Plate(const QSize& size, const QString& glyph, bool in) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The lighter fill is the hovered or pressed picture, chosen by in.
    p.setBrush(in ? QColor(0x5B, 0x8F, 0xD6) : QColor(0x3C, 0x6E, 0xB4));
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0), 4, 4);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    // Glyphs of one or two characters start at 15 px and words at 12 px, before the fitting loop
    // below.
    f.setPixelSize(glyph.size() > 2 ? 12 : 15);
    // A longer word is drawn smaller rather than cut.
    while (f.pixelSize() > 8 && QFontMetrics(f).horizontalAdvance(glyph) > size.width() - 4)
        f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, glyph);
    return pm;
}

// Iris buttons repeat nothing, since HoldIntervalMs gives 0. They still count as held, so their
// release sends the stop that ends the iris command started on press.
bool IsHoldButton(int id) {
    return HoldIntervalMs(id) > 0 || id == kIrisMinus || id == kIrisPlus;
}

struct SliderRow {
    int labelId;
    int sliderId;
    int y;
    int textId;
    const char* text;
};
// Each row pairs a label and a slider by ctrlId. The row's index k is also the index into
// m_pSliders, m_shownSliders, the positions sent to the worker and r.sliders in customEvent.
const SliderRow kSliders[4] = {{1188, 1192, 195, 900087, "Brightness:"},
                               {1191, 1193, 215, 900088, "Contrast:"},
                               {1195, 1194, 235, 900089, "Saturation:"},
                               {1197, 1196, 255, 900103, "Sharpness:"}};

int ParamOr(const char* key, int def) {
    // v starts at def, so a lookup that writes nothing still returns the default.
    int v = def;
    live::LiveStore().DbGetParamInt(key, &v, def);
    return v;
}

}  // namespace

CPtzPanelDlg::CPtzPanelDlg(QWidget* parent) : QScrollArea(parent) {
    setProperty("ctrlId", 211u);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pWorker = std::make_unique<CPtzWorker>(this);
    m_pHoldTimer = new QTimer(this);
    connect(m_pHoldTimer, &QTimer::timeout, this, &CPtzPanelDlg::RepeatHold);
    // BuildControls must run before the settings are read, because it creates m_pSpeed and
    // m_pPreset.
    BuildControls();
    LoadTexts();
    // Ten items give indexes 0-9; a stored value out of range is clamped, and the default of 4
    // shows speed 5.
    m_pSpeed->setCurrentIndex(std::clamp(ParamOr("ptzspeed", 4), 0, 9));
    m_pPreset->setCurrentIndex(std::clamp(ParamOr("ptzpreset", 0), 0, 9));
    m_bLightOn = ParamOr("lightstatus", 0) != 0;
    m_bWiperOn = ParamOr("brushstatus", 0) != 0;
    // Another window taking the focus ends a press as surely as a release.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow*) { EndHold(); });
    UpdateRightsState();
}

CPtzPanelDlg::~CPtzPanelDlg() {
    // The stop of a running hold goes to the worker before the worker is destroyed below.
    EndHold();
    live::LiveStore().DbSetParamInt("ptzspeed", m_pSpeed->currentIndex());
    live::LiveStore().DbSetParamInt("ptzpreset", m_pPreset->currentIndex());
    live::LiveStore().DbSetParamInt("lightstatus", m_bLightOn ? 1 : 0);
    live::LiveStore().DbSetParamInt("brushstatus", m_bWiperOn ? 1 : 0);
    m_pWorker.reset();  // sends a stop still waiting, then ends
}

void CPtzPanelDlg::BuildControls() {
    m_pContent = new QWidget;
    m_pContent->setFixedSize(240, 316);
    m_pContent->setAutoFillBackground(true);
    QPalette pal = m_pContent->palette();
    pal.setColor(QPalette::Window, kBack);
    m_pContent->setPalette(pal);
    setWidget(m_pContent);
    setPalette(pal);
    setAutoFillBackground(true);

    for (const ButtonDescriptor& b : kButtons) {
        auto* button = new CImageButton(m_pContent);
        button->setProperty("ctrlId", b.id);
        // Default is the wide button; every other one is 38 x 30.
        const QSize size = b.id == kDefault ? QSize(120, 32) : QSize(38, 30);
        button->SetPixmaps(Plate(size, QString::fromUtf8(b.glyph), true), QColor(),
                           Plate(size, QString::fromUtf8(b.glyph), false), QColor());
        button->setGeometry(QRect(QPoint(b.x, b.y), size));
        button->SetDrawBorder(false, false);
        if (b.id == kResetFocus) {
            button->hide();
        }
        // Hold buttons take their press and release from eventFilter instead of clicked, so they
        // act while the mouse is down.
        if (IsHoldButton(b.id)) {
            button->installEventFilter(this);
        } else {
            connect(button, &QAbstractButton::clicked, this, [this, id = b.id] { OnClicked(id); });
        }
    }
    auto label = [this](int id, const QRect& r) {
        auto* l = new QLabel(m_pContent);
        l->setProperty("ctrlId", id);
        l->setGeometry(r);
        return l;
    };
    label(1186, QRect(10, 120, 48, 20));
    label(1187, QRect(10, 157, 48, 20));
    m_pSpeed = new QComboBox(m_pContent);
    m_pSpeed->setProperty("ctrlId", 1190u);
    m_pSpeed->setGeometry(58, 117, 40, 22);
    m_pPreset = new QComboBox(m_pContent);
    m_pPreset->setProperty("ctrlId", 1189u);
    m_pPreset->setGeometry(58, 155, 40, 22);
    // Items show 1-10 while indexes run 0-9; Speed and PresetNumber add 1 back.
    for (int i = 1; i <= 10; ++i) {
        m_pSpeed->addItem(QString::number(i));
        m_pPreset->addItem(QString::number(i));
    }
    for (int k = 0; k < 4; ++k) {
        label(kSliders[k].labelId, QRect(10, kSliders[k].y, 90, 15));
        auto* s = new CColorSliderCtrl(Qt::Horizontal, m_pContent);
        s->setProperty("ctrlId", kSliders[k].sliderId);
        s->setRange(0, 100);
        s->setValue(50);
        s->setGeometry(106, kSliders[k].y, 114, 15);
        s->setToolTip(QStringLiteral("50"));
        // While dragging, valueChanged is skipped and sliderMoved sends each position. Keyboard
        // and page steps arrive only through valueChanged, so every change reaches OnSlider once.
        connect(s, &QSlider::valueChanged, this, [this, s](int v) {
            s->setToolTip(QString::number(v));
            if (!s->isSliderDown()) {
                OnSlider();
            }
        });
        connect(s, &QSlider::sliderMoved, this, [this](int) { OnSlider(); });
        m_pSliders[k] = s;
    }
}

void CPtzPanelDlg::LoadTexts() {
    for (const ButtonDescriptor& b : kButtons) {
        if (CImageButton* button = Button(b.id)) {
            button->SetTooltipText(GetPromptText(b.tipId, QString::fromUtf8(b.tip)));
        }
    }
    // The words on the preset and Default buttons.
    const std::pair<int, std::pair<int, const char*>> words[] = {
        {kGotoPreset, {900250, "Go"}},
        {kSetPreset, {900251, "Set"}},
        {kClearPreset, {900252, "Clr"}},
        {kDefault, {900093, "Default"}},
    };
    for (const auto& [id, word] : words) {
        if (CImageButton* button = Button(id)) {
            const QString text = GetPromptText(word.first, QString::fromUtf8(word.second));
            // The translated words replace the glyphs drawn in BuildControls, at the size each
            // button already has.
            button->SetPixmaps(Plate(button->size(), text, true), QColor(),
                               Plate(button->size(), text, false), QColor());
            button->setAccessibleName(text);
        }
    }
    const std::pair<int, std::pair<int, const char*>> labels[] = {
        {1186, {900085, "Speed"}},     {1187, {900086, "Preset"}},      {1188, {900087, "Brightness:"}},
        {1191, {900088, "Contrast:"}}, {1195, {900089, "Saturation:"}}, {1197, {900103, "Sharpness:"}},
    };
    for (const auto& [id, text] : labels) {
        for (QLabel* l : m_pContent->findChildren<QLabel*>()) {
            if (l->property("ctrlId").toInt() == id) {
                l->setText(GetPromptText(text.first, QString::fromUtf8(text.second)));
            }
        }
    }
}

CImageButton* CPtzPanelDlg::Button(int id) const {
    // The first child with a matching ctrlId wins; null when none matches.
    for (CImageButton* b : m_pContent->findChildren<CImageButton*>()) {
        if (b->property("ctrlId").toInt() == id) {
            return b;
        }
    }
    return nullptr;
}

int CPtzPanelDlg::HoldTimerInterval() const {
    // 0 while no hold repeats, including while an iris button is held.
    return m_pHoldTimer->isActive() ? m_pHoldTimer->interval() : 0;
}

bool CPtzPanelDlg::Usable() const {
    // A camera id of 0 or less (also set when the camera type has no ONVIF) or an offline selected
    // camera turns every command into a no-op.
    return m_nCameraId > 0 && !live::g_bSelectedCameraOffline.load();
}

int CPtzPanelDlg::Speed() const {
    return m_pSpeed->currentIndex() + 1;
}

int CPtzPanelDlg::PresetNumber() const {
    return m_pPreset->currentIndex() + 1;
}

void CPtzPanelDlg::UpdateRightsState() {
    // Presets and picture settings change the camera for everyone who watches it: like the
    // other device settings they are the administrator's. The picture settings need a camera
    // that has them: a slider that moved and sent nothing would look as if it had worked.
    const bool admin = g_bAdministrator.load() != 0;
    for (int id : {static_cast<int>(kSetPreset), static_cast<int>(kClearPreset)}) {
        if (CImageButton* b = Button(id)) {
            b->setEnabled(admin);
        }
    }
    // Until the camera's own settings are shown, a slider would write the others back as guesses.
    const bool imaging = admin && m_bImaging && !m_bAwaitingLoad;
    if (CImageButton* b = Button(kDefault)) {
        b->setEnabled(imaging);
    }
    for (CColorSliderCtrl* s : m_pSliders) {
        s->setEnabled(imaging);
    }
}

void CPtzPanelDlg::SetCameraId(int cameraId) {
    // Choosing the same id again keeps a running hold and the loaded settings.
    if (cameraId == m_nCameraId) {
        return;
    }
    EndHold();
    m_nCameraId = cameraId;
    // Clearing m_bImaging before UpdateRightsState disables the sliders and Default until the new
    // camera reports its settings.
    m_nLoadedCamera = -1;
    m_bImaging = false;
    m_bAutoScan = false;
    UpdateRightsState();
    // A hidden panel only marks the load, and showEvent runs it when the panel appears.
    if (isVisible()) {
        LoadCamera();
    } else {
        m_bLoadPending = true;
    }
}

void CPtzPanelDlg::LoadCamera() {
    m_bLoadPending = false;
    // m_bAwaitingLoad is cleared first, so an unusable camera or a failed lookup does not leave
    // the controls waiting for a result that never comes.
    m_bAwaitingLoad = false;
    UpdateRightsState();
    if (!Usable()) {
        return;
    }
    CameraRecord row{};
    // A nonzero result from the store means no row; the panel stays with imaging off.
    if (live::LiveStore().DbGetCameraById(m_nCameraId, &row) != 0) {
        return;
    }
    if (std::strcmp(row.type, "1") == 0 || std::strcmp(row.type, "3") == 0) {
        m_nCameraId = -1;  // RTSP and P2P cameras have no ONVIF services
        return;
    }
    ptz::CameraTarget target;
    target.cameraId = m_nCameraId;
    target.ip = row.ip;
    target.onvifPort = row.onvifport;
    target.user = row.username;
    target.password = row.password;
    m_pWorker->Load(target);
    // Set after Load, so UpdateRightsState keeps the sliders disabled until customEvent.
    m_bAwaitingLoad = true;
    UpdateRightsState();
}

void CPtzPanelDlg::customEvent(QEvent* e) {
    if (UwmMessageOf(e) != UWM_PTZ_RESULT) {
        QScrollArea::customEvent(e);
        return;
    }
    ptz::LoadResult r;
    // A result for another camera, left over from before a switch, is dropped while the panel
    // keeps waiting for its own.
    if (!m_pWorker->TakeLoaded(r) || r.cameraId != m_nCameraId) {
        return;
    }
    m_nLoadedCamera = r.cameraId;
    m_bImaging = r.imaging;
    for (int k = 0; k < 4; ++k) {
        // Blocking signals keeps these loaded values from being sent back to the camera as a
        // change.
        const QSignalBlocker block(m_pSliders[k]);
        m_pSliders[k]->setValue(r.sliders[k]);
        m_pSliders[k]->setToolTip(QString::number(r.sliders[k]));
        // m_shownSliders holds what the camera last got or reported; these are the values OnSlider
        // restores for a user who may not change them.
        m_shownSliders[k] = r.sliders[k];
    }
    m_bAwaitingLoad = false;
    UpdateRightsState();
}

bool CPtzPanelDlg::eventFilter(QObject* watched, QEvent* e) {
    auto* button = qobject_cast<CImageButton*>(watched);
    if (button == nullptr) {
        return QScrollArea::eventFilter(watched, e);
    }
    const int id = button->property("ctrlId").toInt();
    switch (e->type()) {
        case QEvent::MouseButtonPress:
            // Only the left button starts or ends a hold; other buttons pass through.
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                BeginHold(id);
            }
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                EndHold();
            }
            break;
        case QEvent::MouseMove:
            // Moving the pointer off the pressed button ends the hold while the mouse button is
            // still down.
            if (m_nHeldButton == id &&
                !button->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) {
                EndHold();
            }
            break;
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::EnabledChange:
            // Leaving, hiding or disabling the held button stops the camera, so no move outlives
            // the press.
            if (m_nHeldButton == id) {
                EndHold();
            }
            break;
        default:
            break;
    }
    // Events pass on unchanged, so the buttons still draw their pressed and hovered state.
    return QScrollArea::eventFilter(watched, e);
}

void CPtzPanelDlg::BeginHold(int id) {
    // A hold still running, such as one from another button, is stopped before the new one starts.
    EndHold();
    if (!Usable()) {
        return;
    }
    m_nHeldButton = id;
    // The first command goes out at once and the timer only repeats it. Example: a direction sends
    // Move now and again every 20 ms, while a zoom or focus button repeats every 200 ms.
    RepeatHold();
    const int interval = HoldIntervalMs(id);
    if (interval > 0) {
        m_pHoldTimer->start(interval);
    }
}

void CPtzPanelDlg::RepeatHold() {
    const int id = m_nHeldButton;
    const int direction = MoveDirection(id);
    if (direction >= 0) {
        m_pWorker->Move(direction, Speed());
    } else if (id == kFocusMinus || id == kFocusPlus) {
        m_pWorker->FocusMove(id == kFocusMinus, Speed());
    } else if ((id == kIrisMinus || id == kIrisPlus) && !m_pHoldTimer->isActive()) {
        m_pWorker->Command(id == kIrisMinus ? 2 : 3, Speed());
    }
}

void CPtzPanelDlg::EndHold() {
    const int id = m_nHeldButton;
    if (id == 0) {
        return;
    }
    // Zeroed before the stop is sent, so a second call, for example from hideEvent after a
    // release, sends nothing.
    m_nHeldButton = 0;
    m_pHoldTimer->stop();
    // Focus has its own stop; every other held button (direction, zoom or iris) ends with Stop.
    if (id == kFocusMinus || id == kFocusPlus) {
        m_pWorker->FocusStop();
    } else {
        m_pWorker->Stop();
    }
}

void CPtzPanelDlg::OnClicked(int id) {
    if (id == kDefault) {
        // Default is refused when CheckUserRights returns 0. Otherwise all sliders go to 50
        // without signals, and one SendImaging sends the four values.
        if (CheckUserRights(this) == 0) {
            return;
        }
        for (CColorSliderCtrl* s : m_pSliders) {
            const QSignalBlocker block(s);
            s->setValue(50);
            s->setToolTip(QStringLiteral("50"));
        }
        SendImaging();
        return;
    }
    if (!Usable()) {
        return;
    }
    const int s = Speed();
    switch (id) {
        case kAutoScan:
            if (m_bAutoScan) {
                m_pWorker->Stop();
            } else {
                m_pWorker->Command(4, s);
            }
            m_bAutoScan = !m_bAutoScan;
            break;
        case kLight:
            // Command 5 is sent while the light is on and 6 while it is off. The flag flips
            // locally after the call, and is saved in the destructor and read back at
            // construction; the wiper works the same way with 7 and 8.
            m_pWorker->Command(m_bLightOn ? 5 : 6, s);
            m_bLightOn = !m_bLightOn;
            break;
        case kWiper:
            m_pWorker->Command(m_bWiperOn ? 7 : 8, s);
            m_bWiperOn = !m_bWiperOn;
            break;
        case kAutoFocus:
            m_pWorker->Command(12, s);
            break;
        case kResetFocus:
            m_pWorker->Command(13, s);
            break;
        case kGotoPreset:
            // Go needs no rights; Set and Clear go out only when CheckUserRights returns nonzero.
            m_pWorker->Preset(PresetOp::Go, PresetNumber());
            break;
        case kSetPreset:
        case kClearPreset:
            if (CheckUserRights(this) != 0) {
                m_pWorker->Preset(id == kSetPreset ? PresetOp::Set : PresetOp::Remove, PresetNumber());
            }
            break;
        default:
            break;
    }
}

void CPtzPanelDlg::OnSlider() {
    if (g_bAdministrator.load() == 0) {
        // A non-administrator's move is undone without signals, so the slider jumps back and
        // nothing is sent.
        for (int k = 0; k < 4; ++k) {
            const QSignalBlocker block(m_pSliders[k]);
            m_pSliders[k]->setValue(m_shownSliders[k]);
        }
        return;
    }
    SendImaging();
}

void CPtzPanelDlg::SendImaging() {
    int positions[4];
    for (int k = 0; k < 4; ++k) {
        positions[k] = m_pSliders[k]->value();
        // The positions count as shown even when nothing is sent, so a later refusal restores
        // them.
        m_shownSliders[k] = positions[k];
    }
    if (!Usable()) {
        return;
    }
    CameraRecord row{};
    // The row is read again here. A camera whose type is "1" or "3" clears the id, which makes the
    // panel unusable instead of sending imaging values to it.
    if (live::LiveStore().DbGetCameraById(m_nCameraId, &row) == 0 &&
        (std::strcmp(row.type, "1") == 0 || std::strcmp(row.type, "3") == 0)) {
        m_nCameraId = -1;
        return;
    }
    m_pWorker->SetImaging(positions);
}

void CPtzPanelDlg::hideEvent(QHideEvent* e) {
    // Hiding ends a hold, because a hidden button gets no release.
    EndHold();
    QScrollArea::hideEvent(e);
}

void CPtzPanelDlg::showEvent(QShowEvent* e) {
    QScrollArea::showEvent(e);
    // A camera chosen while the panel was hidden is loaded now; otherwise only the rights are
    // refreshed, picking up the administrator flag as it is at this moment.
    if (m_bLoadPending) {
        LoadCamera();
    } else {
        UpdateRightsState();
    }
}
