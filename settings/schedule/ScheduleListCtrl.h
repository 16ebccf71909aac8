#pragma once

// The week schedule table of the record and alarm schedule dialogs: seven weekday rows (row =
// week value, 0 Sunday), a template drop-down per row and the chosen template's four slots.
// The table reads the templates of its type from the settings database. GUI thread only.
//
//   list->InitScheduleList(kTemplateRecord);
//   list->ShowRowTemplate(week, templetId);      // for each stored row
//   int tindex[7]; list->Selection(tindex);       // for the save

#include <QComboBox>
#include <QTableWidget>

// The in-cell drop-down of one weekday row.
class CScheduleComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CScheduleComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
    int m_nRow = -1;
    int m_nValue = -1;  // the dialogs keep the camera id here

protected:
    void wheelEvent(QWheelEvent* e) override;  // never changes the choice by the wheel
};

class CScheduleListCtrl : public QTableWidget {
    Q_OBJECT
public:
    explicit CScheduleListCtrl(QWidget* parent = nullptr);

    void InitScheduleList(int type);
    // Every row to "Null Template" with empty slots.
    void ResetScheduleRows();
    // Shows the template with that id in the weekday's row (a missing template shows as empty
    // "Null Template").
    void ShowRowTemplate(int week, int templetId);
    void ClearRowSlots(int row, int tindex);
    // Reloads the nine names of every drop-down (stored comments over the default names).
    void RefreshTemplateNames();
    // The chosen tindex of every weekday.
    void Selection(int tindexByWeekday[7]) const;
    CScheduleComboBox* Combo(int row) const;
    void SetComboValue(int value);

signals:
    // The operator chose another template in a row; the row's slots already show it.
    void RowTemplateChanged(int row);

protected:
    void wheelEvent(QWheelEvent* e) override;

private:
    void OnRowTemplateChanged(int row);
    int m_nType = 0;
};
