// The 12 x 12 pictures of the live toolbar's buttons, drawn rather than loaded: one per command,
// in its off and on form (the stream button shows M, S or A for its mode). GUI thread.
#pragma once

#include <QColor>
#include <QPixmap>

namespace live {

// The strip's background (the cell's title bar).
inline QColor ToolBarBackground() {
    return QColor(0x2A, 0x2C, 0x2E);
}

// state: for the switches 0 off, 1 on; for the stream button the cell's stream mode.
QPixmap ToolBarIcon(int command, int state);

}  // namespace live
