/*
 * Paints two custom controls: an icon button whose gradient, frame, icon and caption follow hover,
 * press and enabled state, and a caption label that can open one checked URL on a left click. Both
 * set a hover flag in enterEvent and leaveEvent and call update, so paintEvent reads only member
 * state. The button's auto size is recomputed at the start of each paint and reported through
 * widthChanged. All labels share one link opener held in a function-local static, which
 * SetLinkOpener replaces.
 */
#include "core/controls/IconButton.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <functional>

#include "core/controls/MemDC.h"
#include "core/controls/Resources.h"

// All four gradient colours start as the palette's button colour, so a button without SetColors
// paints a plain face; NoFocus keeps a click from taking keyboard focus.
CIconButton::CIconButton(QWidget* parent) : QAbstractButton(parent) {
    const QColor face = palette().color(QPalette::Button);
    m_clrNormalTop = m_clrNormalBottom = m_clrHotTop = m_clrHotBottom = face;
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

// Only the normal picture is always loaded; an id of 0 for the others leaves a null pixmap, and
// paintEvent then falls back to the normal one, or to a greyed copy of it when disabled.
void CIconButton::SetIcons(int width, int height, unsigned normalId, unsigned hotId, unsigned pressedId,
                           unsigned disabledId) {
    m_iconSize = QSize(width, height);
    m_normal = LoadResourcePixmap(normalId, m_iconSize);
    m_hot = hotId != 0 ? LoadResourcePixmap(hotId, m_iconSize) : QPixmap();
    m_pressed = pressedId != 0 ? LoadResourcePixmap(pressedId, m_iconSize) : QPixmap();
    m_disabled = disabledId != 0 ? LoadResourcePixmap(disabledId, m_iconSize) : QPixmap();
    update();
}

void CIconButton::SetAutoSize(int maxWidth) {
    m_bAutoSize = true;
    m_nMaxWidth = maxWidth;
    ApplyAutoSize();
    update();
}

void CIconButton::SetFlat(bool flat) {
    m_bFlat = flat;
    update();
}

void CIconButton::SetColors(const QColor& normalTop, const QColor& normalBottom, const QColor& hotTop,
                            const QColor& hotBottom) {
    m_clrNormalTop = normalTop;
    m_clrNormalBottom = normalBottom;
    m_clrHotTop = hotTop;
    m_clrHotBottom = hotBottom;
    update();
}

// A null string leaves the tooltip as it is, while an empty but non-null string clears it.
void CIconButton::SetTooltipText(const QString& text) {
    if (!text.isNull()) {
        setToolTip(text);
    }
}

// Example with spacing 5, a 16-pixel icon and a 60-pixel caption: needed is 86; at width 100 room
// is 74, so the button shrinks to 86; at width 50 room is 24, so it grows to 86 unless the maximum
// is smaller and caps it. When the text width equals room, needed already equals the current
// width.
int CIconButton::AutoWidth() const {
    if (!m_bAutoSize || text().isEmpty()) {
        return width();
    }
    const int iconW = m_normal.isNull() ? 0 : m_iconSize.width();
    const int needed = 2 * m_nSpacing + fontMetrics().horizontalAdvance(text()) + iconW;
    const int room = width() - 2 * m_nSpacing - iconW;
    const int textW = fontMetrics().horizontalAdvance(text());
    if (textW < room) {
        return needed;
    }
    if (textW > room) {
        return std::min(needed, m_nMaxWidth);
    }
    return width();
}

// Resizes and emits only when the width really changes, so repeated calls from paintEvent stay
// quiet once the width settles.
void CIconButton::ApplyAutoSize() {
    const int w = AutoWidth();
    if (w != width()) {
        const int old = width();
        resize(w, height());
        emit widthChanged(old, w);
    }
}

QSize CIconButton::sizeHint() const {
    return QSize(42, 36);
}

// Auto size is reapplied here, so a caption changed through setText gets its new width on the next
// paint.
void CIconButton::paintEvent(QPaintEvent*) {
    if (m_bAutoSize) {
        ApplyAutoSize();
    }
    QPainter target(this);
    CMemDC mem(&target, rect(), palette().color(QPalette::Button));
    QPainter& p = mem.painter();
    const bool enabled = isEnabled();
    const bool hot = m_bHot && enabled;
    QRect r = rect();
    // The hover frame is a one-pixel grey outline; the gradient rectangle is inset by one pixel so
    // it does not paint over the frame.
    if (hot) {
        p.setPen(QColor(127, 127, 127));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    QLinearGradient g(0, r.top(), 0, r.bottom());
    g.setColorAt(0, hot ? m_clrHotTop : m_clrNormalTop);
    g.setColorAt(1, hot ? m_clrHotBottom : m_clrNormalBottom);
    p.fillRect(r, g);
    if (!m_bFlat) {
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(rect().topLeft(), rect().topRight());
        p.drawLine(rect().topLeft(), rect().bottomLeft());
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
        p.drawLine(rect().topRight(), rect().bottomRight());
    }
    const int shift = isDown() ? 1 : 0;
    // Priority: hot picture, then pressed picture, then the disabled picture or a style-greyed
    // copy of the normal one; otherwise the normal picture.
    QPixmap icon = m_normal;
    if (hot && !m_hot.isNull()) {
        icon = m_hot;
    } else if (isDown() && enabled && !m_pressed.isNull()) {
        icon = m_pressed;
    } else if (!enabled) {
        if (!m_disabled.isNull()) {
            icon = m_disabled;
        } else if (!icon.isNull()) {
            QStyleOption opt;
            opt.initFrom(this);
            icon = style()->generatedIconPixmap(QIcon::Disabled, icon, &opt);
        }
    }
    int iconW = 0;
    if (!icon.isNull()) {
        iconW = m_iconSize.width();
        const int x = text().isEmpty() ? (width() - iconW) / 2 : m_nSpacing;
        p.drawPixmap(QRect(x + shift, (height() - m_iconSize.height()) / 2 + shift, m_iconSize.width(),
                           m_iconSize.height()),
                     icon);
    }
    if (!text().isEmpty()) {
        p.setFont(font());
        p.setPen(enabled ? QColor(Qt::black) : QColor(172, 172, 172));
        // The caption starts two pixels right of the icon, or at the spacing when there is no
        // icon, and is drawn on one line.
        const QRect tr(m_nSpacing + iconW + 2 + shift, shift, width() - (m_nSpacing + iconW + 2), height());
        p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
}

void CIconButton::enterEvent(QEnterEvent* e) {
    m_bHot = true;
    update();
    QAbstractButton::enterEvent(e);
}

void CIconButton::leaveEvent(QEvent* e) {
    m_bHot = false;
    update();
    QAbstractButton::leaveEvent(e);
}

namespace {
// Function-local static, so the default opener exists at first use and every label goes through
// the same one.
CImageStatic::LinkOpener& Opener() {
    static CImageStatic::LinkOpener opener = [](const QUrl& u) { return QDesktopServices::openUrl(u); };
    return opener;
}
}  // namespace

void CImageStatic::SetLinkOpener(LinkOpener opener) {
    Opener() = opener ? std::move(opener) : [](const QUrl& u) { return QDesktopServices::openUrl(u); };
}

CImageStatic::CImageStatic(QWidget* parent) : QWidget(parent) {
    m_clrBack = m_clrBackHot = palette().color(QPalette::Button);
    m_clrLink = m_clrLinkHot = m_clrLinkVisited = QColor(Qt::black);
    setAttribute(Qt::WA_Hover);
}

void CImageStatic::SetBackColors(const QColor& normal, const QColor& hot) {
    m_clrBack = normal;
    m_clrBackHot = hot;
    update();
}

void CImageStatic::SetLinkColors(const QColor& normal, const QColor& hot, const QColor& visited) {
    m_clrLink = normal;
    m_clrLinkHot = hot;
    m_clrLinkVisited = visited;
    update();
}

void CImageStatic::SetTextAlign(int flags) {
    m_nAlign = flags;
    update();
}

void CImageStatic::SetRightAlign(bool on) {
    m_bRightAlign = on;
    update();
}

// The hand cursor shows only while link cursor is on and there is a caption; SetText calls this
// again so the cursor follows caption changes.
void CImageStatic::SetLinkCursor(bool on) {
    m_bLinkCursor = on;
    if (on && !m_strText.isEmpty()) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

// Accepts https with a host or mailto with a path; any other URL, http included, clears a previous
// target and returns false.
bool CImageStatic::SetLinkTarget(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const bool ok = url.isValid() && ((scheme == QLatin1String("https") && !url.host().isEmpty()) ||
                                      (scheme == QLatin1String("mailto") && !url.path().isEmpty()));
    m_linkTarget = ok ? url : QUrl();
    return ok;
}

void CImageStatic::SetText(const QString& text) {
    m_strText = text;
    SetLinkCursor(m_bLinkCursor);
    updateGeometry();
    // The whole area repaints, so no part of a longer old text remains.
    update();
}

QColor CImageStatic::CurrentTextColor() const {
    if (m_bHot) {
        return m_clrLinkHot;
    }
    return m_bVisited ? m_clrLinkVisited : m_clrLink;
}

// An empty caption is measured as one space so the widget keeps a line's height; 4 pixels are
// added to width and height.
QSize CImageStatic::sizeHint() const {
    return fontMetrics().size(0, m_strText.isEmpty() ? QStringLiteral(" ") : m_strText) + QSize(4, 4);
}

void CImageStatic::paintEvent(QPaintEvent*) {
    QPainter target(this);
    CMemDC mem(&target, rect(), (m_bHot && m_bLinkCursor) ? m_clrBackHot : m_clrBack);
    QPainter& p = mem.painter();
    p.setFont(font());
    p.setPen(CurrentTextColor());
    int flags = 0;
    // SetTextAlign overrides right alignment. Example: flags 3 draws one line centred both ways;
    // flags 5 keeps the text's line breaks, centred across and at the top.
    if (m_nAlign != 0) {
        flags = ((m_nAlign & 4) ? 0 : Qt::TextSingleLine) |
                ((m_nAlign & 1) ? Qt::AlignHCenter : Qt::AlignLeft) |
                ((m_nAlign & 2) ? Qt::AlignVCenter : Qt::AlignTop);
    } else if (m_bRightAlign) {
        flags = Qt::TextSingleLine | Qt::AlignRight | Qt::AlignTop;
    } else {
        flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
    }
    p.drawText(rect(), flags, m_strText);
}

void CImageStatic::enterEvent(QEnterEvent* e) {
    m_bHot = true;
    update();
    QWidget::enterEvent(e);
}

void CImageStatic::leaveEvent(QEvent* e) {
    m_bHot = false;
    update();
    QWidget::leaveEvent(e);
}

void CImageStatic::mousePressEvent(QMouseEvent* e) {
    // Only the fixed target opens; the caption is never taken as an address.
    if (e->button() == Qt::LeftButton && m_bLinkEnabled && m_linkTarget.isValid() &&
        !m_strText.trimmed().isEmpty()) {
        if (Opener()(m_linkTarget)) {
            m_bVisited = true;
        }
        update();
    }
    QWidget::mousePressEvent(e);
}
