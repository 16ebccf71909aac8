// The map picture on disk: the size check of a chosen file, its import into the program's
// "Image" folder as a BMP copy, and loading it once through Qt's image readers with an
// allocation limit large enough for big floor plans. GUI thread callers (import and load block
// for the time the file takes to read).
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace emap {

// Qt refuses pictures whose decoded size passes its allocation limit (256 MB by default); a
// 100 MB BMP may decode to more. Megabytes; raised once by LoadMapPicture.
inline constexpr int kPictureAllocationLimitMb = 2048;

// The browse check: 0 when the file may be used, else the limit in megabytes (10 for JPEG
// pictures above 10 MB, 100 for any file above 100 MB). Sizes in whole megabytes, rounded down.
int PictureSizeLimitExceeded(const QString& path, std::int64_t bytes);

// The folder the copies go to: "<program folder>/Image".
QString MapImageFolder();

// A chosen picture on its way into the Image folder as "<name>.bmp": BMP and DIB files as they
// are, every other kind converted (nothing is written beside the source). A picture that does not
// decode is refused, so a damaged file never replaces a working map.
struct MapImport {
    enum class Result { Ok, Unreadable, CopyFailed };
    Result result = Result::Unreadable;
    QString dest;    // where the copy goes
    QString staged;  // the copy written under a temporary name; empty when dest is the source
};
// Decodes the picture and writes its copy under a temporary name beside dest. dest is
// "<Image folder>/<name>.bmp", or "<name>-1.bmp" (and so on) while that is one of `inUse` (the
// current map's files), so the map in use keeps its copy until the new one is stored. The old
// map's files are not touched.
MapImport StageMapPicture(const QString& source, const QStringList& inUse);
// Moves the staged copy to dest. False: nothing changed (the staged copy is removed).
bool CommitMapPicture(const MapImport& import);
// Takes the new copy away again (the map row was not stored): the staged file, and with committed
// the file moved to dest.
void DiscardMapPicture(const MapImport& import, bool committed);
// Removes a copy the program made of a picture that the map no longer uses: only a file directly
// inside the Image folder, and never one of `keep` (the user's own chosen files). Whether it went.
bool RemoveOldMapCopy(const QString& copy, const QStringList& keep);

// Decodes the picture once, in a format that draws fast; null on failure (traced).
QImage LoadMapPicture(const QString& path);

// The picture the map shows: the chosen path when that file exists, else the kept copy.
QString ChooseMapPicture(const QString& path, const QString& bkpath);

}  // namespace emap
