#pragma once

// Mends files that ended by a failed write or a failed trailer on a thread of their own: a mend
// reads every chunk, which on a slow or network disk takes long, and no camera's lock or the
// manager thread waits for it. One worker for the engine, started by the first job.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AviMendJob {
    std::string path;                // the file; it names it in the log when fd is given
    int fd = -1;                     // a descriptor the job takes over (a file whose name may change)
    std::vector<uint8_t> videoKeys;  // whether each picture written was a key frame
    int freq = 0;                    // the header's rate set once it is mended; 0: left as it is
    // On the worker once it is mended: pictures 0 when nothing in it could play (a file named by
    // path is removed then); seconds its length in whole seconds plus one; whole once its sizes
    // and index are on disk (else its index waits for room). The file stays among
    // QueuedAviMendPaths until this returns. A file that cannot be opened or read is kept as it
    // is and tried again a little later, by its path, while the worker runs; this is not called
    // for it meanwhile.
    std::function<void(int64_t pictures, int seconds, bool whole)> done;
};

// How long a mend that could not read its file waits before it tries again.
constexpr int kMendRetryMs = 1000;

void QueueAviMend(AviMendJob job);
// Mends what is queued (a file that cannot be read gets one more try), then ends the worker; the
// next job starts it again.
void StopAviMends();
// The files queued or in work.
std::vector<std::string> QueuedAviMendPaths();
