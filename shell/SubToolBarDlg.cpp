/*
 * Builds the 40-pixel dialog bar from a fixed button table, plus CPU and memory gauges, their
 * labels and a hidden warning label, each tagged with a ctrlId property. A button click emits
 * command with the button's id. A one-second timer refreshes the gauges. Each resize pins the
 * gauges to the right edge. In warning state 0x800, the warning text is refitted into the room
 * between the Lock button and the gauge labels.
 */
#include "shell/SubToolBarDlg.h"

#include <QPainter>
#include <QStringList>
#include <QTimerEvent>
#include <algorithm>
#include <vector>

#include "core/controls/ColorRef.h"
#include "core/controls/IconButton.h"
#include "core/controls/Sliders.h"
#include "core/services/Globals.h"
#include "core/services/ShellServices.h"

namespace {
const QColor kBand = ColorRef(0x00E0D4C8);
// One row per button: command id, left edge, icon passed to SetIcons, tooltip text id and fallback
// text. A null tip leaves the tooltip unset.
struct ButtonDef {
    int id;
    int x;  // -1: hidden
    unsigned icon;
    int tipId;
    const char* tip;
};
// Visible buttons sit 47 pixels apart (2, 49, 96 …). Rows 1035 and 1041 are still created, hidden
// at x 0, so Button() finds them and SetLiveButtonsEnabled reaches them.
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
    // Makes a 60 by 15 label on the band colour. The CPU and memory labels are placed later by
    // Relayout.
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
    m_pWarning->SetTextAlign(2 | 4);
    m_pWarning->hide();
    ApplyLanguage();
    // The id is kept so timerEvent can tell this timer's ticks from other timer events.
    m_nTimer = startTimer(1000);
    Relayout();
}

// Returns null for an id not in kButtons. ApplyLanguage only passes ids from the table.
CIconButton* CSubToolBarDlg::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CSubToolBarDlg::ApplyLanguage() {
    CShellServices& s = Services();
    s.TranslateWindow(this, "SUBTOOLBARDLG");
    for (const ButtonDef& d : kButtons) {
        if (d.tip != nullptr) {
            // A tip id of 0 uses the table text unchanged, such as the layout counts "1" or "16".
            // Any other id is looked up, with the table text as the default.
            Button(d.id)->SetTooltipText(d.tipId != 0 ? s.Text(d.tipId, d.tip) : QString::fromUtf8(d.tip));
        }
    }
}

void CSubToolBarDlg::SetWarningText(const QString& text) {
    m_strWarning = text;
    m_pWarning->setToolTip(text);
    // The text is always kept, so a later ShowSpaceWarning(0x800) can fit it. In that state it is
    // refitted now instead of being set as is.
    if (m_nWarningState == 0x800) {
        ShowSpaceWarning(0x800);
    } else {
        m_pWarning->SetText(text);
    }
}

QString CSubToolBarDlg::FitText(const QFontMetrics& metrics, const QString& text, int width, int maxLines) {
    // Pieces to lay out: the words, and a word wider than a line (a folder) cut after its '/'.
    struct Piece {
        QString text;
        bool spaceBefore;
    };
    std::vector<Piece> pieces;
    // Empty words are skipped, so runs of spaces count as one.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (metrics.horizontalAdvance(word) <= width) {
            pieces.push_back({word, !pieces.empty()});
            continue;
        }
        // A word wider than the line is cut after each '/'. "/home/user/videos" becomes "/",
        // "home/", "user/" and "videos". Only the first piece may carry a space, so a break can
        // fall after any '/' without adding spaces.
        QString part;
        bool first = true;
        for (const QChar c : word) {
            part += c;
            if (c == QLatin1Char('/')) {
                pieces.push_back({part, first && !pieces.empty()});
                part.clear();
                first = false;
            }
        }
        if (!part.isEmpty()) {
            pieces.push_back({part, first && !pieces.empty()});
        }
    }
    QStringList lines;
    QString line;
    for (const Piece& p : pieces) {
        const QString longer =
            line + (p.spaceBefore && !line.isEmpty() ? QStringLiteral(" ") : QString()) + p.text;
        // An empty line always takes the piece, so a piece wider than width still gets a line of
        // its own, to be elided below.
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
            line = longer;
        } else {
            lines << line;
            line = p.text;
        }
    }
    lines << line;
    maxLines = std::max(1, maxLines);
    // Lines beyond maxLines are joined back onto the last allowed one. Three lines with maxLines 2
    // become the first line and "second third", which the next loop then elides.
    while (lines.size() > maxLines) {
        const QString last = lines.takeLast();
        lines.back() += QLatin1Char(' ') + last;
    }
    for (QString& l : lines) {
        // Eliding in the middle keeps both the start and the end of each line, for example a
        // path's root and its last folder.
        l = metrics.elidedText(l, Qt::ElideMiddle, width);
    }
    return lines.join(QLatin1Char('\n'));
}

void CSubToolBarDlg::ShowSpaceWarning(int state) {
    m_nWarningState = state;
    CIconButton* lock = Button(1001);
    if (state == 0x800) {
        // From the last button to the gauges' labels; Lock gives way when that is too narrow.
        constexpr int kMinWidth = 190;
        // The Lock button ends at x 560 (519 plus 42 minus 1), so left is 566. With width 1000 the
        // CPU label sits at 860, so right is 854, the room is 288 and Lock stays. With width 800,
        // right is 654, the room of 88 is under 190, and left becomes 464, which hides Lock.
        const int right = m_pCpuLabel->x() - 6;
        int left = lock->geometry().right() + 6;
        if (right - left < kMinWidth) {
            left = std::max(0, right - kMinWidth);
        }
        m_pWarning->setGeometry(left, 2, right - left, height() - 4);
        const QFontMetrics metrics(m_pWarning->font());
        // The bar's fixed height of 40 leaves the label 36 pixels, so a line spacing of 16 gives
        // two lines.
        const int lines = std::max(1, m_pWarning->height() / metrics.lineSpacing());
        m_pWarning->SetText(FitText(metrics, m_strWarning, m_pWarning->width() - 2, lines));
        m_pWarning->show();
        lock->setVisible(left > lock->geometry().right());
    } else {
        lock->show();
        m_pWarning->hide();
    }
}

// CPU readings of 0 or below show as 1 and readings above 100 as 100. For memory, any reading out
// of range shows as 100. A reading of -1 gives CPU 1 and memory 100.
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
    // Gauges sit at right minus 80 and labels at right minus 140, on rows 3 and 21. The warning is
    // refitted afterwards because its right edge comes from the CPU label's new x.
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
    // The whole band is filled because WA_OpaquePaintEvent tells Qt that nothing is drawn beneath
    // this widget.
    p.fillRect(QRect(0, 0, width(), 40), kBand);
}

void CSubToolBarDlg::SetLiveButtonsEnabled(bool enabled) {
    // Covers only the layout, chooser, PTZ, play-toolbar and full-screen buttons. Device Settings
    // (1003) and Lock (1001) keep their state, and an id without a button is skipped.
    for (int id : {1034, 1035, 1036, 1037, 1038, 1039, 1040, 1124, 1125, 1002, 1000}) {
        if (CIconButton* b = Button(id)) {
            b->setEnabled(enabled);
        }
    }
}
