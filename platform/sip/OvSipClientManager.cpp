/*
 * Keeps one lazily created, process-wide manager behind g_instanceLock and owns every client in a
 * map keyed by id, so clients live until DeleteInstance destroys the manager. The static helpers
 * take g_instanceLock before the manager's m_lock and hold both while they touch clients, so a
 * concurrent DeleteInstance waits until they finish.
 */
#include "sip/OvSipClientManager.h"

namespace {
std::mutex g_instanceLock;
COvSipClientManager* g_instance = nullptr;
}  // namespace

COvSipClientManager* COvSipClientManager::GetInstance() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (g_instance == nullptr) {
        g_instance = new COvSipClientManager();
    }
    return g_instance;
}

void COvSipClientManager::DeleteInstance() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

// Both locks stay held for the whole scan, so the manager cannot be deleted mid-loop; the scan
// stops at the first client reporting kEstablished.
bool COvSipClientManager::AnyCallEstablished() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (g_instance == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> clients(g_instance->m_lock);
    for (const auto& [id, client] : g_instance->m_clients) {
        if (client->GetCallState() == COvSipClient::kEstablished) {
            return true;
        }
    }
    return false;
}

void COvSipClientManager::SendToInstance(const unsigned char* data, int len) {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (g_instance != nullptr) {
        g_instance->SendAudioData(data, len);
    }
}

COvSipClient* COvSipClientManager::AddClient(int id, int localPort, const char* bindAddress,
                                             const char* userName, const char* /*reserved3*/,
                                             const char* /*reserved4*/, int remotePort) {
    std::lock_guard<std::mutex> lock(m_lock);
    // A duplicate id is refused before any socket is opened, and the existing client is left
    // untouched.
    if (m_clients.count(id) != 0) {
        return nullptr;
    }
    auto client = COvSipClient::Create(id, localPort, bindAddress != nullptr ? bindAddress : "",
                                       userName != nullptr ? userName : "", remotePort);
    if (client == nullptr) {
        return nullptr;
    }
    // The pointer stays owned by the map and is valid until DeleteInstance destroys the manager.
    COvSipClient* raw = client.get();
    m_clients[id] = std::move(client);
    return raw;
}

COvSipClient* COvSipClientManager::GetClient(int id, int /*reserved*/) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_clients.find(id);
    return it != m_clients.end() ? it->second.get() : nullptr;
}

void COvSipClientManager::SendAudioData(const unsigned char* data, int len) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& [id, client] : m_clients) {
        client->SendAudioData(data, len);
    }
}
