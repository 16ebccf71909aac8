// The shared alarm sound on a private PulseAudio, heard on the sink's monitor: alarms raised one
// after the other each sound again once the one before has ended.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>

#include "PrivatePulse.h"
#include "live/audio/AlarmSound.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace {

// A fifth of a second of the sink, recorded while the GUI thread goes on handling its events
// (the sound system feeds the sink from them).
std::vector<int16_t> Listen(const PrivatePulse& pulse) {
    auto heard = std::async(std::launch::async, [&pulse] { return pulse.Record(1600); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return heard.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, kDeadlineMs));
    return heard.get();
}

long long Level(const std::vector<int16_t>& s) {
    long long sum = 0;
    for (int16_t v : s) {
        sum += std::abs(v);
    }
    return s.empty() ? 0 : sum / static_cast<long long>(s.size());
}

// Listens until the sink plays something (true) or stays silent for the whole deadline.
bool HearSound(const PrivatePulse& pulse) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (std::chrono::steady_clock::now() < end) {
        if (Level(Listen(pulse)) > 200) {
            return true;
        }
    }
    return false;
}

bool HearSilence(const PrivatePulse& pulse) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<int16_t> s = Listen(pulse);
        if (s.size() == 1600 && Level(s) < 20) {
            return true;
        }
    }
    return false;
}

// A PCM WAV file of a tone (22050 Hz mono, as the program's sounds), long enough to be heard
// between two looks at the sink however busy the machine is.
QByteArray ToneWav(int ms) {
    auto le = [](quint32 v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i) {
            b.append(char(v >> (8 * i)));
        }
        return b;
    };
    const quint32 rate = 22050, samples = rate * quint32(ms) / 1000;
    QByteArray data;
    for (quint32 i = 0; i < samples; ++i) {
        data += le(quint32(quint16(qint16(12000 * std::sin(2 * M_PI * 880 * i / rate)))), 2);
    }
    return "RIFF" + le(36 + samples * 2, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) +
           le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(samples * 2, 4) + data;
}

}  // namespace

TEST(AlarmSound, EveryAlarmAfterTheSoundEndedPlaysItAgain) {
    EnsureApp("live_uipoll_test");
    TempProgramDir home(false);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZTX_PROGRAM_DIR "/AlarmAudio2.wav"),
                            QString::fromStdString(home.Path()) + "/AlarmAudio2.wav"));
    QFile tone(QString::fromStdString(home.Path()) + "/AlarmAudio1.wav");
    ASSERT_TRUE(tone.open(QIODevice::WriteOnly | QIODevice::Truncate));
    tone.write(ToneWav(2000));
    tone.close();
    EXPECT_EQ(live::WavLengthMs(tone.fileName()), 2000);
    PrivatePulse pulse;
    ASSERT_TRUE(pulse.Started()) << pulse.Log();
    ASSERT_TRUE(HearSilence(pulse));
    // Motion reported over and over on a camera with Play Audio: each alarm after the sound ended.
    for (int alarm = 1; alarm <= 6; ++alarm) {
        live::PlayAlarmSound(0);
        ASSERT_TRUE(HearSound(pulse)) << "alarm " << alarm << " was silent";
        ASSERT_TRUE(HearSilence(pulse)) << "alarm " << alarm << " did not end";
    }
    // The other sound as well, and the first again after it.
    for (int type : {1, 0}) {
        live::PlayAlarmSound(type);
        ASSERT_TRUE(HearSound(pulse)) << "sound type " << type;
        ASSERT_TRUE(HearSilence(pulse)) << "sound type " << type;
    }
}

// The length the player waits out before the same sound may start again.
TEST(AlarmSound, LengthOfTheProgramsSoundsAndOfWhatIsNoWav) {
    EXPECT_EQ(live::WavLengthMs(QStringLiteral(ZTX_PROGRAM_DIR "/AlarmAudio1.wav")), 600);
    EXPECT_EQ(live::WavLengthMs(QStringLiteral(ZTX_PROGRAM_DIR "/AlarmAudio2.wav")), 1000);
    EXPECT_EQ(live::WavLengthMs(QStringLiteral(ZTX_SOURCE_DIR "/CMakeLists.txt")), 0);
    EXPECT_EQ(live::WavLengthMs(QStringLiteral(ZTX_PROGRAM_DIR "/missing.wav")), 0);
    // Damaged headers: no length rather than a wrong one, and no endless walk through the chunks.
    auto le32 = [](quint32 v) {
        return QByteArray(1, char(v)) + char(v >> 8) + char(v >> 16) + char(v >> 24);
    };
    const QByteArray fmt = "fmt " + le32(16) + QByteArray::fromHex("01000100") + le32(8000) + le32(16000) +
                           QByteArray::fromHex("02001000");
    const std::pair<const char*, QByteArray> damaged[] = {
        {"data before fmt", "RIFF" + le32(0) + "WAVE" + "data" + le32(16000) + fmt},
        {"chunk past the end",
         "RIFF" + le32(0) + "WAVE" + "LIST" + le32(0xFFFFFFF0u) + fmt + "data" + le32(8)},
        {"short fmt", "RIFF" + le32(0) + "WAVE" + "fmt " + le32(4) + "abcd" + "data" + le32(16000)},
        {"no data", "RIFF" + le32(0) + "WAVE" + fmt},
        {"cut header", "RIFF" + le32(0) + "WA"},
        {"good", "RIFF" + le32(0) + "WAVE" + "LIST" + le32(3) + "abc" + char(0) + fmt + "data" + le32(8000)},
    };
    QTemporaryDir dir;
    for (const auto& [what, bytes] : damaged) {
        QFile f(dir.filePath(QStringLiteral("s.wav")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        EXPECT_EQ(live::WavLengthMs(f.fileName()), std::string(what) == "good" ? 500 : 0) << what;
    }
}
