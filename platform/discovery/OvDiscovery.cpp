/*
 * LoadDevice opens one UDP socket and sends `rounds` Probes, each with a fresh random message id,
 * at even spacing over the listening window. The Probes go either to the set unicast target or to
 * the multicast group out of each multicast-capable interface. Between sends it polls for answers
 * and hands them, with the set of sent ids, to ParseProbeMatches. The returned records are
 * deduplicated, capped at kMaxDevices, and handed out as a new[] array that DeleteData frees.
 */
#include "discovery/OvDiscovery.h"

#include "discovery/ProbeMatches.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Formats 16 random bytes as a "urn:uuid:" text, or returns an empty text when OpenSSL's generator
// fails.
std::string NewMessageId() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) {
        return {};
    }
    // These set the version nibble to 4 and the top variant bits to binary 10, as in a random
    // UUID.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char s[64];
    std::snprintf(s, sizeof s,
                  "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return s;
}

// IPv4 addresses of the interfaces that are up and can send multicast.
std::vector<in_addr> MulticastInterfaces() {
    std::vector<in_addr> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return out;
    }
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // Down, loopback, non-IPv4 and non-multicast interfaces are left out.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_UP) == 0 ||
            (i->ifa_flags & IFF_MULTICAST) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        out.push_back(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr);
    }
    freeifaddrs(list);
    return out;
}

// Closes the socket on every return path of LoadDevice.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

}  // namespace

COvDiscovery::COvDiscovery() = default;

void COvDiscovery::SetProbeTarget(const char* ip, int port) {
    m_targetIp = ip != nullptr ? ip : "";
    m_targetPort = port;
}

int COvDiscovery::LoadDevice(OvDeviceList** list, int* count, int rounds, int seconds) {
    // The outputs are reset before any check, so every failure leaves a null list and a count of
    // 0.
    if (list != nullptr) {
        *list = nullptr;
    }
    if (count != nullptr) {
        *count = 0;
    }
    if (list == nullptr || count == nullptr) {
        return -1;
    }
    // Out-of-range values are moved into range: rounds 0 becomes 1, and seconds 120 becomes 60.
    rounds = std::clamp(rounds, 1, 10);
    seconds = std::clamp(seconds, 1, 60);

    Fd sock;
    sock.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock.fd < 0) {
        return -1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system pick a free port, and answers come back to it.
    if (bind(sock.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        return -1;
    }
    const unsigned char ttl = 1;  // the probe stays on the local network
    setsockopt(sock.fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);

    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    const bool unicast = !m_targetIp.empty();
    if (unicast) {
        // A bad address or port returns -1 before anything is sent.
        if (inet_pton(AF_INET, m_targetIp.c_str(), &dest.sin_addr) != 1 || m_targetPort < 1 ||
            m_targetPort > 65535) {
            return -1;
        }
        dest.sin_port = htons(static_cast<uint16_t>(m_targetPort));
    } else {
        inet_pton(AF_INET, kGroup, &dest.sin_addr);
        dest.sin_port = htons(kPort);
    }
    const std::vector<in_addr> interfaces = unicast ? std::vector<in_addr>{} : MulticastInterfaces();

    std::set<std::string> ids;
    std::vector<OvDeviceList> found;
    std::set<std::string> seen;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    // With seconds 3 and rounds 4, the spacing is 750 ms, and the Probes leave at 0, 750, 1500 and
    // 2250 ms.
    const auto spacing = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(seconds)) / rounds;
    int sent = 0;
    std::vector<char> buf(65536);

    while (true) {
        const auto now = Clock::now();
        if (now >= end) {
            break;
        }
        // After a send the loop restarts at once, so the deadline and the next send are checked
        // again before any wait.
        if (sent < rounds && now >= start + spacing * sent) {
            const std::string id = NewMessageId();
            const std::string probe = discovery::BuildProbe(id);
            // The id is recorded before sending, so an answer that comes right away already
            // matches.
            ids.insert(id);
            ++sent;
            // With no interface list (unicast, or no multicast interface found), the Probe is sent
            // once by the system's default route.
            if (interfaces.empty()) {
                sendto(sock.fd, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&dest),
                       sizeof dest);
            }
            for (const in_addr& itf : interfaces) {
                // Setting the outgoing interface before each send makes the same Probe leave
                // through every interface.
                setsockopt(sock.fd, IPPROTO_IP, IP_MULTICAST_IF, &itf, sizeof itf);
                sendto(sock.fd, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&dest),
                       sizeof dest);
            }
            continue;
        }
        // The poll wakes at the next scheduled send or at the end; the extra millisecond keeps it
        // from returning just short of that moment and spinning.
        auto wake = end;
        if (sent < rounds) {
            wake = std::min(wake, start + spacing * sent);
        }
        const int waitMs =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1);
        pollfd p{sock.fd, POLLIN, 0};
        if (poll(&p, 1, std::max(waitMs, 1)) <= 0) {
            continue;
        }
        const ssize_t n = recv(sock.fd, buf.data(), buf.size(), 0);
        if (n <= 0) {
            continue;
        }
        for (const OvDeviceList& rec :
             discovery::ParseProbeMatches(buf.data(), static_cast<size_t>(n), ids)) {
            // The key joins the endpoint reference with address and port, so a device that answers
            // several rounds is listed once.
            const std::string key =
                std::string(rec.text2) + "|" + rec.address + ":" + std::to_string(rec.port);
            // Once kMaxDevices records are kept, further answers are dropped, and short-circuiting
            // keeps them out of the seen set too.
            if (static_cast<int>(found.size()) < kMaxDevices && seen.insert(key).second) {
                found.push_back(rec);
            }
        }
    }
    if (found.empty()) {
        return 0;
    }
    // The array is allocated with new[], which matches the delete[] in DeleteData.
    auto out = std::make_unique<OvDeviceList[]>(found.size());
    std::copy(found.begin(), found.end(), out.get());
    *list = out.release();
    *count = static_cast<int>(found.size());
    return *count;
}

void COvDiscovery::DeleteData(OvDeviceList* list) {
    delete[] list;
}
