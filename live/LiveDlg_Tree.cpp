// The Live page: the device tree, device events and the tree's menu.
#include "live/LiveDlg.h"

#include <QMenu>
#include <QMetaMethod>

#include "core/controls/DragTreeCtrl.h"
#include "core/controls/Prompt.h"
#include "core/db/ParamKeys.h"
#include "core/lang/Language.h"
#include "core/messages/Messages.h"
#include "devices/DeviceOpeners.h"
#include "live/D3DRenderer.h"
#include "live/DeviceTreeItems.h"
#include "live/EngineLink.h"
#include "live/LayoutCatalog.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlgShared.h"
#include "live/LiveGlobals.h"
#include "live/LiveText.h"
#include "live/VideoGeometry.h"
#include "live/VideoWnd.h"
#include "live/ptz/PtzPanelDlg.h"
#include "live/toolbar/LiveToolBar.h"
#include "live/uipoll/AlarmPopups.h"
#include "live/uipoll/UiPoll.h"
#include "live/worker/CameraRows.h"
#include "live/worker/EngineCameras.h"
#include "live/worker/LiveStore.h"
#include "live/worker/LiveWorker.h"

using namespace live;

namespace {

// Groups and cameras both keep their id under kItemIdRole; kItemIsCameraRole tells camera items
// apart.
constexpr int kItemIdRole = Qt::UserRole;
constexpr int kItemIsCameraRole = Qt::UserRole + 1;

QIcon StatusIcon(int image) {
    return DeviceTreeIcon(image);
}

}  // namespace

void CLiveDlg::SetItemImage(QTreeWidgetItem* item, const char* status) {
    item->setIcon(0, StatusIcon(DeviceTreeImage(status)));
}

QTreeWidgetItem* CLiveDlg::FindGroupItem(int groupId) {
    QTreeWidgetItem* g = live::FindGroupItem(m_pTree, groupId, kItemIdRole);
    if (g == nullptr) {
        LiveTrace("Not Find Group(%d).", groupId);
    }
    return g;
}

QTreeWidgetItem* CLiveDlg::FindCameraItem(int cameraId) {
    return live::FindCameraItem(m_pTree, cameraId, kItemIdRole);
}

// Gives the cached record of the camera's tree item, or nullptr when the item or its cache entry
// is missing.
const CameraRecord* CLiveDlg::TreeRecord(int cameraId) {
    QTreeWidgetItem* item = FindCameraItem(cameraId);
    auto it = m_TreeRecords.find(item);
    return it == m_TreeRecords.end() ? nullptr : &it->second;
}

QTreeWidgetItem* CLiveDlg::InsertCameraItem(int cameraId, QTreeWidgetItem* groupItem) {
    DeviceRecord device{};
    LiveStore().DbGetDeviceByCameraId(cameraId, &device);
    CameraRecord row{};
    LiveStore().DbGetCameraById(cameraId, &row);
    // Status "2" is reset to 1 in the database and the row is read again so the cache holds the
    // new status.
    if (IsStatus(row, "2")) {
        // Every start begins with cameras marked online.
        LiveStore().DbSetCameraStatus(cameraId, 1);
        LiveStore().DbGetCameraById(cameraId, &row);
    }
    auto* item = new QTreeWidgetItem(groupItem);
    item->setText(0, QString::fromUtf8(device.name));
    item->setData(0, kItemIdRole, cameraId);
    item->setData(0, kItemIsCameraRole, true);
    // Status "0" gets image 4 and any other status image 1.
    item->setIcon(0, StatusIcon(IsStatus(row, "0") ? 4 : 1));
    m_TreeRecords[item] = row;
    return item;
}

void CLiveDlg::BuildDeviceTree() {
    // Tree and cache are cleared together so no cache key outlives its item. If the group load
    // fails, the tree stays empty.
    m_pTree->clear();
    m_TreeRecords.clear();
    live::GroupTree tree;
    if (LiveStore().DbLoadGroupTree(&tree) != 0) {
        return;
    }
    FillGroupTree(m_pTree, tree, kItemIdRole, kItemIsCameraRole,
                  [this](int id, QTreeWidgetItem* group) { InsertCameraItem(id, group); });
}

