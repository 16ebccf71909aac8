/*
 * Draws a picture button that swaps between two pixmaps, each masked by a chosen colour.
 * SetPixmaps masks both through Transparent and blanks the button if either fails; CurrentPicture
 * picks the picture from press, check and hover state, and paintEvent adds a raised or sunken
 * border and the caption. The hover flag is set on enter and cleared on leave, disabling, window
 * deactivation and focus loss.
 */
#include "core/controls/ImageButton.h"

#include <QApplication>
#include <QBitmap>
#include <QEnterEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "core/controls/Resources.h"

namespace {
// Returns 0 for a null pixmap, as there is nothing to mask, and for an invalid colour, where no
// mask is set; pixels of the given colour become transparent.
int Transparent(QPixmap& pm, const QColor& c) {
    if (pm.isNull()) {
        return 0;
    }
    if (pm.width() <= 0 || pm.height() <= 0) {
        return 1;
    }
    if (c.isValid()) {
        const QBitmap mask = pm.createMaskFromColor(c, Qt::MaskInColor);
        if (mask.isNull()) {
            return 2;
        }
        pm.setMask(mask);
    }
    return 0;
}
}  // namespace

CImageButton::CImageButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

int CImageButton::SetBitmaps(unsigned inId, const QColor& inTransparent, unsigned outId,
                             const QColor& outTransparent) {
    return SetPixmaps(LoadResourcePixmap(inId), inTransparent,
                      outId != 0 ? LoadResourcePixmap(outId) : QPixmap(), outTransparent);
}

// The out picture is masked only if the in picture succeeded; on either failure both are cleared,
// so the button never shows one picture without the other.
int CImageButton::SetPixmaps(const QPixmap& in, const QColor& inTransparent, const QPixmap& out,
                             const QColor& outTransparent) {
    m_in = in;
    m_out = out;
    int rc = Transparent(m_in, inTransparent);
    if (rc == 0) {
        rc = Transparent(m_out, outTransparent);
    }
    if (rc != 0) {
        m_in = QPixmap();
        m_out = QPixmap();
    }
    updateGeometry();
    update();
    return rc;
}

void CImageButton::SetDrawBorder(bool draw, bool repaint) {
    m_bDrawBorder = draw;
    if (repaint) {
        update();
    }
}

void CImageButton::SetTooltipText(const QString& text, bool activate) {
    if (text.isNull()) {
        return;
    }
    setToolTip(activate ? text : QString());
}

// A checked checkable button counts as pressed. Example: idle with an out picture gives out;
// hovered, held or checked gives in; with no out picture, in is always used.
const QPixmap& CImageButton::CurrentPicture() const {
    const bool pressed = isDown() || (isCheckable() && isChecked());
    if (!pressed && !m_bMouseOver && !m_out.isNull()) {
        return m_out;
    }
    return m_in;
}

// Sizes are in logical pixels: a 32x32 picture at ratio 2 counts as 16x16, plus 4 each way gives
// 20x20.
QSize CImageButton::sizeHint() const {
    return m_in.isNull() ? QSize(24, 24) : m_in.size() / m_in.devicePixelRatio() + QSize(4, 4);
}

void CImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool pressed = isDown() || (isCheckable() && isChecked());
    p.fillRect(rect(), palette().color(QPalette::Button));
    // Sunken border, dark at top and left, while pressed or checked; raised border while only
    // hovered.
    if (m_bDrawBorder && (pressed || m_bMouseOver)) {
        p.setPen(palette().color(pressed ? QPalette::Dark : QPalette::Light));
        p.drawLine(rect().topLeft(), rect().topRight());
        p.drawLine(rect().topLeft(), rect().bottomLeft());
        p.setPen(palette().color(pressed ? QPalette::Light : QPalette::Dark));
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
        p.drawLine(rect().topRight(), rect().bottomRight());
    }
    QPixmap pm = CurrentPicture();
    QRect area = rect();
    if (!pm.isNull()) {
        QSize s = pm.size() / pm.devicePixelRatio();
        int x = text().isEmpty() ? (width() - s.width()) / 2 : 3;
        int y = (height() - s.height()) / 2;
        // Only a non-checkable button shifts, so a toggle stays still when checked.
        if (pressed && !isCheckable()) {
            ++x;
            ++y;
        }
        if (!isEnabled()) {
            QStyleOption opt;
            opt.initFrom(this);
            pm = style()->generatedIconPixmap(QIcon::Disabled, pm, &opt);
        }
        p.drawPixmap(x, y, pm);
        if (!text().isEmpty()) {
            // The caption area starts at the picture's right edge (the picture sits at x 3), and
            // the caption is centred in what remains.
            area.setLeft(s.width() + 3);
        }
    }
    if (!text().isEmpty()) {
        QRect r = area;
        if (pressed && !isCheckable()) {
            r.translate(1, 1);
        }
        p.setPen(palette().color(isEnabled() ? QPalette::ButtonText : QPalette::Dark));
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text());
    }
}

void CImageButton::enterEvent(QEnterEvent* e) {
    // Dragging onto the button with the button held elsewhere shows no hover.
    if (!(QApplication::mouseButtons() & Qt::LeftButton) || isDown()) {
        m_bMouseOver = true;
        update();
    }
    QAbstractButton::enterEvent(e);
}

void CImageButton::leaveEvent(QEvent* e) {
    ClearHover();
    QAbstractButton::leaveEvent(e);
}

// A disabled button, or one whose window stops being active, drops its hover look.
void CImageButton::changeEvent(QEvent* e) {
    if ((e->type() == QEvent::EnabledChange && !isEnabled()) ||
        (e->type() == QEvent::ActivationChange && !isActiveWindow())) {
        ClearHover();
    }
    QAbstractButton::changeEvent(e);
}

void CImageButton::focusOutEvent(QFocusEvent* e) {
    ClearHover();
    QAbstractButton::focusOutEvent(e);
}

void CImageButton::ClearHover() {
    if (m_bMouseOver) {
        m_bMouseOver = false;
        update();
    }
}
