/*
 * Sends SOAP 1.2 requests to one ONVIF service address over curl. Call hands the work to CallOnce,
 * which builds the envelope with a WS-Security header from SecurityHeader, sends it through Post
 * and returns the first element of the reply's Body. The header's time stamp needs the device
 * clock offset, which ClockOffset reads once through an unauthenticated GetSystemDateAndTime and
 * shares between objects in a process-wide map keyed by host and port; g_offsetLock guards that
 * map and the video-source map. When an authenticated call fails with an HTTP error while using a
 * cached offset, Call drops that entry and tries once more.
 */
#include "onvif/SoapClient.h"

#include "onvif/Abort.h"

#include "onvif/OnvifUtil.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

namespace onvif {
namespace {

// Collect returns 0 once a reply would pass this 4 MiB limit; curl then ends the transfer with a
// write error and Post fails.
constexpr size_t kMaxReply = 4 * 1024 * 1024;

std::mutex g_offsetLock;
// Function-local statics are built on first use, so callers from other static initializers find
// them ready.
std::map<std::string, long>& OffsetCache() {
    static std::map<std::string, long> cache;
    return cache;
}

std::map<std::string, std::string>& VideoSources() {
    static std::map<std::string, std::string> sources;
    return sources;
}

std::string HostKey(const std::string& address) {
    CURLU* h = curl_url();
    std::string key;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(h, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
        curl_url_get(h, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(h, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        key = std::string(host) + ":" + port;
    }
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(h);
    return key;
}

std::string Base64(const unsigned char* data, size_t len) {
    // Four characters per three input bytes plus the terminator EVP_EncodeBlock writes: the
    // 16-byte nonce becomes 24 characters, a 20-byte SHA-1 digest 28.
    std::vector<unsigned char> out(4 * ((len + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), data, static_cast<int>(len));
    return std::string(reinterpret_cast<char*>(out.data()), n > 0 ? n : 0);
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* out = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (out->size() + n > kMaxReply) {
        return 0;  // a reply this large is not an ONVIF answer
    }
    out->append(data, n);
    return n;
}

}  // namespace

void RememberVideoSource(const std::string& address, const std::string& token) {
    const std::string key = HostKey(address);
    // Empty keys and tokens are never stored, so a found entry is never empty; a later token
    // replaces an earlier one.
    if (key.empty() || token.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_offsetLock);
    VideoSources()[key] = token;
}

std::string KnownVideoSource(const std::string& address) {
    const std::string key = HostKey(address);
    std::lock_guard<std::mutex> lock(g_offsetLock);
    auto it = VideoSources().find(key);
    return it != VideoSources().end() ? it->second : std::string();
}

void EnsureCurl() {
    static std::once_flag once;
    // call_once also covers several threads creating their first clients at the same moment.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string DeviceServiceOf(const std::string& address) {
    CURLU* h = curl_url();
    std::string out;
    char* full = nullptr;
    if (curl_url_set(h, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
        curl_url_set(h, CURLUPART_PATH, "/onvif/device_service", 0) == CURLUE_OK &&
        curl_url_set(h, CURLUPART_QUERY, nullptr, 0) == CURLUE_OK &&
        curl_url_set(h, CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
        curl_url_set(h, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
        curl_url_get(h, CURLUPART_URL, &full, 0) == CURLUE_OK) {
        out = full;
    }
    curl_free(full);
    curl_url_cleanup(h);
    return out;
}

SoapClient::SoapClient(std::string address, std::string user, std::string password)
    : m_address(std::move(address)), m_user(std::move(user)), m_password(std::move(password)) {
    EnsureCurl();
}

bool SoapClient::Post(const std::string& action, const std::string& envelope, std::string& response) {
    // Only service addresses of the expected kind are contacted; a device cannot point us at files
    // or other protocols, and credentials never ride in the address.
    m_lastStatus = 0;
    // m_lastStatus is cleared first so that a request refused here or failing in transport reads
    // as no HTTP answer to ClockOffset.
    if (!HasScheme(m_address, "http,https") || ThreadAborted()) {
        return false;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return false;
    }
    const std::string contentType =
        "Content-Type: application/soap+xml; charset=utf-8; action=\"" + action + "\"";
    curl_slist* headers = curl_slist_append(nullptr, contentType.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, m_address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // An empty proxy keeps curl from using proxy settings found in the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // The time-outs then work without signals, as threaded use of curl needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(envelope.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    InstallAbortCheck(curl);
    CURLcode rc = static_cast<CURLcode>(PerformTransfer(curl));
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (rc == CURLE_OK && status == 401 && !m_user.empty()) {
        // The device asks for HTTP authentication as well: answer with Digest only, never Basic.
        // This is not set up front because curl then probes with an empty body, which devices
        // that do not want HTTP authentication reject.
        response.clear();
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_DIGEST));
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
        rc = static_cast<CURLcode>(PerformTransfer(curl));
        status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    }
    // A transport error leaves 0 even when an earlier attempt got a 401.
    m_lastStatus = rc == CURLE_OK ? status : 0;
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // A SOAP fault comes with status 400 or 500; its body is still parsed by the caller to tell
    // the fault, but the call has failed either way.
    return rc == CURLE_OK && status >= 200 && status < 300;
}

bool SoapClient::FetchDeviceTime(const std::string& address, long& offset) {
    const std::string saved = m_address;
    // Call posts to m_address, so it is swapped for this call and restored afterwards. No security
    // header is sent: building one calls ClockOffset, which is the caller still looking for the
    // offset.
    m_address = address;
    pugi::xml_document doc;
    pugi::xml_node body;
    const bool ok = Call("http://www.onvif.org/ver10/device/wsdl/GetSystemDateAndTime",
                         "<tds:GetSystemDateAndTime/>", doc, body, false);
    m_address = saved;
    if (!ok) {
        return false;
    }
    const pugi::xml_node utc = Find(body, "UTCDateTime");
    const pugi::xml_node date = Child(utc, "Date");
    const pugi::xml_node time = Child(utc, "Time");
    if (!date || !time) {
        return false;
    }
    std::tm tm{};
    tm.tm_year = Child(date, "Year").text().as_int() - 1900;
    tm.tm_mon = Child(date, "Month").text().as_int() - 1;
    tm.tm_mday = Child(date, "Day").text().as_int();
    tm.tm_hour = Child(time, "Hour").text().as_int();
    tm.tm_min = Child(time, "Minute").text().as_int();
    tm.tm_sec = Child(time, "Second").text().as_int();
    // Missing fields read as 0, so a reply without Year gives tm_year -1900 and fails; hour,
    // minute and second are not checked and timegm normalizes them.
    if (tm.tm_year < 70 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31) {
        return false;
    }
    const time_t device = timegm(&tm);
    // Example: the device reports 12:00:10 UTC while our clock reads 12:00:00, giving +10.
    offset = static_cast<long>(device - std::time(nullptr));
    return true;
}

long SoapClient::ClockOffset() {
    // Lookup order: this object's value, then the process cache, then the device itself.
    if (m_haveOffset) {
        return m_offset;
    }
    const std::string key = HostKey(m_address);
    {
        std::lock_guard<std::mutex> lock(g_offsetLock);
        auto it = OffsetCache().find(key);
        if (it != OffsetCache().end()) {
            m_haveOffset = true;
            m_offsetFromCache = true;
            m_offset = it->second;
            return m_offset;
        }
    }
    long offset = 0;
    const std::string device = DeviceServiceOf(m_address);
    // The service address is asked first; only when it gave an HTTP answer but no usable time is
    // the device_service address on the same host tried.
    bool ok = FetchDeviceTime(m_address, offset);
    // Without any HTTP answer the host is not there: asking again would only keep the caller waiting.
    m_hostSilent = !ok && m_lastStatus == 0;
    if (!ok && !m_hostSilent && !device.empty() && device != m_address) {
        ok = FetchDeviceTime(device, offset);
    }
    m_offsetFromCache = false;
    m_haveOffset = true;  // a device without a clock answer is not asked again by this object
    m_offset = ok ? offset : 0;
    // Only successes enter the process cache, so another object asks a failing device again.
    if (ok && !key.empty()) {
        std::lock_guard<std::mutex> lock(g_offsetLock);
        OffsetCache()[key] = offset;
    }
    return m_offset;
}

std::string SoapClient::SecurityHeader() {
    unsigned char nonce[16];
    if (RAND_bytes(nonce, sizeof nonce) != 1) {
        return {};
    }
    // The first header of an object may therefore block on a GetSystemDateAndTime round trip.
    const time_t now = std::time(nullptr) + ClockOffset();
    std::tm tm{};
    gmtime_r(&now, &tm);
    char created[32];
    std::strftime(created, sizeof created, "%Y-%m-%dT%H:%M:%SZ", &tm);

    std::string material(reinterpret_cast<const char*>(nonce), sizeof nonce);
    material += created;
    material += m_password;
    unsigned char sha[EVP_MAX_MD_SIZE];
    unsigned int shaLen = 0;
    // PasswordDigest is Base64(SHA-1(raw nonce + Created text + password)); the material holding
    // the password is wiped right after hashing.
    EVP_Digest(material.data(), material.size(), sha, &shaLen, EVP_sha1(), nullptr);
    OPENSSL_cleanse(material.data(), material.size());

    std::string h;
    h += "<wsse:Security s:mustUnderstand=\"1\" "
         "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
         "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-wssecurity-utility-1.0.xsd\">";
    h += "<wsse:UsernameToken><wsse:Username>" + XmlEscape(m_user) + "</wsse:Username>";
    h += "<wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
         Base64(sha, shaLen) + "</wsse:Password>";
    h += "<wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">" +
         Base64(nonce, sizeof nonce) + "</wsse:Nonce>";
    h += std::string("<wsu:Created>") + created + "</wsu:Created>";
    h += "</wsse:UsernameToken></wsse:Security>";
    return h;
}

bool SoapClient::Call(const std::string& action, const std::string& bodyXml, pugi::xml_document& reply,
                      pugi::xml_node& body, bool authenticate) {
    if (CallOnce(action, bodyXml, reply, body, authenticate)) {
        return true;
    }
    // A retry needs an authenticated call with a user, an offset taken from the cache (a freshly
    // read one is current) and an HTTP status of 400 or more; status 0 means no answer and is not
    // retried.
    if (!authenticate || m_user.empty() || !m_offsetFromCache || m_lastStatus < 400) {
        return false;
    }
    // The device clock may have moved since its offset was learned: learn it again and retry once.
    {
        std::lock_guard<std::mutex> lock(g_offsetLock);
        OffsetCache().erase(HostKey(m_address));
    }
    // Clearing both flags makes the next SecurityHeader read the device clock again.
    m_haveOffset = false;
    m_offsetFromCache = false;
    return CallOnce(action, bodyXml, reply, body, authenticate);
}

bool SoapClient::CallOnce(const std::string& action, const std::string& bodyXml, pugi::xml_document& reply,
                          pugi::xml_node& body, bool authenticate) {
    // Reset first so a failed call never leaves behind a node from an earlier reply.
    body = pugi::xml_node();
    std::string env =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"";
    // All five prefixes are declared on the Envelope so bodyXml can use any of them.
    env += std::string(" xmlns:tds=\"") + kNsDevice + "\" xmlns:trt=\"" + kNsMedia + "\" xmlns:tptz=\"" +
           kNsPtz + "\" xmlns:timg=\"" + kNsImaging + "\" xmlns:tt=\"" + kNsSchema + "\">";
    env += "<s:Header>";
    if (authenticate && !m_user.empty()) {
        env += SecurityHeader();
        // The clock read inside SecurityHeader got no HTTP answer: the request is dropped instead
        // of waiting out another time-out, and the flag is cleared so the next call tries again.
        if (m_hostSilent) {
            m_hostSilent = false;
            return false;
        }
    }
    env += "</s:Header><s:Body>" + bodyXml + "</s:Body></s:Envelope>";

    std::string response;
    const bool posted = Post(action, env, response);
    // The envelope carries the security token, so it is wiped once sent.
    OPENSSL_cleanse(env.data(), env.size());
    if (!posted) {
        return false;
    }
    if (!reply.load_buffer(response.data(), response.size())) {
        return false;
    }
    const pugi::xml_node envelope = reply.document_element();
    if (LocalName(envelope) != "Envelope") {
        return false;
    }
    const pugi::xml_node soapBody = Child(envelope, "Body");
    // The first element child of Body; text and comments before it are skipped.
    for (pugi::xml_node c = soapBody.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) {
            body = c;
            break;
        }
    }
    // A Fault makes the call fail, but body still points at it inside reply.
    return body && LocalName(body) != "Fault";
}

}  // namespace onvif
