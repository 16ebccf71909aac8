/*
 * Defines the sheet start-up globals: add mode, camera 0, group row 0.
 */
#include "devices/DeviceGlobals.h"

int g_bAddDevice = 1;
int g_nEditCameraId = 0;
int g_nSelectedGroup = 0;
