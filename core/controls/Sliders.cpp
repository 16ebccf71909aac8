/*
 * Implements a slider that jumps to the clicked spot in its groove, a flat slider drawn with its
 * own groove and coloured thumb, and a progress bar with centred text. The sliders find groove and
 * handle by asking the current style for sub-control rectangles built from their own state. The
 * progress bar keeps its last bar width so SetPos repaints only when that width moves, and paints
 * through CMemDC so bar, remainder and two-coloured text reach the screen in one copy.
 */
#include "core/controls/Sliders.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include "core/controls/MemDC.h"

namespace {
// Fills a slider style option from the slider's range and position so the style returns the
// rectangle it would use when painting.
QRect SubRect(const QSlider* s, QStyle::SubControl sc) {
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.subControls = QStyle::SC_All;
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, sc, s);
}
}  // namespace

QRect CJumpSliderCtrl::ChannelRect() const {
    return SubRect(this, QStyle::SC_SliderGroove);
}
QRect CJumpSliderCtrl::ThumbRect() const {
    return SubRect(this, QStyle::SC_SliderHandle);
}

// Maps an x inside the groove to a value using maximum() alone; outside the groove, or with
// maximum() 0 or less, the current value stays. With a 100-pixel groove and maximum 10 the step is
// 10, so an offset of 20 gives 2.9, read as 2, and 21 gives 3.
int CJumpSliderCtrl::PosFromPoint(const QPoint& p) const {
    const QRect ch = ChannelRect();
    if (!ch.contains(p) || maximum() <= 0) {
        return value();
    }
    const double step = double(ch.width()) / maximum();
    return int((step + (p.x() - ch.left()) - 1) / step);
}

// A left click off the thumb sets the value at once and is consumed; a click on the thumb or with
// another button goes to the base slider.
void CJumpSliderCtrl::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && !ThumbRect().contains(e->pos())) {
        setValue(PosFromPoint(e->pos()));
        e->accept();
        return;
    }
    QSlider::mousePressEvent(e);
}

CColorSliderCtrl::CColorSliderCtrl(Qt::Orientation o, QWidget* parent) : QSlider(o, parent) {}

void CColorSliderCtrl::SetThumbColors(const QColor& normal, const QColor& selected) {
    m_clrThumb = normal;
    m_clrThumbSelected = selected;
    update();
}

// Drops the cached background so the next paint rebuilds it; it repaints now only when redraw is
// exactly 1.
void CColorSliderCtrl::ResetBackground(int redraw) {
    m_background = QPixmap();
    if (redraw == 1) {
        update();
    }
}

// The value follows x across the groove by integer arithmetic: range 0 to 255, a 200-pixel groove
// and an offset of 100 give 127. The base class still handles the press afterwards.
void CColorSliderCtrl::mousePressEvent(QMouseEvent* e) {
    const QRect ch = SubRect(this, QStyle::SC_SliderGroove);
    if (e->button() == Qt::LeftButton && ch.width() > 0) {
        setValue(minimum() + (maximum() - minimum()) * (e->pos().x() - ch.left()) / ch.width());
    }
    QSlider::mousePressEvent(e);
}

void CColorSliderCtrl::paintEvent(QPaintEvent*) {
    // The parent's pixels under the slider are captured once, so the slider blends in.
    if (m_background.isNull() && parentWidget() != nullptr && isVisible()) {
        // The cached background is a fill of the parent's background-role colour at the slider's
        // size, kept until ResetBackground.
        m_background = QPixmap(size());
        m_background.fill(parentWidget()->palette().color(parentWidget()->backgroundRole()));
    }
    QPainter p(this);
    if (!m_background.isNull()) {
        p.drawPixmap(0, 0, m_background);
    }
    QRect ch = SubRect(this, QStyle::SC_SliderGroove);
    // The style's groove is narrowed to a 4-pixel band through its centre.
    if (orientation() == Qt::Horizontal) {
        ch = QRect(ch.left(), ch.center().y() - 2, ch.width(), 4);
    } else {
        ch = QRect(ch.center().x() - 2, ch.top(), 4, ch.height());
    }
    p.setPen(palette().color(QPalette::Dark));
    p.setBrush(palette().color(QPalette::Mid));
    p.drawRect(ch.adjusted(0, 0, -1, -1));
    const QRect th = SubRect(this, QStyle::SC_SliderHandle);
    // Black or unset thumb colours fall back to the palette: highlight while dragging, button
    // colour otherwise.
    QColor fill = isSliderDown() ? m_clrThumbSelected : m_clrThumb;
    if (!fill.isValid() || fill == QColor(0, 0, 0)) {
        fill = palette().color(isSliderDown() ? QPalette::Highlight : QPalette::Button);
    }
    p.setPen(palette().color(QPalette::Shadow));
    p.setBrush(fill);
    p.drawRect(th.adjusted(0, 0, -1, -1));
}

