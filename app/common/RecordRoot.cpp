/*
 * Asks Qt for the platform's writable movies location, and returns it only when it is non-empty
 * and already exists; otherwise it returns the home path.
 */
#include "app/common/RecordRoot.h"

#include <QDir>
#include <QStandardPaths>

std::string DefaultRecordRoot() {
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && QDir(videos).exists())
        return videos.toStdString();
    return QDir::homePath().toStdString();
}
