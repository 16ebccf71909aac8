/*
 * Provides a loopback WS-Discovery responder for tests, plus builders for the SOAP replies it
 * sends. The constructor binds a UDP socket on a loopback port and starts a thread that polls it.
 * Each datagram carrying a MessageID is answered first with a junk datagram, then with every
 * configured match wrapped in a ProbeMatches envelope whose RelatesTo echoes that ID, each
 * envelope sent twice. Port and Probes may be read from the test thread while the worker runs, and
 * the destructor stops the thread before closing the socket.
 */
#pragma once

// A WS-Discovery peer on loopback for tests: answers every probe it gets with the given
// ProbeMatch elements (each answer twice, after one garbage datagram).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/Ports.h"

namespace discovery_test {

// The endpoint, scopes and xaddrs are inserted verbatim; the type is always
// NetworkVideoTransmitter and the metadata version 1.
inline std::string Match(const std::string& xaddrs, const std::string& scopes, const std::string& endpoint) {
    return "<d:ProbeMatch><a:EndpointReference><a:Address>" + endpoint +
           "</a:Address></a:EndpointReference><d:Types>dn:NetworkVideoTransmitter</d:Types><d:Scopes>" +
           scopes + "</d:Scopes><d:XAddrs>" + xaddrs +
           "</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion></d:ProbeMatch>";
}

inline std::string Answer(const std::string& relatesTo, const std::string& matches) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><s:Header><a:RelatesTo>" +
           relatesTo + "</a:RelatesTo></s:Header><s:Body><d:ProbeMatches>" + matches +
           "</d:ProbeMatches></s:Body></s:Envelope>";
}

// Answers probes on a loopback UDP port with the given matches, each answer sent twice.
class Responder {
public:
    // The thread starts only after the socket is bound, so Run always sees a bound descriptor.
    explicit Responder(std::vector<std::string> matches) : m_matches(std::move(matches)) {
        m_fd = ztx::fixtures::BindLoopback(SOCK_DGRAM, 0, &m_port);
        m_thread = std::thread([this] { Run(); });
    }
    // Clearing m_run lets the loop exit within one 20 ms poll timeout. The join comes before close
    // so the thread never touches a closed descriptor.
    ~Responder() {
        m_run = false;
        m_thread.join();
        close(m_fd);
    }
    int Port() const { return m_port; }
    int Probes() const { return m_probes; }

private:
    void Run() {
        char buf[65536];
        while (m_run) {
            pollfd p{m_fd, POLLIN, 0};
            // The short timeout keeps the loop rechecking m_run; a timeout or a poll error just
            // goes round again.
            if (poll(&p, 1, 20) <= 0) {
                continue;
            }
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) {
                continue;
            }
            std::smatch m;
            const std::string probe(buf, static_cast<size_t>(n));
            // Datagrams without a MessageID element are neither counted nor answered.
            if (!std::regex_search(probe, m, std::regex("MessageID>([^<]+)<"))) {
                continue;
            }
            ++m_probes;
            const std::string junk = "<<<garbage";
            sendto(m_fd, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
            for (const std::string& match : m_matches) {
                const std::string a = Answer(m[1].str(), match);
                // Each answer goes back to the probe's source address and port.
                for (int i = 0; i < 2; ++i) {
                    sendto(m_fd, a.data(), a.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
                }
            }
        }
    }
    std::vector<std::string> m_matches;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_run{true};
    std::atomic<int> m_probes{0};
    std::thread m_thread;
};

}  // namespace discovery_test
