// The Map page: the device tree of groups and cameras in a 240-pixel column and the map panel
// over the rest. Cameras dragged from the tree are placed on the map; the view's device events
// keep the tree and the map icons in step with the other pages. Leaving the page closes the
// map's previews. GUI thread only.
#pragma once

#include "shell/Pages.h"

class CDragTreeCtrl;
class CMapPanelDlg;
class QTreeWidgetItem;

class CMapDlg : public CPageBase {
    Q_OBJECT
public:
    static constexpr int kTreeWidth = 240;
    static constexpr int kItemIdRole = Qt::UserRole;
    static constexpr int kItemIsCameraRole = Qt::UserRole + 1;
    static constexpr int kItemStatusRole = Qt::UserRole + 2;

    explicit CMapDlg(QWidget* parent = nullptr);

    void FillTree();
    void UpdateCameraItem(int kind, int cameraId) override;
    void AddGroupItem(int groupId) override;
    void DeleteGroupItem(int groupId) override;
    void RenameGroupItem(int groupId) override;
    void ApplyLanguage() override;

    // A camera dropped from the tree at a screen point.
    void OnTreeDrop(QTreeWidgetItem* item, const QPoint& globalPoint);
    // A camera reported motion: its icon shows the alarm for a while.
    void OnCameraAlarm(int cameraId);

    CDragTreeCtrl* Tree() const { return m_pTree; }
    CMapPanelDlg* Panel() const { return m_pPanel; }
    QTreeWidgetItem* FindGroupItem(int groupId) const;
    QTreeWidgetItem* FindCameraItem(int cameraId) const;

protected:
    void customEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QTreeWidgetItem* AddCameraItem(int cameraId, QTreeWidgetItem* groupItem);
    void SetItemStatus(QTreeWidgetItem* item, const char* status);
    void OnTreeMenu(const QPoint& pos);
    void LayoutPage();

    CDragTreeCtrl* m_pTree = nullptr;
    CMapPanelDlg* m_pPanel = nullptr;
};
