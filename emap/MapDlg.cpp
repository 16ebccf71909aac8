/*
 * Builds the Map page from the group tree and the map panel. The tree is filled from the database
 * with group and camera items, told apart by item roles. The view's device events add, move,
 * refresh or remove camera items and mirror names and status onto the map icons. A camera item
 * dropped on the canvas arrives as UWM_TREE_DROP through customEvent and is placed after the
 * rights and lock checks. The item-id role holds a group id on group items and a camera id on
 * camera items, so readers check the is-camera role first.
 */
#include "emap/MapDlg.h"

#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <string>

#include "core/controls/DragTreeCtrl.h"
#include "core/db/Db.h"
#include "core/lang/Language.h"
#include "core/log/Trace.h"
#include "core/messages/Messages.h"
#include "core/services/Globals.h"
#include "core/services/ShellOpen.h"
#include "devices/DeviceOpeners.h"
#include "emap/MapLock.h"
#include "emap/MapPanelDlg.h"
#include "emap/MapWnd.h"
#include "live/DeviceTreeItems.h"
#include "shell/MainFrame.h"
#include "users/rights/UserRights.h"

namespace {

QIcon TreeIcon(int image) {
    return live::DeviceTreeIcon(image);
}

}  // namespace

CMapDlg::CMapDlg(QWidget* parent) : CPageBase(parent) {
    setProperty("ctrlId", 185u);
    m_pTree = new CDragTreeCtrl(this);
    m_pTree->setProperty("ctrlId", 1033u);
    m_pTree->setHeaderHidden(true);
    m_pTree->setIconSize(QSize(20, 20));
    m_pTree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pTree->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(229, 237, 240); }"));
    connect(m_pTree, &QWidget::customContextMenuRequested, this, &CMapDlg::OnTreeMenu);
    m_pPanel = new CMapPanelDlg(this);
    FillTree();
    LayoutPage();
}

// ---------------------------------------------------------------------------------------------
// Tree

void CMapDlg::FillTree() {
    m_pTree->clear();
    live::GroupTree tree;
    // When loading fails, the tree is left empty.
    if (DbLoadGroupTree(&tree) != 0) {
        return;
    }
    // FillGroupTree calls back into AddCameraItem with a camera id and its group item, so camera
    // rows are built by this class.
    live::FillGroupTree(m_pTree, tree, kItemIdRole, kItemIsCameraRole,
                        [this](int id, QTreeWidgetItem* group) { AddCameraItem(id, group); });
}

QTreeWidgetItem* CMapDlg::AddCameraItem(int cameraId, QTreeWidgetItem* groupItem) {
    DeviceRecord device{};
    DbGetDeviceByCameraId(cameraId, &device);
    CameraRecord row{};
    DbGetCameraById(cameraId, &row);
    // A stored status of "2" is written back as 1 and the row read again, so the item carries the
    // rewritten status.
    if (std::string(row.status) == "2") {
        DbSetCameraStatus(cameraId, 1);
        DbGetCameraById(cameraId, &row);
    }
    auto* item = new QTreeWidgetItem(groupItem);
    item->setText(0, QString::fromUtf8(device.name));
    item->setData(0, kItemIdRole, cameraId);
    item->setData(0, kItemIsCameraRole, true);
    item->setData(0, kItemStatusRole, QString::fromUtf8(row.status));
    // Picks image 4 for status "0" and 1 for anything else. SetItemStatus asks
    // live::DeviceTreeImage instead.
    item->setIcon(0, TreeIcon(std::string(row.status) == "0" ? 4 : 1));
    return item;
}

void CMapDlg::SetItemStatus(QTreeWidgetItem* item, const char* status) {
    item->setData(0, kItemStatusRole, QString::fromUtf8(status));
    item->setIcon(0, TreeIcon(live::DeviceTreeImage(status)));
}

QTreeWidgetItem* CMapDlg::FindGroupItem(int groupId) const {
    QTreeWidgetItem* g = live::FindGroupItem(m_pTree, groupId, kItemIdRole);
    if (g == nullptr) {
        // A missing group is logged; the callers in UpdateCameraItem then skip adding the camera.
        TraceA(1, "Not Find Group(%d).", groupId);
    }
    return g;
}

