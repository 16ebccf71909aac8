/*
 * Adjusts the report list in two ways: a drive list that never highlights column 0, and a
 * check-box list whose rows carry widgets over columns 4 to 6. Each row's InPlaceRowRecord holds
 * those widgets and a placed flag for each; HideRowWindows clears the flags, and PlaceRowWindows,
 * reached through the coalescing SchedulePlacement, shows every widget whose flag is 0. Sorting,
 * scrolling, resizing columns 3 to 6 and setting user data all schedule placement.
 */
#include "core/controls/ListVariants.h"

#include <QHeaderView>
#include <QTimer>

bool CDriveListCtrl::HighlightsCell(int column) const {
    return column != 0 && CReportListCtrl::HighlightsCell(column);
}

CInPlaceListCtrl::CInPlaceListCtrl(QWidget* parent) : CReportListCtrl(parent) {
    SetCheckBoxes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Column 0 mirrors the check and cannot be resized.
    connect(header(), &QHeaderView::sectionCountChanged, this, [this](int, int n) {
        if (n > 0) {
            header()->setSectionResizeMode(0, QHeaderView::Fixed);
        }
    });
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
        // Column 3 is included because resizing it moves columns 4 to 6.
        if (column >= 3 && column <= 6) {
            SchedulePlacement();
        }
    });
}

void CInPlaceListCtrl::SetRowHeight(int height) {
    m_nRowHeight = height;
    // Example: height 24 with a 16-pixel font line adds 8; a height of 0 or less adds nothing.
    SetExtraRowHeight(height > 0 ? std::max(0, height - fontMetrics().height()) : 0);
}

bool CInPlaceListCtrl::HighlightsCell(int column) const {
    return column != 0 && CReportListCtrl::HighlightsCell(column);
}

int CInPlaceListCtrl::HideRowWindows() {
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* rec = static_cast<InPlaceRowRecord*>(GetItemUserData(i));
        if (rec == nullptr) {
            continue;
        }
        rec->bPlaced4 = rec->bPlaced5 = rec->bPlaced6 = 0;
        for (QWidget* w : {rec->pColumn4, rec->pColumn5, rec->pColumn6}) {
            if (w != nullptr) {
                w->hide();
            }
        }
    }
    // Returns the row count, rows without a record included.
    return GetItemCount();
}

void CInPlaceListCtrl::SetItemUserData(int item, void* data) {
    CReportListCtrl::SetItemUserData(item, data);
    SchedulePlacement();
}

void CInPlaceListCtrl::SchedulePlacement() {
    // Any number of calls before the event loop runs again lead to a single PlaceRowWindows.
    if (!m_bPlacementPending) {
        m_bPlacementPending = true;
        QTimer::singleShot(0, this, [this]() {
            m_bPlacementPending = false;
            PlaceRowWindows();
        });
    }
}

void CInPlaceListCtrl::PlaceRowWindows() {
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* rec = static_cast<InPlaceRowRecord*>(GetItemUserData(i));
        if (rec == nullptr) {
            continue;
        }
        QTreeWidgetItem* it = topLevelItem(i);
        auto place = [&](QWidget* w, int column, int& placed) {
            // A widget already marked placed is skipped, so only widgets reset by HideRowWindows
            // or newly set are handled.
            if (w == nullptr || placed != 0) {
                return;
            }
            // The view keeps the window over its cell through scrolling and sorting.
            if (itemWidget(it, column) != w) {
                setItemWidget(it, column, w);
            }
            w->show();
            placed = 1;
        };
        place(rec->pColumn4, 4, rec->bPlaced4);
        place(rec->pColumn5, 5, rec->bPlaced5);
        place(rec->pColumn6, 6, rec->bPlaced6);
    }
}

void CInPlaceListCtrl::OnCheckClick(int item) {
    auto* rec = static_cast<InPlaceRowRecord*>(GetItemUserData(item));
    // A locked row is forced back to checked and the base toggle is skipped.
    if (rec != nullptr && rec->bLocked != 0) {
        SetCheck(item, true);
        SetItemTextEx(item, 0, QStringLiteral("1"));
        return;
    }
    CReportListCtrl::OnCheckClick(item);
    SetItemTextEx(item, 0, GetCheck(item) ? QStringLiteral("1") : QStringLiteral("0"));
}

void CInPlaceListCtrl::OnColumnClick(int column) {
    // Widgets are hidden and unflagged before the base handles the click, then placed again on the
    // next event loop pass.
    HideRowWindows();
    CReportListCtrl::OnColumnClick(column);
    SchedulePlacement();
}

void CInPlaceListCtrl::scrollContentsBy(int dx, int dy) {
    CReportListCtrl::scrollContentsBy(dx, dy);
    SchedulePlacement();
}
