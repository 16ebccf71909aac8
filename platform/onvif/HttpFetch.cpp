/*
 * Makes single HTTP GET requests with libcurl into caller buffers, plus a product model query for
 * one camera maker. Get sets up each handle with http/https only, no proxy, short timeouts, Digest
 * authentication and the thread's abort check, then runs it through PerformTransfer. Fill writes
 * into a Sink capped at size-1 bytes. A full buffer ends the transfer early and still counts as
 * success. FetchMakerModel builds its URL with the curl URL API, fetches into a 256-byte buffer
 * and hands the text to ParseModelReply.
 */
#include "onvif/HttpFetch.h"

#include "onvif/Abort.h"
#include "onvif/OnvifUtil.h"
#include "onvif/SoapClient.h"

#include <curl/curl.h>

#include <cstring>
#include <string>

namespace {

constexpr const char* kUserAgent = "OstrilaneZTX/1.0";
constexpr long kConnectTimeoutMs = 3000;
constexpr long kTotalTimeoutMs = 5000;

// room is the byte capacity and used is how many bytes are written so far.
struct Sink {
    char* buffer;
    size_t room;
    size_t used;
};

size_t Fill(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    const size_t take = n < sink->room - sink->used ? n : sink->room - sink->used;
    std::memcpy(sink->buffer + sink->used, data, take);
    sink->used += take;
    // Returning less than n makes curl stop with CURLE_WRITE_ERROR. For example, with room 255,
    // used 250 and n 10, five bytes are taken, used becomes 255 and 0 is returned.
    return take == n ? n : 0;  // a full buffer ends the transfer
}

int Get(const char* url, const char* user, const char* password, char* buffer, int size) {
    if (url == nullptr || buffer == nullptr || size <= 0) {
        return -1;
    }
    if (!onvif::HasScheme(url, "http,https") || onvif::ThreadAborted()) {
        return -1;
    }
    onvif::EnsureCurl();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return -1;
    }
    // One byte is held back so a buffer the caller zeroed stays terminated.
    Sink sink{buffer, static_cast<size_t>(size - 1), 0};
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // An empty proxy string makes curl use no proxy, including one named in the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    // NOSIGNAL keeps curl from using signals for its timeouts, which matters when threads are in
    // use.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Fill);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_DIGEST));
    // Credentials are set only for a non-empty user, and a null password is sent as empty.
    if (user != nullptr && user[0] != '\0') {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user);
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password != nullptr ? password : "");
    }
    onvif::InstallAbortCheck(curl);
    const CURLcode rc = static_cast<CURLcode>(onvif::PerformTransfer(curl));
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // A write error with the buffer exactly full is the early stop from Fill, and it counts as a
    // finished read.
    const bool full = rc == CURLE_WRITE_ERROR && sink.used == sink.room;
    // The status must also be 2xx, so a transfer with no HTTP response (status 0) fails.
    return (rc == CURLE_OK || full) && status >= 200 && status < 300 ? 0 : -1;
}

}  // namespace

int HttpFetch(const char* url, char* buffer, int size) {
    return Get(url, nullptr, nullptr, buffer, size);
}

int HttpFetchAuth(const char* url, const char* user, const char* password, char* buffer, int size) {
    return Get(url, user, password, buffer, size);
}

int ParseModelReply(const char* reply, char* out, int size) {
    if (out == nullptr || size <= 0) {
        return -1;
    }
    // out is zeroed before any early return, so it is empty on every failure.
    std::memset(out, 0, static_cast<size_t>(size));
    if (reply == nullptr) {
        return -1;
    }
    const char* eq = std::strchr(reply, '=');
    // Text before the '=' is required, so a reply starting with '=' fails.
    if (eq == nullptr || eq == reply) {
        return -1;
    }
    const char* begin = eq + 1;
    const char* end = std::strchr(begin, '\n');
    // For example, "productmodel=ABC\r\n" gives "ABC".
    std::string value = end != nullptr ? std::string(begin, end) : std::string(begin);
    if (!value.empty() && value.back() == '\r') {
        value.pop_back();
    }
    if (value.empty()) {
        return -1;
    }
    onvif::CopyField(out, static_cast<size_t>(size), value);
    return 0;
}

int FetchMakerModel(const char* ip, int port, const char* user, const char* password, char* out, int size) {
    if (out == nullptr || size <= 0) {
        return -1;
    }
    std::memset(out, 0, static_cast<size_t>(size));
    if (ip == nullptr || ip[0] == '\0' || port <= 0 || port > 65535) {
        return -1;
    }
    // The address is assembled by parts so a stray character in ip cannot change the request.
    CURLU* h = curl_url();
    char* url = nullptr;
    const std::string portText = std::to_string(port);
    const bool built = curl_url_set(h, CURLUPART_SCHEME, "http", 0) == CURLUE_OK &&
                       curl_url_set(h, CURLUPART_HOST, ip, 0) == CURLUE_OK &&
                       curl_url_set(h, CURLUPART_PORT, portText.c_str(), 0) == CURLUE_OK &&
                       curl_url_set(h, CURLUPART_PATH, "/vb.htm", 0) == CURLUE_OK &&
                       curl_url_set(h, CURLUPART_QUERY, "paratest=productmodel", 0) == CURLUE_OK &&
                       curl_url_get(h, CURLUPART_URL, &url, 0) == CURLUE_OK;
    int rc = -1;
    if (built) {
        // The zeroed 256-byte reply gets at most 255 bytes, so it stays terminated for
        // ParseModelReply.
        char reply[256] = {};
        if (HttpFetchAuth(url, user, password, reply, sizeof reply) == 0) {
            rc = ParseModelReply(reply, out, size);
        }
    }
    curl_free(url);
    curl_url_cleanup(h);
    return rc;
}
