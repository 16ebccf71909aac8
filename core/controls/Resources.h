#pragma once

#include <QPixmap>
#include <QString>

// Pictures are compiled in under ":/res/<id>.svg" or ":/res/<id>.png", named by their id.
QString ResourcePath(unsigned id);
// The picture of a resource id at the given size (its own size when size is empty); a null
// pixmap when the id has no picture.
QPixmap LoadResourcePixmap(unsigned id, const QSize& size = QSize());
