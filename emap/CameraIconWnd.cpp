/*
 * Implements the map camera icon as a child widget of the canvas. The shown state comes from a
 * base state, set by SetState or SetStatusText, with the alarm flag laid over it, so an alarm
 * never overwrites the base. Painting draws a camera glyph coloured by that state, a focus frame
 * and the red text below it. The mouse handlers drag the icon in canvas coordinates and report the
 * end of a drag to the canvas. The preview popup is held in a guarded pointer, so it becomes null
 * once the popup is deleted.
 */
#include "emap/CameraIconWnd.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/lang/Language.h"
#include "core/services/Globals.h"
#include "emap/CameraPopupDlg.h"
#include "emap/MapGeometry.h"
#include "emap/MapLock.h"
#include "emap/MapWnd.h"

CCameraIconWnd::CCameraIconWnd(const QString& text, CMapWnd* canvas) : QWidget(canvas), m_pCanvas(canvas) {
    // Translucent background, so only the painted glyph and text cover the map picture.
    setAttribute(Qt::WA_TranslucentBackground);
    resize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    SetText(text);
}

CCameraIconWnd::~CCameraIconWnd() {
    // An icon that goes away closes its preview, so the popup lets go of the camera too.
    ClosePreview();
}

void CCameraIconWnd::SetText(const QString& text) {
    // Both the painted text and the tooltip use the text cut to 127 characters.
    m_wszText = text.left(127);
    setToolTip(m_wszText);
    update();
}

void CCameraIconWnd::SetState(State state) {
    // An alarm leaves the base untouched: Offline, then SetState(Alarm), shows Alarm; a later
    // SetAlarm(false) shows Offline again.
    m_eBase = state == State::Alarm ? m_eBase : state;
    m_bAlarm = state == State::Alarm;
    UpdateState();
}

void CCameraIconWnd::SetStatusText(const char* status) {
    const std::string s(status != nullptr ? status : "");
    // Any other status, including null or an empty string, maps to Disabled.
    m_eBase = s == "1" ? State::Online : (s == "2" ? State::Offline : State::Disabled);
    UpdateState();
}

void CCameraIconWnd::SetAlarm(bool on) {
    m_bAlarm = on;
    UpdateState();
}

void CCameraIconWnd::UpdateState() {
    m_eState = m_bAlarm ? State::Alarm : m_eBase;
    update();
}

void CCameraIconWnd::SetFocused(bool focused) {
    // Repaints only when the focus actually changes.
    if (m_bFocused != focused) {
        m_bFocused = focused;
        update();
    }
}

void CCameraIconWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The camera picture, 40 x 36, its body coloured by state.
    const int x0 = std::max(0, (width() - 40) / 2);
    QColor body;
    switch (m_eState) {
        case State::Online:
            body = QColor(40, 150, 230);
            break;
        case State::Offline:
            body = QColor(120, 120, 120);
            break;
        case State::Alarm:
            body = QColor(240, 30, 30);
            break;
        case State::Disabled:
            body = QColor(70, 70, 70);
            break;
    }
    if (m_bFocused) {
        p.setPen(QPen(QColor(255, 255, 0), 2));
        p.setBrush(Qt::NoBrush);
        // The focus frame reaches 3 pixels to the left of the glyph's span, which runs from x0 + 2
        // to x0 + 38.
        p.drawRoundedRect(QRectF(x0 - 3, 1, 46, 38), 4, 4);
    }
    // An alarm draws a light rim, so the icon stands out on red parts of the picture too.
    p.setPen(m_eState == State::Alarm ? QPen(QColor(255, 240, 120), 2.5) : QPen(QColor(20, 20, 20), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(x0 + 2, 10, 26, 18), 3, 3);
    QPainterPath lens;
    lens.moveTo(x0 + 28, 15);
    lens.lineTo(x0 + 38, 9);
    lens.lineTo(x0 + 38, 29);
    lens.lineTo(x0 + 28, 23);
    lens.closeSubpath();
    p.drawPath(lens);
    // Offline and disabled icons are crossed out with a red X; an alarm icon gets a yellow circle
    // instead.
    if (m_eState == State::Offline || m_eState == State::Disabled) {
        p.setPen(QPen(QColor(220, 30, 30), 3));
        p.drawLine(x0 + 6, 12, x0 + 24, 26);
        p.drawLine(x0 + 24, 12, x0 + 6, 26);
    } else if (m_eState == State::Alarm) {
        p.setPen(QPen(QColor(255, 220, 0), 2));
        p.drawEllipse(QPointF(x0 + 15, 19), 5, 5);
    }
    // Red text as always, on a thin dark halo so it reads over any picture.
    const QPoint at(emap::IconTextX(width(), int(m_wszText.size())), 40 + fontMetrics().ascent());
    p.setPen(QColor(0, 0, 0, 160));
    // Four copies of the text, shifted by one pixel and drawn in translucent black, form the halo
    // under the red text.
    for (const QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
        p.drawText(at + d, m_wszText);
    }
    p.setPen(QColor(255, 0, 0));
    p.drawText(at, m_wszText);
}