// With these defaults the text contrasts with what lies under it: bar and background-side text use
// highlight, background and on-bar text use base.
CTextProgressCtrl::CTextProgressCtrl(QWidget* parent)
    : QWidget(parent),
      m_clrBar(palette().color(QPalette::Highlight)),
      m_clrBg(palette().color(QPalette::Base)),
      m_clrTextOnBg(palette().color(QPalette::Highlight)),
      m_clrTextOnBar(palette().color(QPalette::Base)) {
    // Marked opaque because paintEvent covers every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Maps pos onto the widget width: range 0 to 200, width 100 and pos 50 give 25; an empty or
// inverted range gives 0.
int CTextProgressCtrl::BarWidth(int pos) const {
    if (m_nMax <= m_nMin) {
        return 0;
    }
    return int(double(pos - m_nMin) / (m_nMax - m_nMin) * width());
}

// Returns the previous position.
int CTextProgressCtrl::SetPos(int pos) {
    const int previous = m_nPos;
    m_nPos = pos;
    const int w = BarWidth(pos);
    // Repaint only when the bar's pixel width changes.
    if (w != m_nBarWidth) {
        m_nBarWidth = w;
        ++m_nRepaintRequests;
        update();
    }
    return previous;
}

void CTextProgressCtrl::SetRange(int minimum, int maximum) {
    m_nMin = minimum;
    m_nMax = maximum;
    // Resetting the cached width makes the next SetPos repaint.
    m_nBarWidth = -1;
    update();
}

void CTextProgressCtrl::SetShowText(bool on) {
    m_bShowText = on;
    update();
}

void CTextProgressCtrl::SetWindowText(const QString& text) {
    if (text != m_strText) {
        m_strText = text;
        update();
    }
}

void CTextProgressCtrl::SetBarColor(const QColor& c) {
    m_clrBar = c;
    update();
}
void CTextProgressCtrl::SetBgColor(const QColor& c) {
    m_clrBg = c;
    update();
}
void CTextProgressCtrl::SetTextColors(const QColor& onBackground, const QColor& onBar) {
    m_clrTextOnBg = onBackground;
    m_clrTextOnBar = onBar;
    update();
}

// Custom text wins; otherwise the position shows as a truncated percentage, so 99 in 0 to 200 is
// 49%, and an empty range shows nothing.
QString CTextProgressCtrl::ShownText() const {
    if (!m_strText.isEmpty()) {
        return m_strText;
    }
    if (m_nMax <= m_nMin) {
        return {};
    }
    const double fraction = double(m_nPos - m_nMin) / (m_nMax - m_nMin);
    return QStringLiteral("%1%").arg(int(fraction * 100));
}

void CTextProgressCtrl::paintEvent(QPaintEvent*) {
    QPainter target(this);
    // An empty or inverted range paints only the background, directly onto the widget.
    if (m_nMin >= m_nMax) {
        target.fillRect(rect(), m_clrBg);
        return;
    }
    CMemDC mem(&target, rect(), m_clrBg);
    QPainter& p = mem.painter();
    // The bar here is recomputed from m_nPos, not taken from the cached width.
    const double fraction = double(m_nPos - m_nMin) / (m_nMax - m_nMin);
    const int barRight = int(width() * fraction);
    const QRect bar(0, 0, barRight, height());
    const QRect rest(barRight, 0, width() - barRight, height());
    p.fillRect(bar, m_clrBar);
    p.fillRect(rest, m_clrBg);
    if (m_bShowText) {
        const QString text = ShownText();
        p.setFont(font());
        // The text is drawn twice over the whole rectangle, clipped first to the bar in the on-bar
        // colour and then to the remainder in the background-side colour, so a glyph crossing the
        // bar's end changes colour mid-letter.
        p.setClipRect(bar);
        p.setPen(m_clrTextOnBar);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
        p.setClipRect(rest);
        p.setPen(m_clrTextOnBg);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
        p.setClipping(false);
    }
}

void CTextProgressCtrl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The bar's pixel width depends on width(), so the cache is reset and the next SetPos
    // repaints.
    m_nBarWidth = -1;
}
