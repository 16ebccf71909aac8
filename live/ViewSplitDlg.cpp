/*
 * Builds the layout pop-up: a group box and caption for each view mode, and one image button for
 * each entry of Choices, with its picture drawn by LayoutPicture. Clicking a button passes its
 * count and mode to the Apply callback. Widgets are found again through object names built from
 * their ids, so resizeEvent can place them. Only shown choices get a place, six to a row under
 * their group's caption, and the window is masked to a rounded rectangle on each resize.
 */
#include "live/ViewSplitDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "core/controls/ImageButton.h"
#include "core/lang/Language.h"
#include "live/LayoutCatalog.h"

namespace {

const QColor kBackground(232, 243, 255);
constexpr int kButtonW = 29, kButtonH = 35;

struct Group {
    int boxId, captionId, mode, top;
    const char* caption;
};
// top is the y of the group's box; boxes are 100 high and 105 apart, so the three stack with 5
// pixels between them.
constexpr Group kGroups[] = {
    {1297, 1302, 0, 5, "Wide"}, {1298, 1301, 1, 110, "Std"}, {1299, 1300, 2, 215, "Corr"}};

}  // namespace

const std::vector<CViewSplitDlg::Choice>& CViewSplitDlg::Choices() {
    static const std::vector<Choice> choices = [] {
        std::vector<Choice> c;
        const int wide[] = {1, 4, 6, 8, 9, 13, 16, 20, 24, 30, 32, 36, 49, 64};
        for (int k = 0; k < 14; ++k) {
            const int n = wide[k];
            // Counts the dialog bar already offers are hidden here, so of the 14 Wide layouts only
            // 8, 20, 24, 30, 32, 36, 49 and 64 are shown.
            const bool onBar = n == 1 || n == 4 || n == 6 || n == 9 || n == 13 || n == 16;
            c.push_back({1125 + k, 0, n, !onBar});
        }
        // Std ids run 1155–1164 and Corr ids 1141–1150, so no id collides with the Wide range
        // 1125–1138.
        const int std[] = {4, 5, 6, 7, 9, 12, 16, 24, 36, 48};
        for (int k = 0; k < 10; ++k) {
            c.push_back({1155 + k, 1, std[k], true});
        }
        const int corr[] = {2, 3, 4, 5, 6, 7, 10, 12, 15, 24};
        for (int k = 0; k < 10; ++k) {
            c.push_back({1141 + k, 2, corr[k], true});
        }
        return c;
    }();
    return choices;
}

QPixmap CViewSplitDlg::LayoutPicture(int count, int mode, bool hover) {
    QPixmap pm(kButtonW, kButtonH);
    pm.fill(hover ? QColor(255, 230, 160) : kBackground);
    QPainter p(&pm);
    p.setPen(QColor(40, 60, 90));
    p.setBrush(hover ? QColor(255, 250, 235) : Qt::white);
    // The cells are laid out in a 24×30 area inset 2 pixels from the button's edge.
    const QRect area(2, 2, kButtonW - 5, kButtonH - 5);
    bool any = false;
    for (int i = 0; i < count; ++i) {
        QRect r;
        if (live::CellRect(count, mode, i, area.width(), area.height(), &r)) {
            // Shrinking by one pixel keeps each 1-pixel outline inside its cell, since Qt's
            // drawRect paints one pixel past the right and bottom edges.
            p.drawRect(r.translated(area.topLeft()).adjusted(0, 0, -1, -1));
            any = true;
        }
    }
    // When the catalog places no cell for this count and mode, a single framed box with the count
    // written in it is drawn instead.
    if (!any) {
        p.drawRect(area);
        p.drawText(area, Qt::AlignCenter, QString::number(count));
    }
    return pm;
}

CViewSplitDlg::CViewSplitDlg(QWidget* parent, Apply apply)
    : QWidget(parent, Qt::Popup), m_Apply(std::move(apply)) {
    setAttribute(Qt::WA_DeleteOnClose);
    resize(270, 325);
    for (const Group& g : kGroups) {
        auto* box = new QGroupBox(this);
        box->setProperty("ctrlId", g.boxId);
        box->setObjectName(QStringLiteral("box%1").arg(g.boxId));
        // Captions are children of the dialog rather than of their box, so resizeEvent raises them
        // above the box.
        auto* caption = new QLabel(QString::fromLatin1(g.caption), this);
        caption->setProperty("ctrlId", g.captionId);
        caption->setObjectName(QStringLiteral("caption%1").arg(g.captionId));
    }
    for (const Choice& c : Choices()) {
        auto* b = new CImageButton(this);
        b->setObjectName(QStringLiteral("layout%1").arg(c.id));
        b->setProperty("ctrlId", c.id);
        b->SetPixmaps(LayoutPicture(c.count, c.mode, true), QColor(), LayoutPicture(c.count, c.mode, false),
                      QColor());
        b->setVisible(c.shown);
        connect(b, &QAbstractButton::clicked, this, [this, c] {
            if (m_Apply) {
                m_Apply(c.count, c.mode);
            }
            raise();  // stay in front of the rebuilt grid
        });
    }
    TranslateWindow(this, QStringLiteral("VIEWSPLITDLG"));
}

CImageButton* CViewSplitDlg::Button(int id) const {
    return findChild<CImageButton*>(QStringLiteral("layout%1").arg(id));
}

void CViewSplitDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    // Column step: at the initial width of 270 this is 43 pixels per 29-pixel button.
    const int s = (w - 10) / 6;
    for (const Group& g : kGroups) {
        if (auto* box = findChild<QGroupBox*>(QStringLiteral("box%1").arg(g.boxId))) {
            box->setGeometry(5, g.top, w - 11, 100);
        }
        if (auto* caption = findChild<QLabel*>(QStringLiteral("caption%1").arg(g.captionId))) {
            caption->setGeometry(10, g.top, w - 21, 15);
            caption->raise();
        }
        int column = 0, row = 0;
        for (const Choice& c : Choices()) {
            if (c.mode != g.mode || !c.shown) {
                continue;
            }
            if (CImageButton* b = Button(c.id)) {
                // Example: the eighth shown Wide choice (64) lands in column 1, row 1, at x = 10 +
                // 43 = 53 and y = 5 + 20 + 40 = 65.
                b->setGeometry(10 + column * s, g.top + 20 + row * 40, kButtonW, kButtonH);
                b->raise();
            }
            if (++column == 6) {
                column = 0, ++row;
            }
        }
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 3, 3);
    // The mask is rebuilt from the current rect on every resize, so it always matches the window's
    // size.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void CViewSplitDlg::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), kBackground);
}
