// The P2P side of a camera and the process-wide P2P resources. Until the P2P client is linked
// in, a P2P camera cannot be set up and never opens.
#include "camera/IpCamera.h"
#include "manager/IpCameraManager.h"

int CIpCamera::InitP2pCam(const std::string& macId, const std::string& user, const std::string& password) {
    return -1;
}

int CIpCamera::ReOpenP2pSession(const std::string& macId, const std::string& user,
                                const std::string& password) {
    return -1;
}

bool CIpCamera::LinkP2PSession(CUrlVideoSession& session) {
    return false;
}

void CIpCamera::DestroyP2PCamera() {
    m_pP2PCamera = nullptr;
}

void CIpCameraManager::DestroyGlobalP2pRes() {}
