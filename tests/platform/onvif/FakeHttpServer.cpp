/*
 * A one-thread HTTP server for tests. The constructor binds a loopback listening socket and starts
 * a thread whose Run loop accepts one connection at a time. Serve then reads one request, calls
 * the handler and writes one response before the connection is closed. Short poll timeouts let the
 * destructor clear m_run, join the thread and only then close the socket. The helpers below build
 * and check MD5 HTTP Digest headers so handlers can require Digest authentication.
 */
#include "FakeHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "fixtures/Ports.h"

namespace {

std::string Lower(std::string s) {
    // Bytes go through unsigned char, so bytes above 127 never reach tolower as negative values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Returns the digest as lower-case hex, two digits per byte: 32 characters for MD5's 16 bytes.
std::string Md5Hex(const std::string& s) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(s.data(), s.size(), md, &len, EVP_md5(), nullptr);
    std::string hex;
    char b[3];
    for (unsigned int i = 0; i < len; ++i) {
        std::snprintf(b, sizeof b, "%02x", md[i]);
        hex += b;
    }
    return hex;
}

// Parameters of a "Digest a=b, c="d"" header.
std::map<std::string, std::string> DigestParams(const std::string& header) {
    std::map<std::string, std::string> out;
    // Parsing starts at the first space, skipping the scheme word; with no space, nothing is
    // parsed and the map is empty.
    size_t i = header.find(' ');
    while (i != std::string::npos && i < header.size()) {
        while (i < header.size() && (header[i] == ' ' || header[i] == ',')) {
            ++i;
        }
        const size_t eq = header.find('=', i);
        if (eq == std::string::npos) {
            break;
        }
        // Keys are lower-cased so lookups like p["username"] match whatever case the client used;
        // values keep their case.
        const std::string key = Lower(header.substr(i, eq - i));
        size_t j = eq + 1;
        std::string value;
        // A quoted value runs to the next quote, commas included: realm="a, b" gives a, b. An
        // unclosed quote runs to the end of the header.
        if (j < header.size() && header[j] == '"') {
            const size_t close = header.find('"', j + 1);
            value = header.substr(j + 1, close - j - 1);
            j = close == std::string::npos ? header.size() : close + 1;
        } else {
            // An unquoted value runs to the next comma: algorithm=MD5, nc=00000001 gives MD5, then
            // nc is read after the comma is skipped.
            const size_t comma = header.find(',', j);
            value = header.substr(j, comma == std::string::npos ? std::string::npos : comma - j);
            j = comma == std::string::npos ? header.size() : comma;
        }
        // A repeated key keeps its last value.
        out[key] = value;
        i = j;
    }
    return out;
}

}  // namespace

FakeHttpServer::FakeHttpServer(Handler handler, std::string host)
    : m_handler(std::move(handler)), m_host(std::move(host)) {
    if (m_host == "127.0.0.1") {
        // The fixture helper picks the port and reports it through m_port.
        m_listen = ztx::fixtures::BindLoopback(SOCK_STREAM, 0, &m_port);
    } else {
        // Another address of the loopback network (127.0.0.2 ...), for peers that must differ
        // by address.
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Port 0 lets the kernel choose and getsockname reads it back; if bind fails, m_port stays
        // 0.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, m_host.c_str(), &a.sin_addr);
        socklen_t len = sizeof a;
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            m_port = ntohs(a.sin_port);
        }
    }
    listen(m_listen, 16);
    // The thread starts last, once m_listen and m_port are set, because Run uses them.
    m_thread = std::thread([this] { Run(); });
}

FakeHttpServer::~FakeHttpServer() {
    // Run notices the cleared flag within one 50 ms poll, and Serve after its current wait. join
    // then returns, and the socket is closed only once no thread can use it.
    m_run = false;
    m_thread.join();
    close(m_listen);
}

std::string FakeHttpServer::Url(const std::string& path) const {
    return "http://" + m_host + ":" + std::to_string(m_port) + path;
}

