#include "shell/SubToolBarDlg.h"

#include <QPainter>
#include <QTimerEvent>

#include "core/controls/ColorRef.h"
#include "core/controls/IconButton.h"
#include "core/controls/Sliders.h"
#include "core/services/Globals.h"
#include "core/services/ShellServices.h"

namespace {
const QColor kBand = ColorRef(0x00E0D4C8);
struct ButtonDef {
    int id;
    int x;  // -1: hidden
    unsigned icon;
    int tipId;
    const char* tip;
};
const ButtonDef kButtons[] = {
    {1003, 2, 319, 900060, "Device Settings"},
    {1002, 49, 317, 900061, "Display play toolbar"},
    {1125, 96, 200, 900135, "Hide PTZ"},
    {1000, 143, 271, 900062, "FullScreen"},
    {1034, 190, 263, 0, "1"},
    {1035, -1, 0, 0, nullptr},
    {1036, 237, 265, 0, "4"},
    {1037, 284, 266, 0, "6"},
    {1038, 331, 267, 0, "9"},
    {1039, 378, 268, 0, "13"},
    {1040, 425, 269, 0, "16"},
    {1041, -1, 0, 0, nullptr},
    {1124, 472, 447, 0, nullptr},
    {1001, 519, 272, 900063, "Lock"},
};
}  // namespace

CSubToolBarDlg::CSubToolBarDlg(QWidget* parent) : QWidget(parent) {
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(560);
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (const ButtonDef& d : kButtons) {
        auto* b = new CIconButton(this);
        b->setProperty("ctrlId", d.id);
        b->setGeometry(d.x < 0 ? 0 : d.x, 1, 42, 36);
        b->SetFlat(true);
        if (d.icon != 0) {
            b->SetIcons(32, 32, d.icon);
        }
        b->SetColors(kBand, kBand, ColorRef(0x00FFB896), kBand);
        b->setVisible(d.x >= 0);
        const int id = d.id;
        connect(b, &QAbstractButton::clicked, this, [this, id]() { emit command(id); });
        connect(b, &CIconButton::widthChanged, this, [this](int o, int n) {
            if (o != n) {
                update();
            }
        });
        m_buttons[d.id] = b;
    }
    auto label = [this](int id, const char* text) {
        auto* l = new CImageStatic(this);
        l->setProperty("ctrlId", id);
        l->SetText(QString::fromUtf8(text));
        l->SetBackColors(kBand, kBand);
        l->resize(60, 15);
        return l;
    };
    m_pCpuLabel = label(1134, "CPU:");
    m_pMemoryLabel = label(1135, "Memory:");
    // Two more statics of the bar: they keep their (empty) dialog texts and are never updated, but
    // exist so that a language file may give them a text.
    for (int id : {1136, 1137}) {
        CImageStatic* extra = label(id, "");
        extra->resize(0, 15);
    }
    m_pCpu = new CTextProgressCtrl(this);
    m_pCpu->setProperty("ctrlId", 1132);
    m_pCpu->resize(70, 16);
    m_pMemory = new CTextProgressCtrl(this);
    m_pMemory->setProperty("ctrlId", 1133);
    m_pMemory->resize(70, 16);
    m_pWarning = new CImageStatic(this);
    m_pWarning->setProperty("ctrlId", 1138);
    m_pWarning->SetLinkColors(ColorRef(0x000000DC), ColorRef(0x000000DC), ColorRef(0x000000FF));
    m_pWarning->SetBackColors(kBand, kBand);
    m_pWarning->SetTextAlign(2);
    m_pWarning->hide();
    ApplyLanguage();
    m_nTimer = startTimer(1000);
    Relayout();
}

CIconButton* CSubToolBarDlg::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CSubToolBarDlg::ApplyLanguage() {
    CShellServices& s = Services();
    s.TranslateWindow(this, "SUBTOOLBARDLG");
    for (const ButtonDef& d : kButtons) {
        if (d.tip != nullptr) {
            Button(d.id)->SetTooltipText(d.tipId != 0 ? s.Text(d.tipId, d.tip) : QString::fromUtf8(d.tip));
        }
    }
}

void CSubToolBarDlg::SetWarningText(const QString& text) {
    m_pWarning->SetText(text);
}

void CSubToolBarDlg::ShowSpaceWarning(int state) {
    m_nWarningState = state;
    CIconButton* lock = Button(1001);
    if (state == 0x800) {
        m_pWarning->setGeometry(width() - 325, 0, 190, height() - 4);
        m_pWarning->show();
        lock->setVisible(m_pWarning->x() >= lock->geometry().right() + 1);
    } else {
        lock->show();
        m_pWarning->hide();
    }
}

int CSubToolBarDlg::ClampCpu(int value) {
    if (value <= 0) {
        return 1;
    }
    return value > 100 ? 100 : value;
}

int CSubToolBarDlg::ClampMemory(int value) {
    return value <= 0 || value > 100 ? 100 : value;
}

void CSubToolBarDlg::UpdateGauges() {
    CShellServices& s = Services();
    m_pCpu->SetPos(ClampCpu(s.CpuUsage()));
    m_pMemory->SetPos(ClampMemory(s.MemoryLoad()));
}

void CSubToolBarDlg::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_nTimer) {
        // Full screen hides the bar: the gauges keep their last values.
        if (g_bFullScreen.load() == 0) {
            UpdateGauges();
        }
        return;
    }
    QWidget::timerEvent(e);
}

void CSubToolBarDlg::Relayout() {
    const int right = width();
    m_pMemory->move(right - 80, 21);
    m_pMemoryLabel->move(right - 140, 21);
    m_pCpuLabel->move(right - 140, 3);
    m_pCpu->move(right - 80, 3);
    if (m_nWarningState == 0x800) {
        ShowSpaceWarning(0x800);
    }
}

void CSubToolBarDlg::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Relayout();
}

void CSubToolBarDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 40), kBand);
}

void CSubToolBarDlg::SetLiveButtonsEnabled(bool enabled) {
    for (int id : {1034, 1035, 1036, 1037, 1038, 1039, 1040, 1124, 1125, 1002, 1000}) {
        if (CIconButton* b = Button(id)) {
            b->setEnabled(enabled);
        }
    }
}
