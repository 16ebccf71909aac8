/*
 * Maps a cell count and view mode to a layout index through one table, maps an index back to its
 * cell count, and computes each cell's rectangle. CellRect does not use the table. It switches on
 * count * 10 + mode to a hand-written geometry for each layout, and for mode 0 it falls back to a
 * square grid.
 */
#include "live/LayoutCatalog.h"

#include <cmath>

namespace live {

namespace {

// One row per catalogued cell count: index[mode] is the layout index for modes 0, 1 and 2, and -1
// where that mode has no layout.
struct CatalogueRow {
    int count;
    int index[3];
};

constexpr CatalogueRow kCatalogue[] = {
    {1, {0, -1, -1}},   {2, {-1, -1, 1}},   {3, {-1, -1, 2}},   {4, {3, 4, 5}},     {5, {-1, 6, 7}},
    {6, {8, 9, 10}},    {7, {-1, 11, 12}},  {8, {13, -1, -1}},  {9, {14, 15, -1}},  {10, {-1, -1, 16}},
    {12, {-1, 17, 18}}, {13, {19, -1, -1}}, {15, {-1, -1, 20}}, {16, {21, 22, -1}}, {20, {23, -1, -1}},
    {24, {24, 25, 26}}, {30, {27, -1, -1}}, {32, {28, -1, -1}}, {36, {29, 30, -1}}, {48, {-1, 31, -1}},
    {49, {32, -1, -1}},
};

QRect R(int x, int y, int w, int h) {
    return QRect(x, y, w, h);
}

}  // namespace

// Linear search for the row of count. Modes outside 0..2, counts missing from the table and -1
// entries all give kLayoutOther. Example: (4, 1) gives 4; (8, 1) finds -1 and gives 33; (11, 0)
// has no row and gives 33.
int LayoutIndex(int count, int mode) {
    if (mode < 0 || mode > 2) {
        return kLayoutOther;
    }
    for (const auto& row : kCatalogue) {
        if (row.count == count) {
            return row.index[mode] < 0 ? kLayoutOther : row.index[mode];
        }
    }
    return kLayoutOther;
}

// Reverse lookup over the three indexes of every row. Example: index 17 sits in the row for 12, so
// the result is 12; kLayoutOther gives kMaxCells; an index found nowhere gives 0.
int LayoutCellCount(int layoutIndex) {
    if (layoutIndex == kLayoutOther) {
        return kMaxCells;
    }
    for (const auto& row : kCatalogue) {
        for (int idx : row.index) {
            if (idx == layoutIndex) {
                return row.count;
            }
        }
    }
    return 0;
}

bool CellRect(int count, int mode, int i, int W, int H, QRect* out) {
    // Rejects an out-of-range cell or a null out before any geometry, so a failed call leaves *out
    // as it was.
    if (i < 0 || i >= count || out == nullptr) {
        return false;
    }
    // Unit heights come from integer division of H: sixths m, quarters Q, thirds T and halves h2,
    // with T2 = 2T, E = 2m and M = 3m. Example for H 600: m 100, Q 150, T 200, h2 300, T2 400, E
    // 200, M 300. Remainder pixels of H, and of W in the cases below, stay uncovered at the bottom
    // and right edges.
    const int m = H / 6, Q = H / 4, T = H / 3, h2 = H / 2, T2 = 2 * T, E = 2 * m, M = 3 * m;
    QRect r;
    // One key per count and mode pair: count 4 in mode 2 is 42, and count 24 in mode 0 is 240.
    const int key = count * 10 + mode;
    switch (key) {
        case 22:
            r = i == 0 ? R(0, 0, W, h2) : R(0, h2, W, h2);
            break;
        case 32: {
            const int g = W / 3;
            r = R(i * g, 0, g, H);
            break;
        }
        // One large cell three quarters wide, then cells 1..3 stacked in the right quarter.
        // Example for W 800 and H 600: cell 0 is 600x600, and cell 2 sits at (600, 200) with size
        // 200x200.
        case 41: {
            const int g = W / 4;
            r = i == 0 ? R(0, 0, 3 * g, H) : R(3 * g, (i - 1) * T, g, T);
            break;
        }
        case 42: {
            const int g = W / 3;
            const QRect cells[] = {R(0, 0, g, H), R(g, 0, 2 * g, T2), R(g, T2, g, T), R(2 * g, T2, g, T)};
            r = cells[i];
            break;
        }
        case 51: {
            const int g = W / 2, g3 = W / 3;
            // Two halves on top and three thirds below: (i + 1) % 3 maps cells 2, 3 and 4 to
            // columns 0, 1 and 2.
            r = i < 2 ? R(i * g, 0, g, h2) : R(((i + 1) % 3) * g3, h2, g3, h2);
            break;
        }
        case 52: {
            const int g = W / 5;
            r = R(i * g, 0, g, H);
            break;
        }
        // Cell 0 covers the top-left two thirds in each direction, cells 1 and 2 fill the right
        // column, and i % 3 puts cells 3, 4 and 5 in bottom columns 0, 1 and 2.
        case 60: {
            const int f = W / 3;
            if (i == 0) {
                r = R(0, 0, 2 * f, T2);
            } else if (i <= 2) {
                r = R(2 * f, (i - 1) * T, f, T);
            } else {
                r = R((i % 3) * f, T2, f, T);
            }
            break;
        }
        case 61: {
            const int g = W / 4;
            r = i < 2 ? R(2 * i * g, 0, 2 * g, T2) : R(((i - 2) % 4) * g, T2, g, T);
            break;
        }
        case 62: {
            const int g = W / 5;
            r = i < 5 ? R(i * g, 0, g, T2) : R(0, T2, W, T);
            break;
        }
        case 71: {
            const int g = W / 8;
            r = i < 4 ? R((i % 2) * 3 * g, (i / 2) * M, 3 * g, M) : R(6 * g, (i - 4) * E, 2 * g, E);
            break;
        }
        case 72: {
            const int g = W / 3;
            r = i == 0 ? R(0, 0, g, H) : R((1 + (i - 1) % 2) * g, ((i - 1) / 2) * T, g, T);
            break;
        }
        case 80: {
            const int a = W / 4;
            if (i == 0) {
                r = R(0, 0, 3 * a, 3 * Q);
            } else if (i <= 3) {
                r = R(3 * a, (i - 1) * Q, a, Q);
            } else {
                r = R((i % 4) * a, 3 * Q, a, Q);
            }
            break;
        }
        case 91: {
            const int g = W / 4;
            if (i == 0) {
                r = R(0, 0, 2 * g, T2);
            } else if (i <= 4) {
                r = R((2 + (i - 1) % 2) * g, ((i - 1) / 2) * T, g, T);
            } else {
                r = R(((i - 5) % 4) * g, T2, g, T);
            }
            break;
        }
        case 102: {
            const int g = W / 5;
            // The bottom row starts at its second column; cell 9 closes it on the left.
            r = i < 5 ? R(i * g, 0, g, h2) : R(((i + 1) % 5) * g, h2, g, h2);
            break;
        }
        case 121: {
            const int g = W / 4;
            r = R((i % 4) * g, (i / 4) * T, g, T);
            break;
        }
        case 122: {
            const int g = W / 6;
            r = R((i % 6) * g, (i / 6) * h2, g, h2);
            break;
        }
        case 130: {
            const int g = W / 4;
            if (i <= 3) {
                r = R(i * g, 0, g, Q);
            } else if (i <= 8) {
                // A ring of quarter cells around cell 5, which spans two columns and two rows in
                // the middle.
                const QRect mid[] = {R(0, Q, g, Q), R(g, Q, 2 * g, 2 * Q), R(3 * g, Q, g, Q),
                                     R(0, 2 * Q, g, Q), R(3 * g, 2 * Q, g, Q)};
                r = mid[i - 4];
            } else {
                // i % 4 gives columns 1, 2, 3 and 0 for cells 9..12, so cell 12 closes the bottom
                // row on the left.
                r = R((i % 4) * g, 3 * Q, g, Q);
            }
            break;
        }
        case 152: {
            const int g = W / 6;
            if (i <= 5) {
                r = R((i % 3) * g, (i / 3) * M, g, M);
            } else if (i <= 8) {
                r = R(3 * g, (i - 6) * E, 2 * g, E);
            } else {
                r = R(5 * g, (i - 9) * m, g, m);
            }
            break;
        }
        case 161: {
            const int g = W / 8;
            r = i < 4 ? R((i % 2) * 3 * g, (i / 2) * M, 3 * g, M)
                      : R((6 + (i - 4) % 2) * g, ((i - 4) / 2) * m, g, m);
            break;
        }
        case 200: {
            const int g = W / 4, rr = H / 5;
            r = R((i % 4) * g, (i / 4) * rr, g, rr);
            break;
        }
        // The top row holds cells 0..5 and the left column cells 6..9, where i % 5 gives rows
        // 1..4. Double cells 10..13 sit in the middle. The right column holds cells 14..17, where
        // i % 13 gives rows 1..4, and the bottom row holds cells 18..23.
        case 240: {
            const int g = W / 6;
            if (i <= 5) {
                r = R(i * g, 0, g, m);
            } else if (i <= 9) {
                r = R(0, (i % 5) * m, g, m);
            } else if (i <= 11) {
                r = R((2 * (i % 2) + 1) * g, m, 2 * g, E);
            } else if (i <= 13) {
                r = R((2 * (i % 2) + 1) * g, M, 2 * g, E);
            } else if (i <= 17) {
                r = R(5 * g, (i % 13) * m, g, m);
            } else {
                r = R((i % 18) * g, 5 * m, g, m);
            }
            break;
        }
        case 241: {
            const int g = W / 8;
            r = i < 8 ? R(2 * (i % 4) * g, (i / 4) * E, 2 * g, E)
                      : R((i % 8) * g, (4 + (i - 8) / 8) * m, g, m);
            break;
        }
        case 242: {
            const int g = W / 6;
            r = i < 6 ? R((i % 3) * g, (i / 3) * M, g, M) : R((3 + (i - 6) % 3) * g, ((i - 6) / 3) * m, g, m);
            break;
        }
        case 300: {
            const int g = W / 6;
            if (i <= 11) {
                r = R((i % 6) * g, (i / 6) * m, g, m);
            } else if (i <= 13) {
                r = R(0, (2 + i % 2) * m, g, m);
            } else if (i <= 15) {
                r = R((2 * (i % 2) + 1) * g, E, 2 * g, E);
            } else if (i <= 17) {
                r = R(5 * g, (2 + i % 2) * m, g, m);
            } else if (i <= 23) {
                r = R((i % 6) * g, 4 * m, g, m);
            } else {
                r = R((i % 6) * g, 5 * m, g, m);
            }
            break;
        }
        case 320: {
            // Sevenths in each direction. Cells 0..2 are 2x2 blocks at the top left, and 3..4 and
            // 5..6 fill the gaps. Cell 7 is a 3x3 centre at (2f, 2rr). Cells 8..17 fill columns 5
            // and 6, five rows each, with i / 13 switching columns at 13. Cells 18..31 fill rows 5
            // and 6, with i / 25 switching rows at 25.
            const int f = W / 7, rr = H / 7;
            if (i <= 2) {
                r = R(2 * f * (i % 2), 2 * rr * (i / 2), 2 * f, 2 * rr);
            } else if (i <= 4) {
                r = R((i % 3) * f, 4 * rr, f, rr);
            } else if (i <= 6) {
                r = R(4 * f, (i % 5) * rr, f, rr);
            } else if (i == 7) {
                r = R(2 * f, 2 * rr, 3 * f, 3 * rr);
            } else if (i <= 17) {
                r = R((5 + i / 13) * f, ((i - 8) % 5) * rr, f, rr);
            } else {
                r = R(((i - 18) % 7) * f, (5 + i / 25) * rr, f, rr);
            }
            break;
        }
        case 361: {
            const int g = W / 8;
            r = i < 4 ? R(2 * i * g, 0, 2 * g, E) : R(((i - 4) % 8) * g, (2 + (i - 4) / 8) * m, g, m);
            break;
        }
        case 481: {
            const int g = W / 8;
            r = R((i % 8) * g, (i / 8) * m, g, m);
            break;
        }
        default: {
            // Other modes without a case have no geometry and return false.
            if (mode != 0) {
                return false;
            }
            // Uncatalogued keys get a square grid: n is the whole part of the square root of
            // count, and cell i goes to column i % n and row i / n. Example for count 64 and W
            // 800: n is 8, so cell 9 sits at (100, rr) with width 100.
            const int n = static_cast<int>(std::floor(std::sqrt(static_cast<double>(count))));
            if (n <= 0) {
                return false;
            }
            const int g = W / n, rr = H / n;
            r = R((i % n) * g, (i / n) * rr, g, rr);
            break;
        }
    }
    *out = r;
    return true;
}

}  // namespace live
