#pragma once

// CJumpSliderCtrl and CColorSliderCtrl move the thumb straight to a clicked value;
// CTextProgressCtrl is a flicker-free bar with its percentage (or its text) across it.

#include <QColor>
#include <QSlider>
#include <QWidget>

class CJumpSliderCtrl : public QSlider {
    Q_OBJECT
public:
    explicit CJumpSliderCtrl(Qt::Orientation o = Qt::Horizontal, QWidget* parent = nullptr)
        : QSlider(o, parent) {}
    // The value under a point (widget co-ordinates); the current value off the groove.
    int PosFromPoint(const QPoint& p) const;
    QRect ChannelRect() const;
    QRect ThumbRect() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

class CColorSliderCtrl : public QSlider {
    Q_OBJECT
public:
    explicit CColorSliderCtrl(Qt::Orientation o = Qt::Horizontal, QWidget* parent = nullptr);
    // 0 (an invalid colour) selects the system colour.
    void SetThumbColors(const QColor& normal, const QColor& selected);
    void ResetBackground(int redraw);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_clrThumb;
    QColor m_clrThumbSelected;
    QPixmap m_background;
};

class CTextProgressCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CTextProgressCtrl(QWidget* parent = nullptr);
    int SetPos(int pos);
    int GetPos() const { return m_nPos; }
    void SetRange(int minimum, int maximum);
    void SetShowText(bool on);
    void SetWindowText(const QString& text);
    QString GetWindowText() const { return m_strText; }
    void SetBarColor(const QColor& c);
    void SetBgColor(const QColor& c);
    void SetTextColors(const QColor& onBackground, const QColor& onBar);
    // The text drawn over the bar.
    QString ShownText() const;
    // Number of repaints asked for by SetPos.
    int RepaintRequests() const { return m_nRepaintRequests; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    int BarWidth(int pos) const;
    int m_nPos = 0;
    int m_nMin = 0;
    int m_nMax = 100;
    QString m_strText;
    bool m_bShowText = true;
    int m_nBarWidth = -1;
    int m_nRepaintRequests = 0;
    QColor m_clrBar;
    QColor m_clrBg;
    QColor m_clrTextOnBg;
    QColor m_clrTextOnBar;
};
