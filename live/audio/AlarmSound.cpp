#include "live/audio/AlarmSound.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include "core/log/Trace.h"
#include "os/ProgramDir.h"

namespace live {
namespace {

// Owned by the application object, so it goes before the sound system does.
QSoundEffect* Player() {
    static QPointer<QSoundEffect> player;
    if (player.isNull() && QCoreApplication::instance() != nullptr) {
        player = new QSoundEffect(QCoreApplication::instance());
    }
    return player.data();
}

}  // namespace

void PlayAlarmSound(int soundType) {
    const QString path =
        QString::fromStdString(OsProgramPath(soundType != 0 ? "AlarmAudio2.wav" : "AlarmAudio1.wav"));
    TraceA(1, "======Audio FilePath:%s====", path.toUtf8().constData());
    QSoundEffect* player = Player();
    if (player == nullptr || !QFile::exists(path)) {
        return;
    }
    const QUrl source = QUrl::fromLocalFile(path);
    if (player->source() == source && player->isPlaying()) {
        return;
    }
    player->stop();
    player->setSource(source);
    player->play();
}

bool IsAlarmSoundPlaying() {
    QSoundEffect* player = Player();
    return player != nullptr && player->isPlaying();
}

}  // namespace live
