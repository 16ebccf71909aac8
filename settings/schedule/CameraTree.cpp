/*
 * Builds and reads the group and camera tree used by the schedule dialogs. FillCameraTree turns
 * the database groups and each group's camera ids into top-level group items with camera children,
 * and tags every item through the id, is-camera and status roles. The readers walk just those two
 * levels and go by the roles, so they see whatever the last fill put there.
 */
#include "settings/schedule/CameraTree.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/db/Db.h"
#include "live/DeviceTreeItems.h"

namespace {

// Falls back to the decimal id when no device row is found. Otherwise the name is read up to its
// first NUL or the end of the buffer, whichever comes first, so an unterminated name stays inside
// the array. The result is cut to 63 characters.
QString CameraName(int cameraId) {
    DeviceRecord dev{};
    if (DbGetDeviceByCameraId(cameraId, &dev) != 0)
        return QString::number(cameraId);
    return QString::fromUtf8(dev.name, static_cast<int>(strnlen(dev.name, sizeof dev.name))).left(63);
}

}  // namespace

// Each fetched list is owned by a unique_ptr right after it is fetched, so it is released on every
// exit path. A failed group fetch leaves the tree empty. A failed camera-id fetch leaves that
// group without children and not expanded.
void FillCameraTree(QTreeWidget* tree, int excludeCameraId, bool checkable) {
    tree->clear();
    tree->setHeaderHidden(true);
    GroupRecord* groups = nullptr;
    int groupCount = 0;
    if (DbGetGroups(&groups, &groupCount) != 0)
        return;
    std::unique_ptr<GroupRecord[]> ownedGroups(groups);
    for (int g = 0; g < groupCount; ++g) {
        auto* groupItem = new QTreeWidgetItem(tree);
        groupItem->setText(0, live::GroupItemText(groups[g]).left(127));
        groupItem->setData(0, kTreeIdRole, groups[g].id);
        groupItem->setData(0, kTreeIsCameraRole, false);
        groupItem->setIcon(0, live::DeviceTreeIcon(0));
        if (checkable)
            groupItem->setCheckState(0, Qt::Unchecked);
        int* ids = nullptr;
        int idCount = 0;
        if (DbGetGroupCameraIds(groups[g].id, &ids, &idCount) != 0)
            continue;
        std::unique_ptr<int[]> ownedIds(ids);
        std::vector<QTreeWidgetItem*> cameras;
        for (int i = 0; i < idCount; ++i) {
            if (ids[i] == excludeCameraId)
                continue;
            // Ids whose camera row cannot be read are left out rather than shown with empty data.
            CameraRecord cam{};
            if (DbGetCameraById(ids[i], &cam) != 0)
                continue;
            auto* item = new QTreeWidgetItem();
            item->setText(0, CameraName(ids[i]));
            item->setData(0, kTreeIdRole, ids[i]);
            item->setData(0, kTreeIsCameraRole, true);
            item->setData(0, kTreeStatusRole, QString::fromUtf8(cam.status));
            item->setIcon(0, live::DeviceTreeIcon(live::DeviceTreeImage(cam.status)));
            if (checkable)
                item->setCheckState(0, Qt::Unchecked);
            cameras.push_back(item);
        }
        // The comparison is on the status text, not its number. stable_sort keeps the database
        // order among cameras with the same status.
        if (g == 0) {
            std::stable_sort(cameras.begin(), cameras.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
                return a->data(0, kTreeStatusRole).toString() > b->data(0, kTreeStatusRole).toString();
            });
        }
        for (QTreeWidgetItem* item : cameras)
            groupItem->addChild(item);
        // Expansion follows the fetched id count, so a group whose cameras were all excluded or
        // unreadable is still expanded, with no children.
        if (idCount > 0)
            groupItem->setExpanded(true);
    }
}

// Group items and null both give -1, so callers can pass currentItem() directly.
int CameraIdOf(const QTreeWidgetItem* item) {
    if (item == nullptr || !item->data(0, kTreeIsCameraRole).toBool())
        return -1;
    return item->data(0, kTreeIdRole).toInt();
}

QTreeWidgetItem* FindCameraItem(QTreeWidget* tree, int cameraId) {
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        for (int c = 0; c < group->childCount(); ++c) {
            if (CameraIdOf(group->child(c)) == cameraId)
                return group->child(c);
        }
    }
    return nullptr;
}

QTreeWidgetItem* FirstActiveCamera(QTreeWidget* tree) {
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        if (group->childCount() == 0)
            return nullptr;
        for (int c = 0; c < group->childCount(); ++c) {
            // The status text goes through toInt, so text that is not a number reads as 0 and the
            // camera counts as inactive.
            if (group->child(c)->data(0, kTreeStatusRole).toString().toInt() != 0)
                return group->child(c);
        }
    }
    return nullptr;
}

// Group check states are ignored; a ticked group counts only through its ticked camera children.
std::vector<int> CheckedCameraIds(QTreeWidget* tree) {
    std::vector<int> ids;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        for (int c = 0; c < group->childCount(); ++c) {
            if (group->child(c)->checkState(0) == Qt::Checked)
                ids.push_back(CameraIdOf(group->child(c)));
        }
    }
    return ids;
}
