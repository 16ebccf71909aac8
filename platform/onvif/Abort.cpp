#include "onvif/Abort.h"

#include <curl/curl.h>

namespace onvif {
namespace {

thread_local const std::atomic<bool>* t_abort = nullptr;

int Progress(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* f = static_cast<const std::atomic<bool>*>(flag);
    return f != nullptr && f->load() ? 1 : 0;
}

}  // namespace

void SetThreadAbortFlag(const std::atomic<bool>* flag) {
    t_abort = flag;
}

bool ThreadAborted() {
    return t_abort != nullptr && t_abort->load();
}

void InstallAbortCheck(void* curlHandle) {
    if (t_abort == nullptr || curlHandle == nullptr) {
        return;
    }
    CURL* curl = static_cast<CURL*>(curlHandle);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(t_abort));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

}  // namespace onvif
