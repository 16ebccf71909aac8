#include "live/audio/AlarmSound.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include "core/log/Trace.h"
#include "os/ProgramDir.h"

namespace live {
namespace {

QPointer<QSoundEffect>& PlayerSlot() {
    static QPointer<QSoundEffect> player;
    return player;
}

// Owned by the application object, so it goes before the sound system does.
QSoundEffect* Player() {
    QPointer<QSoundEffect>& player = PlayerSlot();
    if (player.isNull() && QCoreApplication::instance() != nullptr) {
        player = new QSoundEffect(QCoreApplication::instance());
    }
    return player.data();
}

// A fresh player, and with it a fresh stream in the sound server, for every play: on PulseAudio
// one player that had played a few times stayed silent for good, its stream open and unpaused.
QSoundEffect* NewPlayer() {
    QPointer<QSoundEffect>& player = PlayerSlot();
    if (!player.isNull()) {
        player->stop();
        player->deleteLater();
        player.clear();
    }
    return Player();
}

// When the sound started last ends, by the file's length. The player's playing flag is not asked:
// it can stay set for good after the sound ended.
struct LastPlay {
    QUrl source;
    QDeadlineTimer end{0};
};
LastPlay& Last() {
    static LastPlay last;
    return last;
}

}  // namespace

int WavLengthMs(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray head = f.read(12);
    if (head.size() != 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE") {
        return 0;
    }
    auto le32 = [](const QByteArray& b, int at) {
        return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
               quint32(quint8(b[at + 3])) << 24;
    };
    quint32 byteRate = 0;
    for (;;) {
        const QByteArray chunk = f.read(8);
        if (chunk.size() != 8) {
            return 0;
        }
        const quint32 size = le32(chunk, 4);
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = f.read(qMin<quint32>(size, 16));
            if (fmt.size() < 12) {
                return 0;
            }
            byteRate = le32(fmt, 8);
            f.seek(f.pos() + (size - quint32(fmt.size())) + (size & 1));
        } else if (chunk.startsWith("data")) {
            return byteRate == 0 ? 0 : int(qint64(size) * 1000 / byteRate);
        } else if (!f.seek(f.pos() + size + (size & 1))) {
            return 0;
        }
    }
}

void PlayAlarmSound(int soundType) {
    const QString path =
        QString::fromStdString(OsProgramPath(soundType != 0 ? "AlarmAudio2.wav" : "AlarmAudio1.wav"));
    TraceA(1, "======Audio FilePath:%s====", path.toUtf8().constData());
    QSoundEffect* player = Player();
    if (player == nullptr || !QFile::exists(path)) {
        return;
    }
    const QUrl source = QUrl::fromLocalFile(path);
    LastPlay& last = Last();
    if (last.source == source && !last.end.hasExpired()) {
        return;
    }
    player = NewPlayer();
    player->setSource(source);
    player->play();
    last.source = source;
    last.end.setRemainingTime(WavLengthMs(path));
}

bool IsAlarmSoundPlaying() {
    QSoundEffect* player = Player();
    return player != nullptr && player->isPlaying() && !Last().end.hasExpired();
}

}  // namespace live
