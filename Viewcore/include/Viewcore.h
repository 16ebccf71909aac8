#pragma once

// The camera engine's public interface for the main program. Texts are UTF-8.
//
// Threading: frame and audio callbacks run on the engine's decoder threads and must not block;
// setting or removing a callback returns only after any running call to the old one has ended.
// Lock order: manager list, then a camera's IpcLock; never hold a window lock while calling in.

#include "camera/Callbacks.h"
#include "camera/IpCamera.h"
#include "manager/IpCameraManager.h"
#include "p2p/OvP2PCamera.h"
#include "p2p/P2PSettings.h"
#include "player/RecordPlayer.h"
#include "record/RecordPaths.h"
#include "record/RecordRecovery.h"
#include "schedule/RecordTime.h"
#include "schedule/TimeManager.h"
