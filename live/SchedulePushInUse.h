// The one way the program pushes a camera's saved schedules into its engine camera: the Live page
// (a camera made or changed) and the schedule dialogs (Apply, OK, the tree menu, Copy To) all
// give the engine camera the recording root in use as the push writes it (SaveFolderInUse.h),
// so a save never sends recording back to a root the storage check left because it was full.
//
// GUI thread (settings database, engine cameras).
#pragma once

namespace live {

// Push the camera's stored record / alarm schedule. What the push returned: 1 when the engine
// camera was updated.
int PushRecordSchedule(int cameraId, int enable);
int PushAlarmSchedule(int cameraId, int enable);

}  // namespace live
