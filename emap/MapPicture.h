// The map picture on disk: the size check of a chosen file, its import into the program's
// "Image" folder as a BMP copy, and loading it once through Qt's image readers with an
// allocation limit large enough for big floor plans. GUI thread callers (import and load block
// for the time the file takes to read).
#pragma once

#include <QImage>
#include <QString>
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

// Copies the picture into the Image folder as "<name>.bmp": BMP and DIB files as they are,
// JPEG, PNG and GIF converted (nothing is written beside the source). A picture that does not
// convert is copied as it is. Other extensions copy nothing. Returns the destination path (also
// when nothing was copied, as the map row keeps it); ok tells whether a file is there now.
QString ImportMapPicture(const QString& source, bool* ok);

// Decodes the picture once, in a format that draws fast; null on failure (traced).
QImage LoadMapPicture(const QString& path);

// The picture the map shows: the chosen path when that file exists, else the kept copy.
QString ChooseMapPicture(const QString& path, const QString& bkpath);

}  // namespace emap