void CCameraIconWnd::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    e->accept();
    // The press is accepted even when dragging is refused, so it does not reach the canvas; a
    // locked map or a user who is not an administrator gets no drag.
    if (emap::IsMapLocked() || g_bAdministrator.load() == 0) {
        return;
    }
    m_pCanvas->FocusIcon(this);
    m_bDragging = true;
    // The grab point keeps the cursor on the same spot of the icon while it moves.
    m_ptGrab = e->position().toPoint();
    // Raised, so the dragged icon draws above the other icons.
    raise();
}

void CCameraIconWnd::mouseMoveEvent(QMouseEvent* e) {
    if (!m_bDragging) {
        return;
    }
    // Example: with a grab point of (10,5) and the cursor at canvas point (200,100), the top-left
    // becomes (190,95).
    const QPoint topLeft = mapToParent(e->position().toPoint()) - m_ptGrab;
    move(topLeft);
    m_pCanvas->update();
}

void CCameraIconWnd::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_bDragging || e->button() != Qt::LeftButton) {
        return;
    }
    m_bDragging = false;
    // The canvas hears of the move only once per drag, on the left-button release.
    m_pCanvas->IconMoved(this);
}

void CCameraIconWnd::mouseDoubleClickEvent(QMouseEvent* e) {
    e->accept();
    // A double click ends any drag started by its first press; it opens the preview even on a
    // locked map or for a non-administrator.
    m_bDragging = false;
    m_pCanvas->FocusIcon(this);
    ShowPreview();
}

void CCameraIconWnd::contextMenuEvent(QContextMenuEvent* e) {
    // A locked map offers no menu at all.
    if (emap::IsMapLocked()) {
        return;
    }
    m_pCanvas->FocusIcon(this);
    QMenu menu(this);
    QAction* del = menu.addAction(QStringLiteral("&Delete"));
    del->setProperty("cmdId", 32789u);
    QAction* play = menu.addAction(QStringLiteral("&Play"));
    play->setProperty("cmdId", 32864u);
    TranslateMenu(&menu, QStringLiteral("MAPPOPMENU"));
    QAction* chosen = menu.exec(e->globalPos());
    // The chosen action is matched by pointer, so translating the menu texts does not affect which
    // command runs.
    if (chosen == del) {
        m_pCanvas->DeleteSelectedIcon();  // may delete this icon: nothing after it
    } else if (chosen == play) {
        ShowPreview();
    }
}

void CCameraIconWnd::ShowPreview() {
    // One preview per icon; the guarded pointer is null again once the popup has been deleted.
    if (m_pPopup != nullptr) {
        return;
    }
    CameraRecord row{};
    // Only a row that is read and says "0" blocks the preview; when the row cannot be read,
    // OpenPreview is still called and fails on its own read.
    if (DbGetCameraById(m_nCameraId, &row) == 0 && std::string(row.status) == "0") {
        ShowPrompt(this, PromptText(500008, "The device is disabled."));
        return;
    }
    m_pPopup = CCameraPopupDlg::OpenPreview(this);
}

CCameraPopupDlg* CCameraIconWnd::Preview() const {
    return m_pPopup;
}

void CCameraIconWnd::ForgetPreview() {
    m_pPopup = nullptr;
}

void CCameraIconWnd::ClosePreview() {
    // The pointer is cleared before ClosePopup runs, which calls ForgetPreview on this icon
    // anyway.
    if (CCameraPopupDlg* popup = m_pPopup) {
        m_pPopup = nullptr;
        popup->ClosePopup();
    }
}