QTreeWidgetItem* CMapDlg::FindCameraItem(int cameraId) const {
    return live::FindCameraItem(m_pTree, cameraId, kItemIdRole);
}

void CMapDlg::AddGroupItem(int groupId) {
    GroupRecord group{};
    if (DbGetGroupById(groupId, &group) != 0) {
        return;
    }
    live::NewGroupItem(m_pTree, groupId, live::GroupItemText(group), kItemIdRole, kItemIsCameraRole)
        ->setExpanded(true);
}

void CMapDlg::DeleteGroupItem(int groupId) {
    delete live::FindGroupItem(m_pTree, groupId, kItemIdRole);
}

void CMapDlg::RenameGroupItem(int groupId) {
    live::RenameGroupItems(m_pTree, groupId, kItemIdRole);
}

// Chooses by kind: 0 adds the camera under its group, 1 removes it, 2 refreshes name, group and
// status, and 4 refreshes status only. Other kinds do nothing.
void CMapDlg::UpdateCameraItem(int kind, int cameraId) {
    CMapWnd* canvas = m_pPanel->Canvas();
    switch (kind) {
        case 0: {
            int groupId = 0;
            DbGetCameraGroupId(cameraId, &groupId);
            if (QTreeWidgetItem* group = FindGroupItem(groupId)) {
                AddCameraItem(cameraId, group);
                group->setExpanded(true);
            }
            break;
        }
        case 1:
            m_pPanel->RemoveCamera(cameraId);
            // FindCameraItem returns one item per call, so the loop deletes until no item with the
            // id is left. Deleting a QTreeWidgetItem takes it out of the tree.
            while (QTreeWidgetItem* item = FindCameraItem(cameraId)) {
                delete item;
            }
            break;
        case 2: {
            QTreeWidgetItem* item = FindCameraItem(cameraId);
            CameraRecord row{};
            DeviceRecord device{};
            DbGetCameraById(cameraId, &row);
            DbGetDeviceByCameraId(cameraId, &device);
            const QString name = QString::fromUtf8(device.name);
            if (item != nullptr) {
                int groupId = 0;
                DbGetCameraGroupId(cameraId, &groupId);
                // The item stays only while its parent's id equals the group now stored. Otherwise
                // it is deleted and re-added, e.g. a camera moved from group 3 to group 5
                // reappears under 5.
                if (item->parent() != nullptr && item->parent()->data(0, kItemIdRole).toInt() == groupId) {
                    item->setText(0, name);
                    const QString old = item->data(0, kItemStatusRole).toString();
                    // The icon is rebuilt only when the status text changed.
                    if (old != QString::fromUtf8(row.status)) {
                        item->setData(0, kItemStatusRole, QString::fromUtf8(row.status));
                        item->setIcon(0, TreeIcon(std::string(row.status) != "0" ? 1 : 4));
                    }
                } else {
                    delete item;
                    if (QTreeWidgetItem* group = FindGroupItem(groupId)) {
                        AddCameraItem(cameraId, group);
                        group->setExpanded(true);
                    }
                }
            }
            // The map icon is updated even when the tree holds no item for the camera.
            canvas->SetIconText(cameraId, name);
            canvas->SetIconStatus(cameraId, row.status);
            break;
        }
        case 4: {
            CameraRecord row{};
            // A camera the database does not return leaves both the tree and the icon as they are.
            if (DbGetCameraById(cameraId, &row) != 0) {
                break;
            }
            if (QTreeWidgetItem* item = FindCameraItem(cameraId)) {
                SetItemStatus(item, row.status);
            }
            canvas->SetIconStatus(cameraId, row.status);
            break;
        }
        default:
            break;
    }
}

void CMapDlg::OnCameraAlarm(int cameraId) {
    m_pPanel->Canvas()->SetIconAlarm(cameraId);
}

// ---------------------------------------------------------------------------------------------
// Drop and menu

