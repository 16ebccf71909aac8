// The cameras the connection thread cannot open now: one episode runs from the first failed open
// after a working stream (or the program's start) to the next open that works, however many
// retries fall between, so the event log gets one row when it starts and one when it ends. Any
// thread (the openers run side by side).
#pragma once

#include <mutex>
#include <set>

namespace live {

class CConnectionEpisodes {
public:
    // A failed open of the camera: true when it starts an episode.
    bool Lost(int id);
    // An open that worked: true when it ends one.
    bool Back(int id);
    // The camera is gone: its episode ends without a row.
    void Forget(int id);

private:
    std::mutex m_Lock;
    std::set<int> m_Lost;
};

}  // namespace live
