/*
 * Maps numeric picture ids to compiled-in resource paths and loads them as pixmaps, registering
 * the app resource bundle the first time a path is looked up.
 */
#include "core/controls/Resources.h"

#include <QFile>
#include <QIcon>
#include <QImage>

// The pictures live in the static library; this keeps them linked in and registered.
static void InitResourcesOnce() {
    static const bool done = [] {
        Q_INIT_RESOURCE(app);
        return true;
    }();
    (void)done;
}

QString ResourcePath(unsigned id) {
    InitResourcesOnce();
    // An SVG is preferred over a PNG of the same id; with neither, the path is empty.
    for (const char* ext : {".svg", ".png"}) {
        const QString p = QStringLiteral(":/res/%1%2").arg(id).arg(QLatin1String(ext));
        if (QFile::exists(p)) {
            return p;
        }
    }
    return {};
}

QPixmap LoadResourcePixmap(unsigned id, const QSize& size) {
    const QString p = ResourcePath(id);
    if (p.isEmpty()) {
        return {};
    }
    if (p.endsWith(QLatin1String(".svg"))) {
        // SVGs render at 32x32 when no size is given; PNGs are stretched to a requested size
        // without keeping the aspect ratio.
        return QIcon(p).pixmap(size.isEmpty() ? QSize(32, 32) : size);
    }
    QPixmap pm(p);
    if (!size.isEmpty() && !pm.isNull() && pm.size() != size) {
        pm = pm.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return pm;
}
