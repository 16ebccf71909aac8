#pragma once
// The ONVIF client as the program uses it.
#include "onvif/DeviceDiscovery.h"
#include "onvif/DeviceMgr.h"
#include "onvif/Image.h"
#include "onvif/Media.h"
#include "onvif/OnvifTypes.h"
#include "onvif/PtzMgr.h"
