#pragma once

// The tree of camera groups and their cameras shared by the record schedule, alarm schedule and
// copy dialogs. Group items carry the group id, camera items the camera id and status (roles
// below). GUI thread only.
//
//   FillCameraTree(tree, /*excludeCameraId*/ -1, /*checkable*/ false);
//   int id = CameraIdOf(tree->currentItem());   // -1 for a group or none

#include <QTreeWidget>
#include <vector>

inline constexpr int kTreeIdRole = Qt::UserRole;            // group id or camera id
inline constexpr int kTreeIsCameraRole = Qt::UserRole + 1;  // true on camera items
inline constexpr int kTreeStatusRole = Qt::UserRole + 2;    // camera status text

// Clears the tree and lists every group (ordered by id) with its cameras. Cameras of the first
// group are sorted by status, "2" before "1" before "0"; groups with cameras are expanded.
void FillCameraTree(QTreeWidget* tree, int excludeCameraId, bool checkable);
int CameraIdOf(const QTreeWidgetItem* item);
QTreeWidgetItem* FindCameraItem(QTreeWidget* tree, int cameraId);
// The first camera, in tree order, whose status does not read 0; the walk ends at the first
// group without cameras. Null when there is none.
QTreeWidgetItem* FirstActiveCamera(QTreeWidget* tree);
// Camera ids of the checked camera items in tree order.
std::vector<int> CheckedCameraIds(QTreeWidget* tree);
