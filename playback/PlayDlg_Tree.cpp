// The Playback page: the device tree, its device events and its menu.
#include "playback/PlayDlg.h"

#include <QMenu>

#include "core/common/RecordNames.h"
#include "core/common/RecordRoot.h"
#include "core/controls/Edits.h"
#include "core/controls/ImageButton.h"
#include "core/controls/Prompt.h"
#include "core/controls/ReportListCtrl.h"
#include "core/controls/Resources.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/lang/Language.h"
#include "core/services/Globals.h"
#include "core/services/ShellOpen.h"
#include "live/DeviceTreeItems.h"
#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"
#include "playback/PlayToolBar.h"
#include "playback/PlayWindowDlg.h"
#include "playback/PlaybackDialogs.h"
#include "playback/PlaybackGlobals.h"
#include "playback/PlaybackTree.h"
#include "playback/SearchPages.h"
#include "playback/TimeRulerCtrl.h"
#include "playback/TimelineListCtrl.h"
#include "shell/MainFrame.h"
#include "users/rights/UserRights.h"

namespace {

// Item data role holding the group id on top-level items and the camera id on their children; the
// same role is passed to every live:: lookup, so those find items by it.
constexpr int kIdRole = Qt::UserRole;
// True on camera items and false on group items; CheckedCameras and OnTreeMenu use it to tell the
// two apart.
constexpr int kIsCameraRole = Qt::UserRole + 1;

QIcon StatusIcon(const char* status) {
    return live::DeviceTreeIcon(live::DeviceTreeImage(status));
}

// Function-local static, shared by every CPlayDlg; it stays empty until SetDeviceInfoOpener is
// called, and while it is empty the menu's Device Information entry is disabled.
CPlayDlg::DeviceInfoOpener& InfoOpener() {
    static CPlayDlg::DeviceInfoOpener o;
    return o;
}

}  // namespace

void CPlayDlg::SetDeviceInfoOpener(DeviceInfoOpener opener) {
    InfoOpener() = std::move(opener);
}

// Adds nothing and returns nullptr when the camera row cannot be read; the device lookup's result
// is not checked, so the label comes from whatever the value-initialised record holds.
QTreeWidgetItem* CPlayDlg::AddCameraItem(QTreeWidgetItem* group, int cameraId) {
    CameraRecord row{};
    if (DbGetCameraById(cameraId, &row) != 0) {
        return nullptr;
    }
    DeviceRecord device{};
    DbGetDeviceByCameraId(cameraId, &device);
    auto* item = new QTreeWidgetItem(group);
    item->setText(0, QString::fromUtf8(device.name));
    item->setData(0, kIdRole, cameraId);
    item->setData(0, kIsCameraRole, true);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    // Status "2" is drawn with the icon of "1"; every other status passes through unchanged.
    item->setIcon(0, StatusIcon(std::strcmp(row.status, "2") == 0 ? "1" : row.status));
    return item;
}

// Rebuilds from the database: each group becomes a top-level item with its cameras as children,
// all expanded; because the tree is cleared first, a failed group read leaves it empty.
void CPlayDlg::BuildDeviceTree() {
    m_pTree->clear();
    GroupRecord* groups = nullptr;
    int groupCount = 0;
    if (DbGetGroups(&groups, &groupCount) != 0) {
        return;
    }
    for (int g = 0; g < groupCount; ++g) {
        AddGroupItem(groups[g].id);
        QTreeWidgetItem* groupItem = FindGroupItem(groups[g].id);
        int* ids = nullptr;
        int idCount = 0;
        if (DbGetGroupCameraIds(groups[g].id, &ids, &idCount) == 0) {
            for (int k = 0; k < idCount; ++k) {
                AddCameraItem(groupItem, ids[k]);
            }
            // The id and group arrays handed back by the Db calls belong to the caller and are
            // freed here with delete[].
            delete[] ids;
        }
        groupItem->setExpanded(true);
    }
    delete[] groups;
}

QTreeWidgetItem* CPlayDlg::FindGroupItem(int groupId) const {
    return live::FindGroupItem(m_pTree, groupId, kIdRole);
}

QTreeWidgetItem* CPlayDlg::FindCameraItem(int cameraId) const {
    return live::FindCameraItem(m_pTree, cameraId, kIdRole);
}

// Does nothing if the group cannot be read or already has an item, so a repeated id still yields
// one item.
void CPlayDlg::AddGroupItem(int groupId) {
    GroupRecord group{};
    if (DbGetGroupById(groupId, &group) != 0 || FindGroupItem(groupId) != nullptr) {
        return;
    }
    auto* item = new QTreeWidgetItem(m_pTree);
    item->setText(0, live::GroupItemText(group));
    item->setData(0, kIdRole, groupId);
    item->setData(0, kIsCameraRole, false);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setExpanded(true);
}

void CPlayDlg::DeleteGroupItem(int groupId) {
    // Deleting a QTreeWidgetItem removes it and its camera children from the tree; when the group
    // is not shown, nullptr is deleted, which does nothing.
    delete FindGroupItem(groupId);
}

void CPlayDlg::RenameGroupItem(int groupId) {
    live::RenameGroupItems(m_pTree, groupId, kIdRole);
}

void CPlayDlg::RelabelGroups() {
    live::RelabelGroupItems(m_pTree, kIdRole);
}

