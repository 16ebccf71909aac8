#pragma once

// "Copy Schedule": copies the source camera's week schedule, and as chosen its enable flag and
// (alarm schedules) its alarm actions and motion area, to the cameras ticked in the tree; each
// target is pushed into the engine and reported to the main window. GUI thread only.
//
//   CCopyScheduleDlg dlg(2 /* alarm */, sourceId, this); dlg.exec();

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CCopyScheduleDlg : public QDialog {
    Q_OBJECT
public:
    // type 1 record schedule, 2 alarm schedule and alarm settings.
    CCopyScheduleDlg(int type, int sourceCameraId, QWidget* parent = nullptr);

    QTreeWidget* Tree() const { return m_pTree; }
    QCheckBox* EnableCheck() const { return m_pEnable; }
    QCheckBox* ActionCheck() const { return m_pAction; }
    QCheckBox* MotionCheck() const { return m_pMotion; }
    QCheckBox* SelectAllCheck() const { return m_pSelectAll; }
    QPushButton* SaveButton() const { return m_pSave; }
    QPushButton* CancelButton() const { return m_pCancel; }

public slots:
    void accept() override;  // Save: the dialog stays open

private:
    void OnItemChanged(QTreeWidgetItem* item);

    int m_nType;
    int m_nSource;
    bool m_bInChange = false;
    bool m_bToggledByBox = false;
    QTreeWidget* m_pTree = nullptr;
    QCheckBox* m_pAction = nullptr;
    QCheckBox* m_pEnable = nullptr;
    QCheckBox* m_pMotion = nullptr;
    QCheckBox* m_pSelectAll = nullptr;
    QPushButton* m_pSave = nullptr;
    QPushButton* m_pCancel = nullptr;
};