void FakeHttpServer::Run() {
    // Connections are served one after another on this thread, so a slow client delays every later
    // one.
    while (m_run) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        const int fd = accept(m_listen, nullptr, nullptr);
        if (fd >= 0) {
            Serve(fd);
            close(fd);
        }
    }
}

// Reads until the header block and Content-Length body bytes have arrived, the peer closes, 2 s
// pass without data, or the server stops. Example: headers ending at offset 100 with
// Content-Length: 20 stop reading once 124 bytes are held.
void FakeHttpServer::Serve(int fd) {
    std::string data;
    char buf[4096];
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;
    while (m_run) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) {
            return;
        }
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            return;
        }
        data.append(buf, static_cast<size_t>(n));
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                const std::string lower = Lower(data.substr(0, headerEnd));
                const size_t cl = lower.find("content-length:");
                // The value starts 15 characters on, right after the colon, and stoul skips
                // leading spaces; without the header no body is awaited.
                contentLength = cl == std::string::npos ? 0 : std::stoul(lower.substr(cl + 15));
            }
        }
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) {
            break;
        }
    }
    // A connection that ends before a full header block gets no response at all.
    if (headerEnd == std::string::npos) {
        return;
    }
    HttpRequest req;
    std::istringstream head(data.substr(0, headerEnd));
    std::string line;
    std::getline(head, line);
    std::istringstream first(line);
    // The request line gives method and target; the HTTP version is ignored.
    first >> req.method >> req.target;
    while (std::getline(head, line)) {
        // getline splits on \n only, so the \r of each CRLF is stripped here.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string v = line.substr(colon + 1);
            v.erase(0, v.find_first_not_of(' '));
            // Header names are stored lower-case and values lose leading spaces; a repeated header
            // keeps its last value.
            req.headers[Lower(line.substr(0, colon))] = v;
        }
    }
    // The body is cut to Content-Length bytes, dropping anything read past it.
    req.body = data.substr(headerEnd + 4, contentLength);
    const HttpResponse res = m_handler(req);
    // Content-Length is computed from the handler's body. extraHeaders goes in before the blank
    // line, so each of its lines must end in CRLF.
    std::string out = "HTTP/1.1 " + std::to_string(res.status) + " X\r\nContent-Type: " + res.contentType +
                      "\r\nContent-Length: " + std::to_string(res.body.size()) + "\r\nConnection: close\r\n" +
                      res.extraHeaders + "\r\n" + res.body;
    size_t sent = 0;
    while (sent < out.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; partial sends repeat until
        // everything is out or a send fails.
        const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

// Gives a whole header line, CRLF included, ready for HttpResponse::extraHeaders.
std::string DigestChallenge(const std::string& realm, const std::string& nonce) {
    return "WWW-Authenticate: Digest realm=\"" + realm + "\", qop=\"auth\", nonce=\"" + nonce +
           "\", algorithm=MD5\r\n";
}

// Recomputes the qop=auth answer from the header's own uri, nc, cnonce and qop and the expected
// password: HA1 = MD5(user:realm:password), HA2 = MD5(method:uri), response =
// MD5(HA1:nonce:nc:cnonce:qop:HA2).
bool CheckHttpDigest(const HttpRequest& req, const std::string& user, const std::string& password,
                     const std::string& realm, const std::string& nonce) {
    const auto it = req.headers.find("authorization");
    // The scheme word is compared case-insensitively.
    if (it == req.headers.end() || Lower(it->second.substr(0, 7)) != "digest ") {
        return false;
    }
    auto p = DigestParams(it->second);
    // operator[] inserts empty strings for absent keys, so a missing parameter fails a comparison
    // or the hash instead of throwing.
    if (p["username"] != user || p["realm"] != realm || p["nonce"] != nonce) {
        return false;
    }
    const std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
    const std::string ha2 = Md5Hex(req.method + ":" + p["uri"]);
    const std::string expect =
        Md5Hex(ha1 + ":" + nonce + ":" + p["nc"] + ":" + p["cnonce"] + ":" + p["qop"] + ":" + ha2);
    return p["response"] == expect;
}