// Applies one camera event by kind: 0 adds the camera, 1 removes it, 2 renames, re-icons or moves
// it, and 4 refreshes its status icon; any other kind is ignored.
void CPlayDlg::UpdateCameraItem(int kind, int cameraId) {
    switch (kind) {
        case 0: {
            int groupId = -1;
            DbGetCameraGroupId(cameraId, &groupId);
            // Adds only when the camera's group is shown and the camera is not, so a repeated
            // event never creates a second item.
            if (QTreeWidgetItem* g = FindGroupItem(groupId);
                g != nullptr && FindCameraItem(cameraId) == nullptr) {
                AddCameraItem(g, cameraId);
            }
            break;
        }
        case 1:
            delete FindCameraItem(cameraId);
            break;
        case 2: {
            QTreeWidgetItem* item = FindCameraItem(cameraId);
            live::CameraChange change;
            if (!live::ReadCameraChange(item, cameraId, kIdRole, &change)) {
                return;
            }
            const CameraRecord& row = change.row;
            const DeviceRecord& device = change.device;
            if (change.groupChanged) {
                // The check state is read before the item is deleted so the moved camera keeps its
                // selection in the new group; if that group is not shown, the camera just leaves
                // the tree.
                const Qt::CheckState check = item->checkState(0);
                delete item;
                if (QTreeWidgetItem* g = FindGroupItem(change.groupId)) {
                    if (QTreeWidgetItem* moved = AddCameraItem(g, cameraId)) {
                        moved->setCheckState(0, check);
                    }
                }
            } else {
                item->setText(0, QString::fromUtf8(device.name));
                // Here any status other than "0" shows the "1" icon, unlike AddCameraItem, which
                // folds only "2".
                item->setIcon(0, StatusIcon(std::strcmp(row.status, "0") != 0 ? "1" : "0"));
            }
            break;
        }
        case 4: {
            QTreeWidgetItem* item = FindCameraItem(cameraId);
            CameraRecord row{};
            if (item != nullptr && DbGetCameraById(cameraId, &row) == 0) {
                item->setIcon(0, StatusIcon(row.status));
            }
            break;
        }
        default:
            break;
    }
}

// Looks only two levels deep, groups and their direct children, and returns checked camera ids in
// tree order; a group's own check state is never read.
std::vector<int> CPlayDlg::CheckedCameras() const {
    std::vector<int> ids;
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = m_pTree->topLevelItem(i);
        for (int k = 0; k < g->childCount(); ++k) {
            QTreeWidgetItem* c = g->child(k);
            if (c->data(0, kIsCameraRole).toBool() && c->checkState(0) == Qt::Checked) {
                ids.push_back(c->data(0, kIdRole).toInt());
            }
        }
    }
    return ids;
}

void CPlayDlg::OnTreeMenu(const QPoint& pos) {
    QTreeWidgetItem* item = m_pTree->itemAt(pos);
    const bool onCamera = item != nullptr && item->data(0, kIsCameraRole).toBool();
    QMenu menu(this);
    // Each action carries its command id in the "cmdId" property next to its English text.
    auto add = [&menu](unsigned id, const char* text) {
        QAction* a = menu.addAction(QString::fromUtf8(text));
        a->setProperty("cmdId", id);
        return a;
    };
    // Device settings and search are the main window's dialogs (with its rights check).
    auto* frame = qobject_cast<CMainFrame*>(window());
    // An entry is enabled only when the main window exists and its own action with that id is
    // enabled, so that window's rights check carries over; a disabled entry cannot be chosen, so
    // frame is non-null wherever it is used below.
    auto frameHas = [frame](int id) {
        QAction* a = frame != nullptr ? frame->Action(id) : nullptr;
        return a != nullptr && a->isEnabled();
    };
    QAction* settings = add(32812, "&Device Settings");
    settings->setEnabled(frameHas(ID_DEVICE_MANAGER));
    QAction* search = add(32836, "&Search Device");
    search->setEnabled(frameHas(ID_SEARCH_DEVICE));
    QAction* info = nullptr;
    QAction* web = nullptr;
    CameraRecord row{};
    // 0 when the click missed a camera; it is only used when the camera entries were added.
    const int cameraId = onCamera ? item->data(0, kIdRole).toInt() : 0;
    if (onCamera && DbGetCameraById(cameraId, &row) == 0) {
        menu.addSeparator();
        info = add(32842, "&Device Information");
        info->setEnabled(static_cast<bool>(InfoOpener()));
        web = add(32841, "&Browsing Web");
        // Browsing Web stays disabled for camera types "1" and "3".
        web->setEnabled(std::strcmp(row.type, "1") != 0 && std::strcmp(row.type, "3") != 0);
    }
    // Translated after every entry is added, so each one gets its text from the menu's language
    // section.
    TranslateMenu(&menu, QStringLiteral("LIVEDEVICEPOPMENU"));
    QAction* chosen = menu.exec(m_pTree->viewport()->mapToGlobal(pos));
    // exec returns nullptr when the menu is dismissed; the viewport is repainted then.
    if (chosen == nullptr) {
        m_pTree->viewport()->update();
    } else if (chosen == settings) {
        frame->OnCommand(ID_DEVICE_MANAGER);
    } else if (chosen == search) {
        frame->OnCommand(ID_SEARCH_DEVICE);
    } else if (chosen == info) {
        InfoOpener()(this, cameraId);
    } else if (chosen == web) {
        // Queued like the Live and Map trees' request: the Live page's poll turn opens it through
        // the one checked path (the address as the host of an http URL, nothing else).
        if (!live::SetOpenWebPage(QString::fromUtf8(row.ip))) {
            // Prompt 900064 is shown only when the request could not be queued.
            ShowPrompt(this, PromptText(900064, "Failed!"));
        }
    }
}
