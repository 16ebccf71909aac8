// The 34 grid layouts of the Live page: which layout a cell count and view mode select, and
// where each cell of a layout sits. Pure geometry, shared by the grid, the cells and the chooser.
#pragma once

#include <QRect>

namespace live {

constexpr int kLayoutCount = 34;  // layout indexes 0..33; 33 is "other" (64 cells in mode 0)
constexpr int kLayoutOther = 33;
constexpr int kMaxCells = 64;
constexpr int kTreeColumnWidth = 240;

// Layout index of a cell count and view mode (0 Wide, 1 Std, 2 Corr); 33 when not catalogued.
int LayoutIndex(int count, int mode);

// Number of cell positions of a layout index (64 for index 33).
int LayoutCellCount(int layoutIndex);

// Rectangle of cell i (x relative to the grid's left edge) for a grid of width w and height h.
// False when the combination has no geometry: its cells stay where they are.
bool CellRect(int count, int mode, int i, int w, int h, QRect* out);

}  // namespace live
