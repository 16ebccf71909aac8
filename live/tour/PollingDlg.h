// "Carousel Setup": the modal dialog in which the operator picks up to 10 cameras, each with its
// seconds, for the tour of one grid position of one grid size, and switches the tour on or off.
// OK stores the row of table round (a new row when the position has none); Cancel stores
// nothing. GUI thread only.
#pragma once

#include <QDialog>

class CReportListCtrl;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class CPollingDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPollingDlg(QWidget* parent = nullptr);

    // Set before the dialog is shown: the row edited (0 or less: none yet), grid position, size.
    void SetRoundId(int id) { m_nRoundId = id; }
    void SetViewIndex(int index) { m_nViewIndex = index; }
    void SetViewNum(int num) { m_nViewNum = num; }

    static constexpr int kMaxEntries = 10;
    static constexpr int kMinSeconds = 5;
    static constexpr int kMaxSeconds = 3600;
    static constexpr int kDefaultSeconds = 10;
    // The bounds of a time text: empty gives 10, below 5 gives 5, above 3600 gives 3600.
    static int BoundSeconds(const QString& text);

    // The rows as they stand: camera id and seconds (tests and the save read them).
    int RowCount() const;
    int RowCamera(int row) const;
    int RowSeconds(int row) const;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void InitDialog();
    void FillTree();
    bool AddRow(int cameraId, int seconds);
    int DefaultSeconds() const;
    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();
    void OnMove(int delta);
    void OnEnable();
    void OnDefaultTimeLeft();
    void ApplySelectedTime();
    void OnRowSelected();
    void StepSelectedTime(int delta);
    void StepDefaultTime(int delta);
    int SelectedRow() const;
    void UpdateButtons();
    void SetRowSeconds(int row, int seconds);

    QTreeWidget* m_pTree = nullptr;
    CReportListCtrl* m_pList = nullptr;
    QLineEdit* m_pDefaultTime = nullptr;
    QLineEdit* m_pSelectedTime = nullptr;
    QCheckBox* m_pEnable = nullptr;
    QPushButton *m_pAdd = nullptr, *m_pAddAll = nullptr, *m_pRemove = nullptr, *m_pRemoveAll = nullptr;
    QPushButton *m_pMoveUp = nullptr, *m_pMoveDown = nullptr;
    QToolButton *m_pDefaultUp = nullptr, *m_pDefaultDown = nullptr;
    QToolButton *m_pSelectedUp = nullptr, *m_pSelectedDown = nullptr;

    int m_nRoundId = 0;
    int m_nViewIndex = 0;
    int m_nViewNum = 0;
    int m_nDefaultSpin = kDefaultSeconds;  // the default time's spin keeps its own position
    int m_nTimer = 0;
    int m_nTicks = 0;
    bool m_bInited = false;
};
