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

    // Records n samples (8000 Hz mono 16-bit) of what the sink plays, from its monitor.
    std::vector<int16_t> Record(int n, int timeoutMs = 8000) const;

private:
    pid_t m_pid = -1;
    std::string m_dir;
};

// Power of one frequency in the samples (Goertzel), relative to the whole signal's power: near 1
// for a pure tone of that frequency, near 0 without it.
double ToneShare(const std::vector<int16_t>& s, double hz, double rate = 8000);
