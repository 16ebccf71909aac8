#pragma once

// What the device pages do when they start: written by whoever opens the device sheet, read by
// the pages in their initialisation. GUI thread only.

extern int g_bAddDevice;      // 1: the pages add a new camera; 0: they edit g_nEditCameraId
extern int g_nEditCameraId;   // the camera being edited
extern int g_nSelectedGroup;  // group row selected in the device manager; preselected in the pages
