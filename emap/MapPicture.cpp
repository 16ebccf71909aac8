/*
 * Checks, imports and loads the map picture. StageMapPicture decodes the chosen file, picks a free
 * name in the Image folder and writes a ".part" copy beside it. CommitMapPicture renames that copy
 * into place, and DiscardMapPicture takes back either step when the map row is not stored.
 * RemoveOldMapCopy deletes a replaced copy, but only from the Image folder itself. LoadMapPicture
 * decodes a picture once into a format the canvas draws directly.
 */
#include "emap/MapPicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/log/Trace.h"
#include "os/ProgramDir.h"

namespace emap {

// Sizes are floored to whole megabytes. A 15 MB JPEG gives 10, a 150 MB PNG gives 100 and a 50 MB
// PNG gives 0. A 10.9 MB JPEG floors to 10, which is not above 10, so it gives 0. ".jpg" matches
// anywhere in the path, in any case.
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

namespace {

// An empty path never matches. When both files exist their canonical paths are compared, so
// symlinks and ".." parts resolve; otherwise the absolute paths are compared as text.
bool SameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) {
        return false;
    }
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists()) {
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    }
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// Reads a little-endian unsigned value of `bytes` bytes at `at`: bytes 0x10 0x02 give 0x0210. The
// caller keeps at + bytes within b.
std::uint32_t Le(const QByteArray& b, int at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | static_cast<unsigned char>(b[at + i]);
    }
    return v;
}

// A BMP file holds at least the pixel data its header describes. Qt's reader draws a file cut
// short with its missing rows left empty, and BMP files are copied as they are, so a cut file is
// found here.
bool BmpIsComplete(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray h = f.read(54);
    // The 26-byte minimum covers the core header's fields, which end at offset 26. The 40-byte
    // header is additionally checked for 38 bytes below.
    if (h.size() < 26 || h[0] != 'B' || h[1] != 'M') {
        return false;
    }
    const std::uint64_t offBits = Le(h, 10, 4);
    const std::uint32_t infoSize = Le(h, 14, 4);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0, imageSize = 0;
    if (infoSize == 12) {  // the old core header
        width = Le(h, 18, 2);
        height = Le(h, 20, 2);
        bits = Le(h, 24, 2);
    } else if (infoSize >= 40 && h.size() >= 38) {
        // The larger headers hold signed widths and heights, and a negative height means rows
        // stored top-down. That is why the stride math below takes absolute values.
        width = static_cast<std::int32_t>(Le(h, 18, 4));
        height = static_cast<std::int32_t>(Le(h, 22, 4));
        bits = Le(h, 28, 2);
        compression = Le(h, 30, 4);
        imageSize = Le(h, 34, 4);
    } else {
        return false;
    }
    std::uint64_t data = 0;
    if (compression == 0 || compression == 3 || compression == 6) {  // uncompressed rows
        // Rows are padded to 4 bytes. Width 100 at 24 bits gives (2400+31)/32*4 = 300 bytes a row.
        // A height of -50 then needs 15000 bytes, so the file must be at least offBits + 15000
        // bytes long.
        const std::uint64_t stride = (static_cast<std::uint64_t>(std::llabs(width)) * bits + 31) / 32 * 4;
        data = stride * static_cast<std::uint64_t>(std::llabs(height));
    } else {
        data = imageSize;  // run-length coded: the header gives the length
    }
    return static_cast<std::uint64_t>(f.size()) >= offBits + data;
}

bool AnySameFile(const QString& path, const QStringList& others) {
    for (const QString& o : others) {
        if (SameFile(path, o)) {
            return true;
        }
    }
    return false;
}

}  // namespace

