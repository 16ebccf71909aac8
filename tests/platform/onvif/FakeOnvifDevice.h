#pragma once
#include "FakeHttpServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// An ONVIF device on loopback that checks the WS-Security digest of every call (and HTTP Digest
// when asked) and answers the device, media, PTZ and imaging calls the client makes.
class FakeOnvifDevice {
public:
    struct Options {
        std::string user = "admin";
        std::string password = "s3cret";
        long clockSkew = 0;  // device clock minus ours, seconds
        int profiles = 2;
        bool mediaPathFails = false;  // /onvif/Media answers 500; device_service serves media
        bool httpDigest = false;
        std::string mediaXAddr;  // overrides the reported media address ("/path": on this device)
        std::string streamUri;   // overrides GetStreamUri's answer
        // Media calls are served only at mediaXAddr: "/onvif/Media" answers 404 and the device
        // service refuses them.
        bool mediaOnlyAtXAddr = false;
        // The maker's model query ("/vb.htm?paratest=productmodel", HTTP Digest) answers
        // "productmodel=<this>" when set, and the device then reports its own port as web port.
        std::string productModel;
        std::string host = "127.0.0.1";  // loopback address to listen on
        std::string nestedOp;            // this call is answered with elements nested nestedDepth deep
        int nestedDepth = 0;
        bool noImaging = false;  // no imaging service: none in the capabilities, /onvif/Imaging 404
    };

    struct Call {
        std::string path;
        std::string op;
        std::string body;  // the request element
    };

    explicit FakeOnvifDevice(Options options);

    std::string Url(const std::string& path) const { return m_server->Url(path); }
    void SetClockSkew(long seconds) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_opt.clockSkew = seconds;
    }
    std::vector<Call> Calls() const;
    std::vector<Call> CallsOf(const std::string& op) const;
    std::string RawTraffic() const;  // every request as received, for leak checks

private:
    HttpResponse Handle(const HttpRequest& req);
    bool CheckToken(const std::string& envelope, long skew) const;
    std::string Answer(const std::string& op, const std::string& body);
    std::string WebPort() const;

    Options m_opt;
    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
    std::string m_raw;
    std::map<std::string, std::string> m_presets;  // name -> token
    std::unique_ptr<FakeHttpServer> m_server;
};
