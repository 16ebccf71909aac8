// The one way a camera row of the settings database becomes an engine camera, and back. Used by
// the GUI thread (device events, first load, binding a cell) and by the connection worker.
#pragma once

#include <string>

#include "core/db/Records.h"

class CIpCamera;

namespace live {

// Registers the camera with the engine: the engine camera named after its device, its P2P
// session and the record file length. Null when the engine holds the camera already (or refuses
// it). firstLoad marks cameras made while the page loads the grid.
CIpCamera* RegisterEngineCamera(const CameraRecord& camera, const std::string& deviceNameUtf8,
                                bool firstLoad = false);

// Ends every stream and recording of an engine camera; the camera itself stays registered.
void CloseEngineCamera(CIpCamera* cam, bool freeSchedules);

}  // namespace live
