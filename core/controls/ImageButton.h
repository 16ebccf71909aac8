#pragma once

#include <QAbstractButton>
#include <QPixmap>

// Flat picture button: the "in" picture while hovered or pressed, the "out" picture otherwise,
// drawn with a transparent colour; shifted one pixel while pressed; greyed when disabled.
class CImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CImageButton(QWidget* parent = nullptr);
    // 0 success, 1 a picture without size, 2 a mask that cannot be made. An id without a
    // picture leaves the button blank and returns 0.
    int SetBitmaps(unsigned inId, const QColor& inTransparent, unsigned outId = 0,
                   const QColor& outTransparent = QColor());
    int SetPixmaps(const QPixmap& in, const QColor& inTransparent, const QPixmap& out,
                   const QColor& outTransparent);
    void SetDrawBorder(bool draw, bool repaint);
    void SetTooltipText(const QString& text, bool activate = true);
    bool IsMouseOver() const { return m_bMouseOver; }
    // The picture that the next paint shows (null when none).
    const QPixmap& CurrentPicture() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void ClearHover();
    QPixmap m_in;
    QPixmap m_out;
    bool m_bDrawBorder = true;
    bool m_bMouseOver = false;
};
