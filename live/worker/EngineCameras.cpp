/*
 * Turns a camera row into an engine camera and later closes its streams. Registering sets up its
 * P2P session and record file length. Closing stops recording, then display, then the sub stream
 * and the main stream.
 */
#include "live/worker/EngineCameras.h"

#include "live/EngineLink.h"
#include "live/StreamUrl.h"
#include "live/worker/LiveStore.h"

namespace live {

CIpCamera* RegisterEngineCamera(const CameraRecord& camera, const std::string& deviceNameUtf8,
                                bool firstLoad) {
    const bool p2p = IsType(camera, kCameraTypeP2P);
    CIpCamera* cam = firstLoad ? eng::FirstLoadAddIpCamera(camera.id, deviceNameUtf8, camera.ip, p2p)
                               : eng::AddIpCamera(camera.id, deviceNameUtf8, camera.ip, p2p);
    if (cam == nullptr) {
        return nullptr;
    }
    eng::InitP2pCam(cam, camera.ip, camera.username, camera.password);
    // Each length index step adds 300 s: index 0 gives 300, index 2 gives 900.
    eng::SetMaxFileSec(cam, LiveStore().DbGetRecordLengthIndex() * 300 + 300);
    return cam;
}

void CloseEngineCamera(CIpCamera* cam, bool freeSchedules) {
    if (cam == nullptr) {
        return;
    }
    if (freeSchedules) {
        eng::FreeSchedules(cam);
    }
    eng::StopSaveAvi(cam, 7);
    eng::StopDisplay(cam);
    eng::CloseSubStreamVideo(cam);
    eng::CloseMainStreamVideo(cam);
}

}  // namespace live