void CLiveDlg::AddGroupItem(int groupId) {
    GroupRecord group{};
    if (LiveStore().DbGetGroupById(groupId, &group) != 0) {
        return;
    }
    NewGroupItem(m_pTree, groupId, GroupItemText(group), kItemIdRole, kItemIsCameraRole)->setExpanded(true);
}

void CLiveDlg::DeleteGroupItem(int groupId) {
    if (QTreeWidgetItem* g = live::FindGroupItem(m_pTree, groupId, kItemIdRole)) {
        // Cache entries of the child cameras are erased before deleting the group, which deletes
        // its children too; otherwise the cache would keep keys of deleted items.
        for (int k = 0; k < g->childCount(); ++k) {
            m_TreeRecords.erase(g->child(k));
        }
        delete g;
    }
}

void CLiveDlg::RenameGroupItem(int groupId) {
    RenameGroupItems(m_pTree, groupId, kItemIdRole);
}

namespace live {

// Free function using the same id role as the page's tree items.
void RelabelLiveTreeGroups(QTreeWidget* tree) {
    RelabelGroupItems(tree, kItemIdRole);
}

}  // namespace live

void CLiveDlg::UpdateCameraItem(int kind, int cameraId) {
    // Every notice about a camera may have changed its row: the workers read the rows again.
    live::InvalidateCameraRows();
    switch (kind) {
        // Kind 0 adds the camera under each top-level group with a matching id, with image 1
        // whatever its status.
        case 0: {
            CameraRecord row{};
            if (LiveStore().DbGetCameraById(cameraId, &row) != 0) {
                return;
            }
            DeviceRecord device{};
            LiveStore().DbGetDeviceByCameraId(cameraId, &device);
            int groupId = -1;
            LiveStore().DbGetCameraGroupId(cameraId, &groupId);
            for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
                QTreeWidgetItem* g = m_pTree->topLevelItem(i);
                if (g->data(0, kItemIdRole).toInt() == groupId) {
                    auto* item = new QTreeWidgetItem(g);
                    item->setText(0, QString::fromUtf8(device.name));
                    item->setData(0, kItemIdRole, cameraId);
                    item->setData(0, kItemIsCameraRole, true);
                    item->setIcon(0, StatusIcon(1));
                    m_TreeRecords[item] = row;
                    g->setExpanded(true);
                }
            }
            RegisterEngineCamera(row, device.name);
            break;
        }
        case 1: {
            // Deletion is queued to the worker; the tree is not touched here.
            m_pWorker->QueueDeletedCamera(cameraId);
            break;
        }
        case 2: {
            QTreeWidgetItem* item = FindCameraItem(cameraId);
            CameraChange change;
            if (!ReadCameraChange(item, cameraId, kItemIdRole, &change)) {
                return;
            }
            const CameraRecord& row = change.row;
            const DeviceRecord& device = change.device;
            const int groupId = change.groupId;
            const bool groupChanged = change.groupChanged;
            // When the group changed, the item is deleted and inserted again below, so renaming it
            // would be wasted.
            if (!groupChanged) {
                item->setText(0, QString::fromUtf8(device.name));
            }
            // The old record is copied before the overwrite so the change of enabled state can be
            // found. operator[] inserts an empty record when none is cached.
            const CameraRecord old = m_TreeRecords[item];
            m_TreeRecords[item] = row;  // the whole record follows the change
            const bool wasDisabled = IsStatus(old, "0"), nowDisabled = IsStatus(row, "0");
            const bool justDisabled = !wasDisabled && nowDisabled;
            // Any change resets the camera's retry count.
            Retry().SetRetryCount(cameraId, 0);
            if (wasDisabled != nowDisabled) {
                SetItemImage(item, nowDisabled ? "0" : "1");
                if (!nowDisabled) {
                    RegisterEngineCamera(row, device.name);
                }
            }
            CIpCamera* cam = eng::GetIpCamera(cameraId);
            // The engine camera is updated only when it exists and the camera is now enabled.
            if (cam != nullptr && !nowDisabled) {
                // Recordings follow the new name at once (the next file opens in its folder).
                eng::SetName(cam, device.name);
                if (IsType(row, kCameraTypeP2P)) {
                    eng::ReOpenP2pSession(cam, row.ip, row.username, row.password);
                } else {
                    eng::SetSmoothStream(cam, g_nSmoothMode);
                }
                // The connection thread reopens a stream that is down or whose URL changed, now
                // rather than at its next retry; the GUI never waits for an open.
                m_pWorker->QueueReopen(cameraId);
            }
            // A grid cell showing the camera is preferred; otherwise a hidden camera cell is used.
            CLiveCellDlg* cell = CellFromCamera(cameraId);
            if (cell == nullptr) {
                cell = FindCameraCell(cameraId);
            }
            if (cell == nullptr) {
                LiveTrace("=====NOTIFY:View is NULL.====");
            } else if (justDisabled) {
                cell->update();
                RemoveCameraCell(cameraId);
                cell->StopCell();
                cell->SetCameraId(0);
                cell->SetStopped(true);
                cell->Slots().m_bPlaced = false;
                cell->SetTitle(QString());
                cell->ResetRecordState();
            } else {
                cell->SetStreamMode(std::atoi(row.streammode));
                // Only a placed cell restarts video, and only while the page is active; audio
                // turns on when the row enables it.
                if (cell->Slots().m_bPlaced) {
                    if (m_bActive) {
                        cell->StartVideo();
                    }
                    if (row.audio != 0) {
                        cell->SoundOn();
                        OnAudioIcon(cameraId);
                    }
                }
                cell->SetTitle(QString::fromUtf8(device.name));
            }
            if (groupChanged) {
                // The cache entry is erased before the item is deleted. InsertCameraItem then
                // reads the rows again and adds the camera under its new group.
                m_TreeRecords.erase(item);
                delete item;
                if (QTreeWidgetItem* g = FindGroupItem(groupId)) {
                    InsertCameraItem(cameraId, g);
                    g->setExpanded(true);
                }
            }
            break;
        }
        case 3: {
            QTreeWidgetItem* item = FindCameraItem(cameraId);
            CameraRecord row{};
            if (item != nullptr && LiveStore().DbGetCameraById(cameraId, &row) == 0) {
                // Kind 3 copies only the alarm and record flags into the cache and keeps the rest.
                m_TreeRecords[item].alarmenable = row.alarmenable;
                m_TreeRecords[item].recordenable = row.recordenable;
            }
            break;
        }
        case 4: {
            QTreeWidgetItem* item = FindCameraItem(cameraId);
            CameraRecord row{};
            if (item != nullptr && LiveStore().DbGetCameraById(cameraId, &row) == 0) {
                // Kind 4 copies the status into the cache and updates the icon from it.
                std::memcpy(m_TreeRecords[item].status, row.status, sizeof row.status);
                SetItemImage(item, row.status);
                // Why an offline camera cannot be shown, where the tree shows it.
                item->setToolTip(0, IsStatus(row, "2")
                                        ? CVideoWnd::ConnectReasonFor(eng::GetIpCamera(cameraId))
                                        : QString());
            }
            break;
        }
        default:
            break;
    }
}

