// Helpers the Live page's files share: the camera's status text, the profile a cell shows and
// the aspect mode stored for it. GUI thread only.
#pragma once

#include "core/db/Records.h"

class CLiveCellDlg;
class QTreeWidget;

namespace live {

bool IsStatus(const CameraRecord& c, const char* status);
// The profile a cell of this camera shows: the record one in stream mode "0", else the live one.
ProfileRecord CellProfile(const CameraRecord& camera);
// The aspect mode stored for the camera, when there is one.
void ApplyViewType(CLiveCellDlg* cell, int cameraId);
// Every group item of the page's device tree named again, in the chosen language.
void RelabelLiveTreeGroups(QTreeWidget* tree);

}  // namespace live
