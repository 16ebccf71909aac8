// The P2P side of a camera and the process-wide P2P resources. Until the P2P client is linked
// in, a P2P camera cannot be set up and never opens. What each function is for:
//  - InitP2pCam: a P2P camera without a COvP2PCamera creates one (m_pP2PCamera) with these values
//    and keeps them in m_p2pMac/m_p2pUser/m_p2pPassword; 0.
//  - ReOpenP2pSession: nothing when all three values are unchanged; otherwise CloseMainStreamVideo,
//    end the device session and channel, reset the device-table entry, keep the new values; 0.
//  - LinkP2PSession: called by OpenMainStreamVideo for a P2P camera before the session opens;
//    points the session at m_pP2PCamera (CVideoSession::SetP2PCamera). True when linked.
//  - DestroyP2PCamera: called last by the destructor; deletes m_pP2PCamera.
//  - CIpCameraManager::DestroyGlobalP2pRes: called after the last camera is gone.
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
