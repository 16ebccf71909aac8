#pragma once

// FFmpeg's RTSP reader hands out a stream's first picture without a stamp. The recording places
// pictures by their stamps, and when that picture was read says little at a camera's pace (a
// loaded reader reads late or in bursts): it gets the stamp the camera's own step gives it, one
// step before the first stamped picture, the step read from the first two stamped pictures.
// Until they came, the recording's packets (sound too, so their order stays) wait here with the
// tick each was read at. A source whose next picture has no stamp either goes on as it is, as
// does what waited when the stream ends or the wait reaches the open deadline. Reader thread only.

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <cstdint>
#include <deque>

class CFirstPictureStamp {
public:
    CFirstPictureStamp(int videoIndex, bool waits);
    ~CFirstPictureStamp();
    CFirstPictureStamp(const CFirstPictureStamp&) = delete;
    CFirstPictureStamp& operator=(const CFirstPictureStamp&) = delete;

    // A packet for the recording, read at cameMs. False: it goes on as it is (nothing waits);
    // true: a reference to it waits, to be taken in order.
    bool Hold(const AVPacket* pkt, int64_t cameMs, int64_t deadlineMs);
    // The next packet that may go on, into pkt (blank on entry), with when it was read.
    bool Take(AVPacket* pkt, int64_t* cameMs);
    bool HasReady() const { return m_ready > 0; }
    // The stream ends: what waits goes on as it is.
    void LetGo();

private:
    struct Held {
        AVPacket* pkt;
        int64_t cameMs;
    };
    void Stamp();

    int m_videoIndex;
    enum class State { kFirst, kWaiting, kDone } m_state;
    std::deque<Held> m_held;
    size_t m_ready = 0;                           // packets at the front that may go on
    AVPacket* m_stamped[2] = {nullptr, nullptr};  // the first stamped pictures (held, not owned)
};
