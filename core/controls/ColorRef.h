#pragma once

#include <QColor>
#include <cstdint>

// Colours in the program's tables are written 0x00BBGGRR.
inline QColor ColorRef(std::uint32_t bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
