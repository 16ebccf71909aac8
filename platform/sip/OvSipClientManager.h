#pragma once
#include "sip/OvSipClient.h"

#include <map>
#include <memory>
#include <mutex>

// The process-wide owner of the SIP clients.
class COvSipClientManager {
public:
    static COvSipClientManager* GetInstance();
    static void DeleteInstance();
    // Without making a manager, safe against DeleteInstance (any thread): whether one of the
    // clients has an established call, and handing mu-law bytes to the manager when one exists.
    static bool AnyCallEstablished();
    static void SendToInstance(const unsigned char* data, int len);

    // Adds a client with the given id on localPort (another free port when it is taken).
    // bindAddress: local address to listen on ("" or null: every interface); userName: the user
    // part of our SIP address ("" or null: "ztx"); reserved3/4 are not used. remotePort is the
    // port dialled when MakeACall gets 0. Null on failure or when the id is taken.
    COvSipClient* AddClient(int id, int localPort, const char* bindAddress, const char* userName,
                            const char* reserved3, const char* reserved4, int remotePort);

    // The client with the id, or null.
    COvSipClient* GetClient(int id, int reserved);

    // Hands mu-law bytes to every client; each sends them only during its established call.
    void SendAudioData(const unsigned char* data, int len);

private:
    COvSipClientManager() = default;

    std::mutex m_lock;
    std::map<int, std::unique_ptr<COvSipClient>> m_clients;
};