void CMapDlg::OnTreeDrop(QTreeWidgetItem* item, const QPoint& globalPoint) {
    // Non-camera items and points outside the canvas return silently, before any prompt. Rights
    // are checked before the lock, so a user without rights never also sees the lock prompt.
    if (item == nullptr || !item->data(0, kItemIsCameraRole).toBool()) {
        return;
    }
    if (!m_pPanel->GetCanvasScreenRect().contains(globalPoint)) {
        return;
    }
    if (CheckUserRights(this) != 1 || emap::RefuseWhileLocked(this)) {
        return;
    }
    m_pPanel->Canvas()->DropCamera(item->data(0, kItemIdRole).toInt(), globalPoint);
}

void CMapDlg::OnTreeMenu(const QPoint& pos) {
    // Without a login, no menu opens.
    if (!g_bLoggedIn) {
        return;
    }
    QTreeWidgetItem* item = m_pTree->itemAt(pos);
    const bool onCamera = item != nullptr && item->data(0, kItemIsCameraRole).toBool();
    QMenu menu(this);
    auto add = [&menu](unsigned id, const char* text) {
        QAction* a = menu.addAction(QString::fromUtf8(text));
        a->setProperty("cmdId", id);
        return a;
    };
    QAction* settings = add(32812, "&Device Settings");
    QAction* search = add(32836, "&Search Device");
    // Info and web stay null unless the click was on a camera. The null test on chosen comes
    // first, so a dismissed menu never matches them.
    QAction* info = nullptr;
    QAction* web = nullptr;
    CameraRecord row{};
    if (onCamera) {
        DbGetCameraById(item->data(0, kItemIdRole).toInt(), &row);
        menu.addSeparator();
        info = add(32842, "&Device Information");
        web = add(32841, "&Browsing Web");
        const std::string type(row.type);
        // Browsing is disabled for camera types "1" and "3".
        web->setEnabled(type != "1" && type != "3");
    }
    TranslateMenu(&menu, QStringLiteral("LIVEDEVICEPOPMENU"));
    QAction* chosen = menu.exec(m_pTree->viewport()->mapToGlobal(pos));
    auto* frame = qobject_cast<CMainFrame*>(window());
    if (chosen == nullptr) {
        return;
    }
    if (chosen == settings || chosen == search) {
        // The main frame checks the rights and opens the dialog its command names.
        if (frame != nullptr) {
            frame->OnCommand(chosen == settings ? ID_DEVICE_MANAGER : ID_SEARCH_DEVICE);
        } else {
            CheckUserRights(this);
        }
    } else if (chosen == info) {
        devices::OpenDeviceInformation(this, row.id);
    } else if (chosen == web) {
        // The host part only, opened later by the Live page's UI poll turn.
        if (!live::SetOpenWebPage(QString::fromUtf8(row.ip))) {
            TraceA(1, "Browsing Web: not an address: %s", row.ip);
        }
    }
}

void CMapDlg::customEvent(QEvent* e) {
    if (UwmMessageOf(e) == UWM_TREE_DROP) {
        const auto* ev = static_cast<UwmEvent*>(e);
        // WParam carries the item and LParam a pointer to the global release point, as the tree
        // sends them. A null point drops the event.
        const auto* point = reinterpret_cast<const QPoint*>(ev->LParam());
        if (point != nullptr) {
            OnTreeDrop(reinterpret_cast<QTreeWidgetItem*>(ev->WParam()), *point);
        }
        return;
    }
    CPageBase::customEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Page

void CMapDlg::LayoutPage() {
    m_pTree->setGeometry(0, 0, kTreeWidth, height());
    // Example: a page 200 wide puts the panel at x 240 with width 0; the clamp keeps the width
    // from going negative.
    m_pPanel->setGeometry(kTreeWidth, 0, std::max(0, width() - kTreeWidth), height());
    m_pPanel->show();
}

void CMapDlg::resizeEvent(QResizeEvent* e) {
    CPageBase::resizeEvent(e);
    LayoutPage();
}

void CMapDlg::hideEvent(QHideEvent* e) {
    // Leaving the page closes the map's previews.
    m_pPanel->Canvas()->ClosePreviews();
    CPageBase::hideEvent(e);
}

void CMapDlg::ApplyLanguage() {
    TranslateWindow(this, QStringLiteral("MAPDLG"));
    m_pPanel->ApplyLanguage();
    // Group labels are rebuilt after the panel's tooltips, in the new language.
    live::RelabelGroupItems(m_pTree, kItemIdRole);
}
