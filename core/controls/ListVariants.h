#pragma once

#include "core/controls/ReportListCtrl.h"

// List of recording drives: column 0 never gets the clicked-cell highlight.
class CDriveListCtrl : public CReportListCtrl {
    Q_OBJECT
public:
    explicit CDriveListCtrl(QWidget* parent = nullptr) : CReportListCtrl(parent) {}

protected:
    bool HighlightsCell(int column) const override;
};

// Per-row record of the in-place list, owned by the list's owner and set as the row's user
// data. The windows sit over columns 4, 5 and 6 of their row.
struct InPlaceRowRecord {
    QWidget* pColumn4 = nullptr;
    QWidget* pColumn5 = nullptr;
    QWidget* pColumn6 = nullptr;
    int bPlaced4 = 0;
    int bPlaced5 = 0;
    int bPlaced6 = 0;
    int bLocked = 0;
    void* pOwnerData = nullptr;
};

// Check-box list whose rows carry live editors over columns 4-6; column 0 mirrors the check
// as "1" or "0"; a locked row keeps its check on.
class CInPlaceListCtrl : public CReportListCtrl {
    Q_OBJECT
public:
    explicit CInPlaceListCtrl(QWidget* parent = nullptr);
    void SetRowHeight(int height);
    int HideRowWindows();
    void SetItemUserData(int item, void* data) override;
    // Places every row window whose placed flag is 0.
    void PlaceRowWindows();

protected:
    bool HighlightsCell(int column) const override;
    void OnCheckClick(int item) override;
    void OnColumnClick(int column) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void SchedulePlacement();
    int m_nRowHeight = 0;
    bool m_bPlacementPending = false;
};
