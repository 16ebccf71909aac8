#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>

// A small HTTP/1.1 server on 127.0.0.1 with a free port, one request per connection.
struct HttpRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/soap+xml; charset=utf-8";
    std::string extraHeaders;  // full lines, each ending in \r\n
    std::string body;
};

class FakeHttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // host: an address of the loopback network to listen on.
    explicit FakeHttpServer(Handler handler, std::string host = "127.0.0.1");
    ~FakeHttpServer();

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const;

private:
    void Run();
    void Serve(int fd);

    Handler m_handler;
    std::string m_host;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_run{true};
    std::thread m_thread;
};

// Checks an HTTP Digest (MD5, qop=auth) Authorization header against user and password, and
// gives the challenge to send when it fails.
bool CheckHttpDigest(const HttpRequest& req, const std::string& user, const std::string& password,
                     const std::string& realm, const std::string& nonce);
std::string DigestChallenge(const std::string& realm, const std::string& nonce);
