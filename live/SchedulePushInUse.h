// The one way the program pushes a camera's saved schedules into its engine camera: the Live page
// (a camera made or changed) and the schedule dialogs (Apply, OK, the tree menu, Copy To) all
// hand the engine the recording root in use, so a save never sends recording back to a root the
// storage check left because it was full.
//
// GUI thread (settings database, engine cameras).
#pragma once

#include <string>

namespace live {

// The root recording goes to now: the one the connection thread's first pass or the storage
// check chose, or the first stored root before either has run.
std::string RecordRootInUse();

// Push the camera's stored record / alarm schedule with RecordRootInUse(). What the push
// returned: 1 when the engine camera was updated.
int PushRecordSchedule(int cameraId, int enable);
int PushAlarmSchedule(int cameraId, int enable);

}  // namespace live
