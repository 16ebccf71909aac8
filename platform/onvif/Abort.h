#pragma once
#include <atomic>

namespace onvif {

// Lets a thread that runs ONVIF and HTTP calls be told to give up: while a flag is set for the
// calling thread, every transfer of that thread ends within a few milliseconds once the flag
// turns true, and later calls fail at once. Each thread sets its own flag (null clears it).
void SetThreadAbortFlag(const std::atomic<bool>* flag);
bool ThreadAborted();

// Installs the check on a curl handle of the calling thread.
void InstallAbortCheck(void* curlHandle);

// curl_easy_perform of the handle; while the calling thread has a flag the transfer is driven in
// short turns so that it ends within about 50 ms of the flag turning true. Returns the CURLcode.
int PerformTransfer(void* curlHandle);

// Sets the flag for one scope.
class ScopedAbortFlag {
public:
    explicit ScopedAbortFlag(const std::atomic<bool>* flag) { SetThreadAbortFlag(flag); }
    ~ScopedAbortFlag() { SetThreadAbortFlag(nullptr); }
    ScopedAbortFlag(const ScopedAbortFlag&) = delete;
    ScopedAbortFlag& operator=(const ScopedAbortFlag&) = delete;
};

}  // namespace onvif
