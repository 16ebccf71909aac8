#include "emap/MapPicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "core/log/Trace.h"
#include "os/ProgramDir.h"

namespace emap {

int PictureSizeLimitExceeded(const QString& path, std::int64_t bytes) {
    const std::int64_t mb = bytes / 1048576;
    if (path.contains(QLatin1String(".jpg"), Qt::CaseInsensitive) && mb > 10) {
        return mb > 100 ? 100 : 10;
    }
    return mb > 100 ? 100 : 0;
}

QString MapImageFolder() {
    return QString::fromStdString(OsProgramPath("Image"));
}

QString ImportMapPicture(const QString& source, bool* ok) {
    *ok = false;
    const QString folder = MapImageFolder();
    if (!QDir().mkpath(folder)) {
        TraceA(1, "Fail to Create Image File Path.");
    }
    const QFileInfo info(source);
    const QString dest = folder + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".bmp");
    const QString ext = info.suffix().toLower();
    const bool bitmap = ext == QLatin1String("bmp") || ext == QLatin1String("dib");
    const bool convert = ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") ||
                         ext == QLatin1String("png") || ext == QLatin1String("gif");
    if (!bitmap && !convert) {
        TraceA(1, "Map picture of an unknown kind, nothing copied: %s", source.toUtf8().constData());
        return dest;
    }
    if (QFileInfo(dest).absoluteFilePath() == info.absoluteFilePath()) {
        *ok = true;  // the chosen file is the copy itself
        return dest;
    }
    // Written under a temporary name and renamed, so a failed import keeps the old copy.
    const QString part = dest + QStringLiteral(".part");
    QFile::remove(part);
    bool written = false;
    if (convert) {
        const QImage image = LoadMapPicture(source);
        written = !image.isNull() && image.save(part, "BMP");
        if (!written) {
            QFile::remove(part);
        }
    }
    if (!written) {
        written = QFile::copy(source, part);
    }
    if (!written) {
        TraceA(1, "Map picture copy failed: %s", source.toUtf8().constData());
        QFile::remove(part);
        return dest;
    }
    QFile::remove(dest);
    *ok = QFile::rename(part, dest);
    if (!*ok) {
        QFile::remove(part);
    }
    return dest;
}

QImage LoadMapPicture(const QString& path) {
    if (QImageReader::allocationLimit() < kPictureAllocationLimitMb) {
        QImageReader::setAllocationLimit(kPictureAllocationLimitMb);
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        TraceA(1, "Load Image Failed. %s: %s", path.toUtf8().constData(),
               reader.errorString().toUtf8().constData());
        return {};
    }
    // One conversion at load; every paint then draws this without converting again.
    const QImage::Format fast =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != fast) {
        image.convertTo(fast);
    }
    return image;
}

QString ChooseMapPicture(const QString& path, const QString& bkpath) {
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        return path;
    }
    return bkpath;
}

}  // namespace emap
