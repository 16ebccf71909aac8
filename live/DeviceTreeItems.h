// What the pages' device trees share: the item pictures by camera status, the look-ups of group
// and camera items by the id each item keeps under idRole, group names (the built-in group's in
// the chosen language) and renaming group items, and re-reading a camera after a "modified"
// device event. GUI thread only.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "core/db/Records.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace live {

// Pictures: 0 a group, 1 online, 3 offline, 4 disabled.
QIcon DeviceTreeIcon(int image);
// The picture of a camera status text: "1" online, "2" offline, anything else disabled.
int DeviceTreeImage(const char* status);

// The text of a group's item: its stored name, or the built-in group's name in the chosen
// language (core/lang/GroupNames).
QString GroupItemText(const GroupRecord& group);

// A top-level group item: its name, groupId under idRole, false under isCameraRole, the group
// picture.
QTreeWidgetItem* NewGroupItem(QTreeWidget* tree, int groupId, const QString& name, int idRole,
                              int isCameraRole);
// Fills the emptied tree with the groups, each expanded over the camera items addCamera puts
// below it, and makes the first group current.
using GroupTree = std::vector<std::pair<GroupRecord, std::vector<int>>>;
void FillGroupTree(QTreeWidget* tree, const GroupTree& groups, int idRole, int isCameraRole,
                   const std::function<void(int cameraId, QTreeWidgetItem* group)>& addCamera);

// The first top-level item whose id is groupId, or null.
QTreeWidgetItem* FindGroupItem(QTreeWidget* tree, int groupId, int idRole);
// The first camera item (below a group) whose id is cameraId, or null.
QTreeWidgetItem* FindCameraItem(QTreeWidget* tree, int cameraId, int idRole);
// Gives every top-level item of groupId its stored name; false when the group cannot be read.
bool RenameGroupItems(QTreeWidget* tree, int groupId, int idRole);
// Gives every top-level item its group's name again (after a language switch).
void RelabelGroupItems(QTreeWidget* tree, int idRole);

// A camera's row, device name and group as they stand after a "modified" device event, and
// whether its tree item now sits under the wrong group.
struct CameraChange {
    CameraRecord row{};
    DeviceRecord device{};
    int groupId = -1;
    bool groupChanged = false;
};
// False when the camera's row cannot be read (the item is then left alone).
bool ReadCameraChange(const QTreeWidgetItem* item, int cameraId, int idRole, CameraChange* out);

}  // namespace live
