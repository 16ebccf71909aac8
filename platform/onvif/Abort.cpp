/*
 * Lets the curl transfers of a thread be cut short through a per-thread pointer to an atomic flag.
 * SetThreadAbortFlag stores the pointer, and ThreadAborted reads it. InstallAbortCheck hooks the
 * flag into a handle's progress callback, and PerformTransfer drives the transfer in turns of at
 * most 50 ms, checking the flag before each turn. The flag is not owned and must outlive its use
 * on that thread.
 */
#include "onvif/Abort.h"

#include <curl/curl.h>

namespace onvif {
namespace {

// Null means the thread has no flag; the flag itself belongs to the caller.
thread_local const std::atomic<bool>* t_abort = nullptr;

// A nonzero return from the transfer-info callback makes curl stop the transfer with
// CURLE_ABORTED_BY_CALLBACK.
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

// The callback gets the flag current at install time; a later SetThreadAbortFlag does not change a
// handle already set up.
void InstallAbortCheck(void* curlHandle) {
    if (t_abort == nullptr || curlHandle == nullptr) {
        return;
    }
    CURL* curl = static_cast<CURL*>(curlHandle);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(t_abort));
    // Without NOPROGRESS set to 0, curl never calls the transfer-info callback.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

int PerformTransfer(void* curlHandle) {
    CURL* curl = static_cast<CURL*>(curlHandle);
    if (t_abort == nullptr) {
        return curl_easy_perform(curl);
    }
    // A silent peer never calls the progress check often enough: the multi interface lets us
    // look at the flag every turn instead.
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) {
        return CURLE_OUT_OF_MEMORY;
    }
    curl_multi_add_handle(multi, curl);
    // The result starts as aborted, so a loop left because the flag turned true reports an abort.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    while (running > 0 && !t_abort->load()) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running > 0) {
            // The 50 ms wait limit bounds how late a raised flag is noticed.
            curl_multi_poll(multi, nullptr, 0, 50, nullptr);
        }
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl) {
            result = msg->data.result;
        }
    }
    // A raised flag wins even over a transfer that had just finished.
    if (t_abort->load()) {
        result = CURLE_ABORTED_BY_CALLBACK;
    }
    // The easy handle is detached before cleanup, so the caller can still read its info and free
    // it.
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return result;
}

}  // namespace onvif
