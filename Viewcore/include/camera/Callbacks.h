#pragma once

// The frame and audio callback types of cameras and of the record player.
#include "session/VideoCallbacks.h"
