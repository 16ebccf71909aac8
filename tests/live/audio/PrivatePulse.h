#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A PulseAudio server of the test's own (own runtime folder and socket, no other clients): a null
// sink "ztx_sink" as the default output, and as the default input the monitor of a second null
// sink "ztx_mic" that a sine tone plays into. Without the microphone only the sink's monitor is
// there, which sound programs do not offer as an input. Once started, PULSE_SERVER points this
// process (and what it starts) at it.
class PrivatePulse {
public:
    explicit PrivatePulse(int sineHz = 440, bool microphone = true);
    ~PrivatePulse();
    bool Started() const { return m_pid > 0; }
    std::string Log() const;

    // Plays silence into the sink with 20 ms of latency for as long as the server runs. An idle
    // null sink renders up to 2 s ahead and, once a low-latency stream joins, can rewind only its
    // new, short latency: that stream's first 1.2-1.6 s go unheard. A sound card rewinds its whole
    // buffer, so a stream there plays at once, as it does on a sink kept awake.
    bool KeepSinkAwake();

    // Records n samples (8000 Hz mono 16-bit) of what the sink plays, from its monitor.
    std::vector<int16_t> Record(int n, int timeoutMs = 8000) const;

private:
    pid_t m_pid = -1;
    pid_t m_awakePid = -1;
    std::string m_dir;
};

// Power of one frequency in the samples (Goertzel), relative to the whole signal's power: near 1
// for a pure tone of that frequency, near 0 without it.
double ToneShare(const std::vector<int16_t>& s, double hz, double rate = 8000);