void CLiveDlg::CloseEngineCamera(int cameraId) {
    live::CloseEngineCamera(eng::GetIpCamera(cameraId), true);
}

void CLiveDlg::OnRemoveCamera(int cameraId) {
    // A cell in the grid is unbound but kept as an empty cell. A camera cell not in the grid is
    // deleted, after the selection is cleared if it pointed there.
    if (CLiveCellDlg* cell = CellFromCamera(cameraId)) {
        LiveTrace("================Remove from current viewid:%d======", cell->Slots().m_nViewIndex);
        RemoveCameraCell(cameraId);
        cell->StopVideo();
        cell->StopCell();
        cell->SetCameraId(0);
        cell->Slots().m_bPlaced = false;
        cell->SetTitle(QString());
        cell->ResetRecordState();
    } else if (CLiveCellDlg* hidden = FindCameraCell(cameraId)) {
        LiveTrace("==================Remove from exit cameviewlist viewid:%d======",
                  hidden->Slots().m_nViewIndex);
        std::lock_guard<std::recursive_mutex> lock(m_PageLock);
        if (m_pSelectedCell == hidden) {
            m_pSelectedCell = nullptr;
        }
        RemoveCameraCell(cameraId);
        hidden->StopCell();
        delete hidden;
    }
    // The engine camera is closed in both cases, and the tree item is removed along with its cache
    // entry.
    CloseEngineCamera(cameraId);
    if (QTreeWidgetItem* item = FindCameraItem(cameraId)) {
        m_TreeRecords.erase(item);
        delete item;
    }
}

