/*
 * Builds and updates the device trees' items: cached status pictures, group items filled with
 * camera items supplied by a callback, and look-ups and renames by the id stored under idRole.
 * Group texts come from the live store's group records, and ReadCameraChange re-reads a camera's
 * row, device and group to tell whether its item must move to another group.
 */
#include "live/DeviceTreeItems.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <string>

#include "core/lang/GroupNames.h"
#include "live/worker/LiveStore.h"

namespace live {

namespace {

// Picture 0 is an amber group box. Every other value is a camera shape: green for 1, red for 3,
// grey otherwise.
QIcon PaintDeviceTreeIcon(int image) {
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (image == 0) {
        p.setBrush(QColor(230, 180, 60));
        p.setPen(QColor(150, 110, 20));
        p.drawRect(3, 6, 14, 10);
    } else {
        const QColor c =
            image == 1 ? QColor(40, 170, 60) : (image == 3 ? QColor(200, 60, 50) : QColor(140, 140, 140));
        p.setBrush(c);
        p.setPen(c.darker());
        p.drawRoundedRect(3, 5, 11, 10, 2, 2);
        p.drawPolygon(QPolygon({QPoint(14, 8), QPoint(18, 6), QPoint(18, 14), QPoint(14, 12)}));
    }
    return QIcon(pm);
}

}  // namespace

// One icon per picture while the application lives. A new icon at every status change had the
// views cache its scaled copies anew each time (Qt's pixmap cache, up to its limit): about 50 KB
// more with every outage of 16 cameras.
QIcon DeviceTreeIcon(int image) {
    static QHash<int, QIcon> icons;
    if (image != 0 && image != 1 && image != 3) {
        // Mapping unknown values to 4 keeps the cache at no more than three entries.
        image = 4;  // every other picture is drawn as disabled
    }
    auto it = icons.constFind(image);
    if (it != icons.constEnd()) {
        return *it;
    }
    if (icons.isEmpty()) {
        // The pixmaps go with the application that made them; a later one makes its own.
        qAddPostRoutine([] { icons.clear(); });
    }
    return *icons.insert(image, PaintDeviceTreeIcon(image));
}

int DeviceTreeImage(const char* status) {
    const std::string s(status != nullptr ? status : "");
    // A null status reads as empty and gives 4. "2" maps to picture 3, not 2.
    return s == "1" ? 1 : (s == "2" ? 3 : 4);
}

QString GroupItemText(const GroupRecord& group) {
    return ShownGroupName(group.id, QString::fromUtf8(group.name));
}

QTreeWidgetItem* NewGroupItem(QTreeWidget* tree, int groupId, const QString& name, int idRole,
                              int isCameraRole) {
    auto* item = new QTreeWidgetItem(tree);
    item->setText(0, name);
    item->setData(0, idRole, groupId);
    item->setData(0, isCameraRole, false);
    item->setIcon(0, DeviceTreeIcon(0));
    return item;
}

void FillGroupTree(QTreeWidget* tree, const GroupTree& groups, int idRole, int isCameraRole,
                   const std::function<void(int cameraId, QTreeWidgetItem* group)>& addCamera) {
    // Any items left from a previous fill are removed first. Groups appear in the order given.
    tree->clear();
    QTreeWidgetItem* first = nullptr;
    for (const auto& [group, cameraIds] : groups) {
        QTreeWidgetItem* groupItem = NewGroupItem(tree, group.id, GroupItemText(group), idRole, isCameraRole);
        if (first == nullptr) {
            first = groupItem;
        }
        for (int id : cameraIds) {
            // The callback creates the camera item itself under groupItem. The group is expanded
            // only after its children exist.
            addCamera(id, groupItem);
        }
        groupItem->setExpanded(true);
    }
    if (first != nullptr) {
        tree->setCurrentItem(first);
    }
}

QTreeWidgetItem* FindGroupItem(QTreeWidget* tree, int groupId, int idRole) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = tree->topLevelItem(i);
        // Only top-level items are checked; camera items below them are never returned.
        if (g->data(0, idRole).toInt() == groupId) {
            return g;
        }
    }
    return nullptr;
}

QTreeWidgetItem* FindCameraItem(QTreeWidget* tree, int cameraId, int idRole) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = tree->topLevelItem(i);
        // Only one level below each group is searched, and the first match in tree order wins.
        for (int k = 0; k < g->childCount(); ++k) {
            if (g->child(k)->data(0, idRole).toInt() == cameraId) {
                return g->child(k);
            }
        }
    }
    return nullptr;
}

bool RenameGroupItems(QTreeWidget* tree, int groupId, int idRole) {
    GroupRecord group{};
    // A nonzero result from the store means the group could not be read; the items keep their
    // texts.
    if (LiveStore().DbGetGroupById(groupId, &group) != 0) {
        return false;
    }
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = tree->topLevelItem(i);
        // Every top-level item with this id is renamed, not only the first.
        if (g->data(0, idRole).toInt() == groupId) {
            g->setText(0, GroupItemText(group));
        }
    }
    return true;
}

void RelabelGroupItems(QTreeWidget* tree, int idRole) {
    // Ids are gathered first, then each is renamed. A group that cannot be read keeps its old
    // text.
    QList<int> ids;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        ids.append(tree->topLevelItem(i)->data(0, idRole).toInt());
    }
    for (int id : ids) {
        RenameGroupItems(tree, id, idRole);
    }
}

bool ReadCameraChange(const QTreeWidgetItem* item, int cameraId, int idRole, CameraChange* out) {
    CLiveStore& store = LiveStore();
    // The null check runs first, so a null item never reaches the store.
    if (item == nullptr || store.DbGetCameraById(cameraId, &out->row) != 0) {
        return false;
    }
    store.DbGetDeviceByCameraId(cameraId, &out->device);
    // The results of the device and group reads are not checked; a failed group read leaves
    // out->groupId as it was.
    store.DbGetCameraGroupId(cameraId, &out->groupId);
    // A top-level item, having no parent, never counts as changed.
    out->groupChanged = item->parent() != nullptr && item->parent()->data(0, idRole).toInt() != out->groupId;
    return true;
}

}  // namespace live
