#pragma once

// What the record schedule and the alarm schedule dialogs share: the camera tree with its menu,
// the current camera, the "Enable" check, the week schedule table, Time Template, Copy To,
// Apply, OK and Cancel. The two dialogs add their own settings through the virtuals. GUI
// thread only.

#include <QDialog>

#include "core/db/Records.h"

class CScheduleListCtrl;
class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

class CScheduleSetDlg : public QDialog {
    Q_OBJECT
public:
    int CurrentCamera() const { return m_nCurrent; }
    // Selects and loads the camera (as a click in the tree would); false when it is not listed.
    bool SelectCamera(int cameraId);
    // Saves the current camera. 1 saved, 0 no camera, -1 a statement failed (already told).
    int Save();

    QTreeWidget* Tree() const { return m_pTree; }
    CScheduleListCtrl* List() const { return m_pList; }
    QCheckBox* EnableCheck() const { return m_pEnable; }
    QPushButton* ApplyButton() const { return m_pApply; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }
    QPushButton* TemplateButton() const { return m_pTemplate; }
    QPushButton* CopyButton() const { return m_pCopy; }

public slots:
    void accept() override;

protected:
    // templateType 0 record, 1 alarm.
    CScheduleSetDlg(int templateType, QWidget* parent);
    // Builds the common controls; extra goes to the right of the table's column.
    void BuildCommon(const QString& caption, int captionId, QWidget* extra);
    // Runs after the constructor of the derived dialog: tree, first camera.
    void Start(const QString& section);

    bool eventFilter(QObject* watched, QEvent* e) override;

    virtual int EnableOf(const CameraRecord& cam) const = 0;
    virtual int WriteEnable(int cameraId, int value) = 0;
    virtual int Push(int cameraId, int enable) = 0;
    virtual int NotifyMessage() const = 0;
    virtual int CopyType() const = 0;
    virtual void LoadExtra(int /*cameraId*/) {}
    virtual int SaveExtra(int /*cameraId*/) { return 0; }
    // Enables or disables the controls that follow the "Enable" check.
    virtual void UpdateEnableStates(bool on);

    void MarkChanged();
    void LoadCurrent();
    void OnEnable();

    int m_nType;
    int m_nCurrent = -1;
    bool m_bApplied = false;

private:
    void OnApply();
    void OnTimeTemplate();
    void OnCopyTo();
    void OnTreeMenu(const QPoint& pos);
    void SetEnableAndPush(int cameraId, int value);

    QTreeWidget* m_pTree = nullptr;
    CScheduleListCtrl* m_pList = nullptr;
    QCheckBox* m_pEnable = nullptr;
    QPushButton* m_pTemplate = nullptr;
    QPushButton* m_pApply = nullptr;
    QPushButton* m_pCopy = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    QVBoxLayout* m_pRight = nullptr;
};
