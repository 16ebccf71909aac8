#pragma once

// The log manager: rows of the event or the alarm log between two moments, newest first, all at
// once; export as CSV (all listed or the selected rows), delete the selected rows or all listed.
// Opened modally from Tools > Log Management after the rights check. GUI thread only.

#include <QDialog>
#include <functional>
#include <vector>

class CReportListCtrl;
class QComboBox;
class QDateEdit;
class QTimeEdit;
class QPushButton;

class CLogManagerDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLogManagerDlg(QWidget* parent = nullptr);

    // Asks where to save the export (empty: cancelled); tests answer it. An empty function
    // restores the file dialog.
    using SavePathHook = std::function<QString(QWidget* parent)>;
    static void SetSavePathHook(SavePathHook hook);

    // Menu commands of the list's pop-up menu.
    enum Command { ID_LOG_EXPORT = 32911, ID_LOG_DELETE = 32774, ID_LOG_DELETE_ALL = 32776 };

    CReportListCtrl* List() const { return m_pList; }
    QComboBox* TypeCombo() const { return m_pType; }
    QDateEdit* StartDate() const { return m_pStartDate; }
    QDateEdit* EndDate() const { return m_pEndDate; }
    QTimeEdit* StartTime() const { return m_pStartTime; }
    QTimeEdit* EndTime() const { return m_pEndTime; }
    QPushButton* SearchButton() const { return m_pSearch; }
    QPushButton* ExportButton() const { return m_pExport; }

    void OnSearch();
    void OnExportButton();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void OnListMenu(const QPoint& at);
    void OnDelete();
    void OnDeleteAll();
    // Writes the title line and the given rows; false when cancelled or not written.
    bool ExportRows(const std::vector<int>& rows);
    std::vector<int> SelectedRows() const;
    void Layout();

    CReportListCtrl* m_pList = nullptr;
    QComboBox* m_pType = nullptr;
    QDateEdit* m_pStartDate = nullptr;
    QDateEdit* m_pEndDate = nullptr;
    QTimeEdit* m_pStartTime = nullptr;
    QTimeEdit* m_pEndTime = nullptr;
    QPushButton* m_pSearch = nullptr;
    QPushButton* m_pExport = nullptr;
};

// Registers the dialog with the main frame's Tools > Log Management command.
void RegisterLogManager();
