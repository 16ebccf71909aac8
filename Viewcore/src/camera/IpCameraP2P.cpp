// The P2P side of a camera and the process-wide P2P resources.
#include "camera/IpCamera.h"
#include "manager/IpCameraManager.h"
#include "p2p/OvP2PCamera.h"

int CIpCamera::InitP2pCam(const std::string& macId, const std::string& user, const std::string& password) {
    // Only a P2P camera gets this object, and only once: later calls keep the first identity until
    // DestroyP2PCamera clears it.
    if (m_bP2P && m_pP2PCamera == nullptr)
        m_pP2PCamera = new COvP2PCamera(macId.c_str(), user.c_str(), password.c_str());
    return 0;
}

int CIpCamera::ReOpenP2pSession(const std::string& macId, const std::string& user,
                                const std::string& password) {
    if (m_pP2PCamera == nullptr ||
        P2PSameIdentity(m_pP2PCamera, macId.c_str(), user.c_str(), password.c_str()))
        return 0;
    // The main stream is closed before the identity is replaced in place; the P2P object itself is
    // kept.
    CloseMainStreamVideo();
    P2PReplaceIdentity(m_pP2PCamera, macId.c_str(), user.c_str(), password.c_str());
    return 0;
}

bool CIpCamera::LinkP2PSession(CUrlVideoSession& session) {
    // The session takes the pointer even when it is null; the result says whether a P2P camera was
    // linked.
    session.SetP2PCamera(m_pP2PCamera);
    return m_pP2PCamera != nullptr;
}

void CIpCamera::DestroyP2PCamera() {
    delete m_pP2PCamera;
    // Cleared so a later InitP2pCam can make a new one and a repeated destroy deletes nothing.
    m_pP2PCamera = nullptr;
}

void CIpCameraManager::DestroyGlobalP2pRes() {
    ::DestroyGlobalP2pRes();
}