MapImport StageMapPicture(const QString& source, const QStringList& inUse) {
    MapImport out;
    const QString folder = MapImageFolder();
    const QFileInfo info(source);
    // The complete base name keeps inner dots, so "plan.v2.png" becomes "plan.v2.bmp".
    const QString base = folder + QLatin1Char('/') + info.completeBaseName();
    out.dest = base + QStringLiteral(".bmp");
    const QString ext = info.suffix().toLower();
    const bool bitmap = ext == QLatin1String("bmp") || ext == QLatin1String("dib");
    // Even a BMP is decoded, and it must also pass BmpIsComplete. Both refusals return the default
    // result, Unreadable.
    const QImage image = LoadMapPicture(source);
    if (image.isNull() || (bitmap && !BmpIsComplete(source))) {
        TraceA(1, "Map picture refused, it does not decode whole: %s", source.toUtf8().constData());
        return out;  // Unreadable
    }
    if (SameFile(out.dest, source)) {
        // staged stays empty, so CommitMapPicture succeeds without a rename and DiscardMapPicture
        // touches nothing.
        out.result = MapImport::Result::Ok;  // the chosen file is a copy in place already
        return out;
    }
    // If "plan.bmp" is one of inUse, the loop tries "plan-1.bmp", then "plan-2.bmp", until no name
    // matches.
    for (int n = 1; AnySameFile(out.dest, inUse); ++n) {
        out.dest = base + QStringLiteral("-%1.bmp").arg(n);
    }
    // From here on, every failed return reports CopyFailed instead of Unreadable.
    out.result = MapImport::Result::CopyFailed;
    if (!QDir().mkpath(folder)) {
        TraceA(1, "Fail to Create Image File Path.");
        return out;
    }
    out.staged = out.dest + QStringLiteral(".part");
    // A leftover ".part" is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(out.staged);
    // BMP and DIB files are copied byte for byte. Any other kind is written as a BMP from the
    // decoded image, so it is already oriented and converted.
    const bool written = bitmap ? QFile::copy(source, out.staged) : image.save(out.staged, "BMP");
    if (!written) {
        TraceA(1, "Map picture copy failed: %s", out.staged.toUtf8().constData());
        QFile::remove(out.staged);
        out.staged.clear();
        return out;
    }
    out.result = MapImport::Result::Ok;
    return out;
}

bool CommitMapPicture(const MapImport& import) {
    // An import that was not Ok never commits. An empty staged path means the picture already lies
    // at dest.
    if (import.result != MapImport::Result::Ok) {
        return false;
    }
    if (import.staged.isEmpty()) {
        return true;
    }
    // rename(2) replaces an older file of that name in one step.
    if (std::rename(QFile::encodeName(import.staged).constData(),
                    QFile::encodeName(import.dest).constData()) != 0) {
        TraceA(1, "Map picture not moved into place: %s", import.dest.toUtf8().constData());
        QFile::remove(import.staged);
        return false;
    }
    return true;
}

void DiscardMapPicture(const MapImport& import, bool committed) {
    // Nothing happens without a staged copy, so an in-place import never deletes dest, which is
    // the user's own chosen file.
    if (!import.staged.isEmpty()) {
        QFile::remove(import.staged);
        if (committed) {
            QFile::remove(import.dest);
        }
    }
}

bool RemoveOldMapCopy(const QString& copy, const QStringList& keep) {
    const QFileInfo info(copy);
    // The check refuses an empty path, a non-file, a symlink and any file that matches one of
    // keep.
    if (copy.isEmpty() || !info.isFile() || info.isSymLink() || AnySameFile(copy, keep)) {
        return false;
    }
    // Only what lies directly in the program's Image folder is ours to remove.
    if (info.dir().canonicalPath() != QDir(MapImageFolder()).canonicalPath()) {
        return false;
    }
    if (!QFile::remove(copy)) {
        TraceA(1, "Old map picture not removed: %s", copy.toUtf8().constData());
        return false;
    }
    return true;
}

QImage LoadMapPicture(const QString& path) {
    // The limit is process-wide and is only ever raised here, never lowered.
    if (QImageReader::allocationLimit() < kPictureAllocationLimitMb) {
        QImageReader::setAllocationLimit(kPictureAllocationLimitMb);
    }
    QImageReader reader(path);
    // Orientation metadata is applied, so a photo taken sideways is decoded upright.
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
    // The fallback is taken for an empty or missing path, whatever bkpath holds.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        return path;
    }
    return bkpath;
}

}  // namespace emap
