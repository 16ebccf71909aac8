#pragma once

// The sortable table of the program's dialogs. Rows carry a private copy of their cell texts
// (sorting compares those), one opaque user-data pointer that belongs to the owner, and tips.
//   list->InsertColumnEx(0, "Name", Qt::AlignLeft, 120, 0);
//   int row = list->InsertItemEx(list->GetItemCount(), "cam 1", 0);
//   list->SetItemTextEx(row, 1, "10.0.0.9"); list->SetIpColumn(1);
// Notifications are signals: columnSorted (101), deleteKeyPressed (102), characterTyped (103).

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <vector>

#include "core/controls/FlatHeaderCtrl.h"

class CReportListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CReportListCtrl(QWidget* parent = nullptr);
    ~CReportListCtrl() override;

    // Columns. format is a Qt horizontal alignment (left, right, centre).
    int InsertColumnEx(int index, const QString& heading, int format, int width, int subItem = 0);
    int GetColumnCount() const;
    void SetImageListFromBitmap(unsigned bitmapId, int size, const QColor& mask);
    void SetImageList(const QPixmap& strip, int size);
    void SetCellFocusColumn(int column) { m_nCellFocusColumn = column; }
    void SetFullRowSelect(bool on);
    void SetIpColumn(int column) { m_nIpColumn = column; }
    void SetNumberColumn(int column) { m_nNumberColumn = column; }
    void SetEmptyText(const QString& text);
    QString GetEmptyText() const { return m_strEmptyText; }
    void SetExtraRowHeight(int pixels);
    void SetCellHighlight(bool on) { m_bCellHighlight = on; }
    void SetCheckBoxes(bool on);
    bool HasCheckBoxes() const { return m_bCheckBoxes; }
    void SetSingleSelection(bool on);

    // Rows.
    int GetItemCount() const { return topLevelItemCount(); }
    int InsertItemEx(int index, const QString& text, int image = -1);
    bool SetItemTextEx(int item, int column, const QString& text);
    QString GetItemText(int item, int column) const;
    void SetCellString(int item, int column, const QString& text);
    QString GetCellString(int item, int column) const;
    bool ResyncRowStrings(int item);
    virtual void SetItemUserData(int item, void* data);
    void* GetItemUserData(int item) const;
    virtual void SetItemTipText(int item, const QString& text);
    virtual void SetRowTipText(int item, const QString& text);
    QString GetToolTipFor(int item, int column) const;
    bool DeleteItemEx(int item);
    void DeleteAllItems();
    bool IsValidIndex(int item) const { return item >= 0 && item < GetItemCount(); }
    bool IsItemSelected(int item) const;
    void SetItemSelected(int item, bool selected);
    int GetNextSelectedItem(int after) const;
    int GetSelectedCount() const;
    int SelectAll();
    bool GetCheck(int item) const;
    void SetCheck(int item, bool checked);
    int GetClickedSubItem() const { return m_nClickedSubItem; }

    // Sorting; a column outside the list is ignored.
    void SortByText(int column, bool ascending);
    void SortByValue(int column, bool ascending, bool numeric);
    CFlatHeaderCtrl* GetFlatHeader() const { return m_pHeader; }

    // The three comparisons (-1, 0, 1) over the stored cell strings.
    static int CompareText(const QString& a, const QString& b);
    static int CompareIp(const QString& a, const QString& b);
    static int CompareNumber(const QString& a, const QString& b);

    // The text cut to the width with "..." appended when it does not fit.
    static QString FitText(const QFontMetrics& fm, const QString& text, int width);

    int GetExtraRowHeight() const { return m_nExtraRowHeight; }
    int CellFocusColumn() const { return m_nCellFocusColumn; }
    bool CellHighlight() const { return m_bCellHighlight; }
    const QPixmap& RowImage(int image) const;
    int RowImageSize() const { return m_nImageSize; }

signals:
    void columnSorted(bool ascending, int column);
    void deleteKeyPressed(int selectedCount);
    void characterTyped(int character, int repeatCount, int keyFlags);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    // A click on a row of a check-box list; toggles its check.
    virtual void OnCheckClick(int item);
    virtual void OnColumnClick(int column);
    // Whether the clicked cell of a selected row is highlighted.
    virtual bool HighlightsCell(int column) const;

public:
    enum class SortMode { Text, Ip, Number };

private:
    friend class CReportItemDelegate;
    friend class CReportRow;
    void Sort(int column, bool ascending, SortMode mode);

    int m_nImageSize = 24;
    int m_nIpColumn = -1;
    int m_nNumberColumn = -1;
    int m_nClickedSubItem = -1;
    bool m_bCellHighlight = true;
    int m_nCellFocusColumn = -1;
    int m_nExtraRowHeight = 0;
    bool m_bCheckBoxes = false;
    SortMode m_sortMode = SortMode::Text;
    QString m_strEmptyText;
    std::vector<QPixmap> m_images;
    CFlatHeaderCtrl* m_pHeader = nullptr;
};
