// Writes the two alarm sounds of the program folder as 16-bit mono PCM WAV files, so no binary
// media live in the repository: AlarmAudio1.wav, two short high beeps; AlarmAudio2.wav, a rising
// and falling siren. Run by the build: MakeAlarmSounds <folder>.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void PutLe(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    PutLe(out, 36 + data, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, 1, 2);  // mono
    PutLe(out, kRate, 4);
    PutLe(out, kRate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    out += "data";
    PutLe(out, data, 4);
    for (int16_t s : samples) {
        PutLe(out, static_cast<uint16_t>(s), 2);
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

// A tone of the given length whose frequency follows hz(t); 10 ms fades keep it free of clicks.
void AppendTone(std::vector<int16_t>& out, double seconds, const std::function<double(double)>& hz) {
    const int n = static_cast<int>(seconds * kRate);
    const int fade = kRate / 100;
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        phase += 2 * kPi * hz(static_cast<double>(i) / kRate) / kRate;
        const double edge =
            std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(n - 1 - i) / fade});
        out.push_back(static_cast<int16_t>(std::lround(12000 * edge * std::sin(phase))));
    }
}

void AppendSilence(std::vector<int16_t>& out, double seconds) {
    out.insert(out.end(), static_cast<size_t>(seconds * kRate), 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeAlarmSounds <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<int16_t> beeps;
    for (int i = 0; i < 2; ++i) {
        AppendTone(beeps, 0.18, [](double) { return 880.0; });
        AppendSilence(beeps, 0.12);
    }
    std::vector<int16_t> siren;
    AppendTone(siren, 1.0, [](double t) { return 650.0 + 450.0 * std::sin(kPi * t); });
    if (!WriteWav(dir + "/AlarmAudio1.wav", beeps) || !WriteWav(dir + "/AlarmAudio2.wav", siren)) {
        std::fprintf(stderr, "MakeAlarmSounds: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