void CLiveDlg::OnTreeDrop(QTreeWidgetItem* item, QPoint globalPoint) {
    const QPoint local = mapFromGlobal(globalPoint);
    // Drops outside the page, over the tree column or of a non-camera item are ignored.
    if (!rect().contains(local) || local.x() < kTreeColumnWidth || item == nullptr ||
        !item->data(0, kItemIsCameraRole).toBool()) {
        return;
    }
    DragToView(item->data(0, kItemIdRole).toInt(), globalPoint);
}

void CLiveDlg::OnDblclkTreeCamera(QTreeWidgetItem* item) {
    // Top-level items are groups, so they are ignored like any non-camera item.
    if (item == nullptr || item->parent() == nullptr || !item->data(0, kItemIsCameraRole).toBool()) {
        return;
    }
    const int id = item->data(0, kItemIdRole).toInt();
    CameraRecord row{};
    // An offline camera is taken off the retry list before it is played.
    if (LiveStore().DbGetCameraById(id, &row) == 0 && IsStatus(row, "2")) {
        Retry().RemoveRetryCamera(id);
        LiveTrace("======OnDblclkTreeCamera RePlay    RemoveRetryCamera nId:%d ", id);
    }
    PlayCamera(id);
}

void CLiveDlg::OnTreeMenu(const QPoint& pos) {
    if (!g_bLoggedIn) {
        return;
    }
    QTreeWidgetItem* item = m_pTree->itemAt(pos);
    const bool onCamera = item != nullptr && item->data(0, kItemIsCameraRole).toBool();
    QMenu menu(this);
    // Each action carries its numeric command id both as the cmdId property and as its data.
    auto add = [&menu](unsigned id, const char* text) {
        QAction* a = menu.addAction(QString::fromUtf8(text));
        a->setProperty("cmdId", id);
        a->setData(id);
        return a;
    };
    // Actions not added stay null. chosen is never null at the comparisons below, so a null action
    // can never match it.
    QAction* play = nullptr;
    QAction* stop = nullptr;
    QAction* enable = nullptr;
    QAction* playAll = nullptr;
    QAction* stopAll = nullptr;
    QAction* info = nullptr;
    QAction* web = nullptr;
    QAction* settings = add(32812, "&Device Settings");
    QAction* search = add(32836, "&Search Device");
    menu.addSeparator();
    if (onCamera) {
        info = add(32842, "&Device Information");
        web = add(32841, "&Browsing Web");
        const CameraRecord* shown = TreeRecord(item->data(0, kItemIdRole).toInt());
        // Browsing is disabled for RTSP and P2P cameras and stays enabled when no record is
        // cached.
        web->setEnabled(shown == nullptr ||
                        !(IsType(*shown, kCameraTypeRtsp) || IsType(*shown, kCameraTypeP2P)));
        menu.addSeparator();
        play = add(32840, "&Play");
        stop = add(32907, "St&op");
        menu.addSeparator();
        enable = add(32837, "&Enable");
        enable->setCheckable(true);
        const CameraRecord* rec = TreeRecord(item->data(0, kItemIdRole).toInt());
        // Enable is checked when the cached status is anything other than "0".
        enable->setChecked(rec != nullptr && !IsStatus(*rec, "0"));
    } else {
        playAll = add(32838, "Play &All");
        stopAll = add(32839, "St&op All");
    }
    TranslateMenu(&menu, QStringLiteral("LIVEDEVICEPOPMENU"));
    QAction* chosen = menu.exec(m_pTree->viewport()->mapToGlobal(pos));
    if (chosen == nullptr) {
        return;
    }
    // Only camera items supply an id; group or empty-space commands get 0.
    const int id = onCamera ? item->data(0, kItemIdRole).toInt() : 0;
    if (chosen == settings) {
        devices::OpenDeviceManager(this);
    } else if (chosen == search) {
        devices::OpenSearchDevice(this);
    } else if (chosen == info) {
        devices::OpenDeviceInformation(this, id);
        if (CLiveCellDlg* c = CellFromCamera(id)) {
            c->update();
        }
    } else if (chosen == web) {
        devices::OpenCameraWebPage(id);
    } else if (chosen == play) {
        PlayCamera(id);
    } else if (chosen == stop) {
        if (CLiveCellDlg* c = CellFromCamera(id)) {
            c->StopVideo();
            c->VideoWnd()->update();
        }
    } else if (chosen == enable) {
        if (CheckRights()) {
            CameraRecord row{};
            LiveStore().DbGetCameraById(id, &row);
            // Flips the status between 0 and 1. Without a listener, the page applies the change
            // itself through the modify notice (kind 2).
            LiveStore().DbSetCameraStatus(id, IsStatus(row, "0") ? 1 : 0);
            // The other pages' trees follow too; the view fans the change out when it listens.
            if (isSignalConnected(QMetaMethod::fromSignal(&CLiveDlg::CameraModified))) {
                emit CameraModified(id);
            } else {
                UpdateCameraItem(2, id);
            }
        }
    } else if (chosen == playAll || chosen == stopAll) {
        const bool start = chosen == playAll;
        std::vector<QTreeWidgetItem*> groups;
        // Play All and Stop All appear only off camera items. On a group item they cover that
        // group. On empty space they cover every group and also set m_bPlayAll.
        const bool onGroup = item != nullptr && item->parent() == nullptr;
        if (onGroup) {
            groups.push_back(item);
        } else {
            m_bPlayAll = start;
            for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
                groups.push_back(m_pTree->topLevelItem(i));
            }
        }
        for (QTreeWidgetItem* g : groups) {
            for (int k = 0; k < g->childCount(); ++k) {
                const int cid = g->child(k)->data(0, kItemIdRole).toInt();
                const CameraRecord* rec = TreeRecord(cid);
                // Disabled cameras and cameras without a cached record are skipped.
                if (rec == nullptr || IsStatus(*rec, "0")) {
                    continue;
                }
                CLiveCellDlg* shown = CellFromCamera(cid);
                if (!start) {
                    if (shown != nullptr) {
                        shown->StopVideo();
                    }
                    continue;
                }
                // A camera already shown is selected and restarted instead of being bound a second
                // time.
                if (shown != nullptr) {
                    SelectCell(shown);
                    shown->StartVideo();
                    continue;
                }
                // When no free cell is left, binding stops for this group. Each later group tries
                // again and stops at its first unshown camera.
                CLiveCellDlg* free = FindFreeCell();
                if (free == nullptr) {
                    break;
                }
                BindCameraToCell(*rec, free);
            }
        }
        // Stop All on a group stops that group's cameras only (done above).
        if (start || !onGroup) {
            PlayAllCells(start);
        }
    }
    // The tree is repainted after any command so icons and state follow.
    m_pTree->viewport()->update();
}
