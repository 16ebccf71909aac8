#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QUrl>
#include <QWidget>

// Dialog-bar button: an icon and a caption on a vertical gradient with a hover frame; with
// auto size its width follows the caption and widthChanged tells the parent.
class CIconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CIconButton(QWidget* parent = nullptr);
    void SetIcons(int width, int height, unsigned normalId, unsigned hotId = 0, unsigned pressedId = 0,
                  unsigned disabledId = 0);
    void SetAutoSize(int maxWidth);
    void SetFlat(bool flat);
    void SetColors(const QColor& normalTop, const QColor& normalBottom, const QColor& hotTop,
                   const QColor& hotBottom);
    void SetTooltipText(const QString& text);
    bool IsHot() const { return m_bHot; }
    bool HasIcon() const { return !m_normal.isNull(); }
    // The width auto size gives the current caption: 2 x spacing + text + icon, at most the
    // maximum; the current width when the caption is empty or auto size is off.
    int AutoWidth() const;
    QSize sizeHint() const override;

signals:
    // Notification 100: the width changed by auto size.
    void widthChanged(int oldWidth, int newWidth);

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void ApplyAutoSize();
    bool m_bHot = false;
    bool m_bAutoSize = false;
    int m_nMaxWidth = 16;
    bool m_bFlat = false;
    QColor m_clrNormalTop, m_clrNormalBottom, m_clrHotTop, m_clrHotBottom;
    QPixmap m_normal, m_hot, m_pressed, m_disabled;
    QSize m_iconSize;
    int m_nSpacing = 5;
};

// A label painted over its own background with optional hover colours and an optional link.
// The link target is fixed apart from the caption and must be https: or mailto:.
class CImageStatic : public QWidget {
    Q_OBJECT
    // Lets the language files set the caption like any label's.
    Q_PROPERTY(QString text READ GetText WRITE SetText)
public:
    explicit CImageStatic(QWidget* parent = nullptr);
    void SetBackColors(const QColor& normal, const QColor& hot);
    void SetLinkColors(const QColor& normal, const QColor& hot, const QColor& visited);
    // 1 centred across, 2 centred down (one line); with 4 the text's own line breaks are kept.
    void SetTextAlign(int flags);
    void SetRightAlign(bool on);
    void EnableLink(bool on) { m_bLinkEnabled = on; }
    void SetLinkCursor(bool on);
    // Refused (false, no link) unless the scheme is https or mailto.
    bool SetLinkTarget(const QUrl& url);
    QUrl GetLinkTarget() const { return m_linkTarget; }
    void SetText(const QString& text);
    QString GetText() const { return m_strText; }
    bool IsVisited() const { return m_bVisited; }
    bool IsHot() const { return m_bHot; }
    QColor CurrentTextColor() const;
    QSize sizeHint() const override;

    // How links are opened; tests replace it. Returns whether the open succeeded.
    using LinkOpener = std::function<bool(const QUrl&)>;
    static void SetLinkOpener(LinkOpener opener);

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QColor m_clrBack, m_clrBackHot;
    QColor m_clrLink, m_clrLinkHot, m_clrLinkVisited;
    bool m_bHot = false;
    bool m_bVisited = false;
    bool m_bLinkCursor = false;
    int m_nAlign = 0;
    bool m_bRightAlign = false;
    bool m_bLinkEnabled = false;
    QUrl m_linkTarget;
    QString m_strText;
};
