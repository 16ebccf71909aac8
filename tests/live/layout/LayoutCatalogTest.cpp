#include <gtest/gtest.h>

#include <QRect>
#include <vector>

#include "live/LayoutCatalog.h"

using namespace live;

namespace {

struct Layout {
    int count;
    int mode;
};

// Every catalogued layout, in index order; index 33 is 64 cells in mode 0.
std::vector<Layout> AllLayouts() {
    std::vector<Layout> out(kLayoutCount);
    const int counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16, 20, 24, 30, 32, 36, 48, 49, 64};
    for (int c : counts) {
        for (int mode = 0; mode < 3; ++mode) {
            const int idx = LayoutIndex(c, mode);
            if (idx != kLayoutOther) {
                out[idx] = {c, mode};
            }
        }
    }
    out[kLayoutOther] = {64, 0};
    return out;
}

}  // namespace

TEST(LayoutCatalog, IndexTable) {
    struct Case {
        int count, mode, index;
    } cases[] = {{1, 0, 0},   {1, 1, 33},  {2, 2, 1},   {4, 0, 3},   {4, 1, 4},   {4, 2, 5},   {16, 0, 21},
                 {16, 1, 22}, {16, 2, 33}, {49, 0, 32}, {48, 1, 31}, {64, 0, 33}, {11, 0, 33}, {4, 3, 33}};
    for (const auto& c : cases) {
        EXPECT_EQ(LayoutIndex(c.count, c.mode), c.index) << c.count << "/" << c.mode;
    }
    const auto all = AllLayouts();
    for (int idx = 0; idx < kLayoutCount; ++idx) {
        EXPECT_EQ(LayoutCellCount(idx), all[idx].count) << idx;
        EXPECT_GT(all[idx].count, 0) << "index " << idx << " unused";
    }
}

// No two cells overlap, every cell lies inside the grid, and the cells cover the grid up to the
// strip that integer division leaves at the right and bottom edges.
TEST(LayoutCatalog, GeometryCoversWithoutOverlap) {
    const QSize sizes[] = {{1680, 1010}, {1000, 700}, {641, 479}, {1919, 1057}};
    for (const Layout& layout : AllLayouts()) {
        for (QSize size : sizes) {
            const int W = size.width(), H = size.height();
            std::vector<QRect> cells;
            for (int i = 0; i < layout.count; ++i) {
                QRect r;
                ASSERT_TRUE(CellRect(layout.count, layout.mode, i, W, H, &r));
                ASSERT_FALSE(r.isEmpty());
                EXPECT_TRUE(QRect(0, 0, W, H).contains(r))
                    << layout.count << "/" << layout.mode << " cell " << i;
                cells.push_back(r);
            }
            for (size_t a = 0; a < cells.size(); ++a) {
                for (size_t b = a + 1; b < cells.size(); ++b) {
                    EXPECT_FALSE(cells[a].intersects(cells[b]))
                        << layout.count << "/" << layout.mode << " cells " << a << "," << b;
                }
            }
            for (int y = 0; y < H - 8; y += 7) {
                for (int x = 0; x < W - 8; x += 7) {
                    bool inside = false;
                    for (const QRect& r : cells) {
                        inside = inside || r.contains(x, y);
                    }
                    ASSERT_TRUE(inside) << layout.count << "/" << layout.mode << " gap at " << x << "," << y;
                }
            }
        }
    }
}

TEST(LayoutCatalog, SpecialRows) {
    QRect r;
    const int W = 1000, H = 600;
    // 64 and 49 in mode 0 are square grids.
    ASSERT_TRUE(CellRect(64, 0, 63, W, H, &r));
    EXPECT_EQ(r, QRect(7 * (W / 8), 7 * (H / 8), W / 8, H / 8));
    ASSERT_TRUE(CellRect(49, 0, 48, W, H, &r));
    EXPECT_EQ(r, QRect(6 * (W / 7), 6 * (H / 7), W / 7, H / 7));
    // 10/2 and 13/0 fill the bottom row from its second column; the last cell closes it on the left.
    const struct {
        int count, mode, cell, column, columns;
    } bottom[] = {{10, 2, 5, 1, 5}, {10, 2, 8, 4, 5}, {10, 2, 9, 0, 5}, {13, 0, 9, 1, 4}, {13, 0, 12, 0, 4}};
    for (const auto& b : bottom) {
        ASSERT_TRUE(CellRect(b.count, b.mode, b.cell, W, H, &r));
        EXPECT_EQ(r.x(), b.column * (W / b.columns)) << b.count << " cell " << b.cell;
    }
    // 4/1: the large cell has the full height, the small ones three thirds.
    ASSERT_TRUE(CellRect(4, 1, 0, W, 601, &r));
    EXPECT_EQ(r.height(), 601);
    ASSERT_TRUE(CellRect(4, 1, 3, W, 601, &r));
    EXPECT_EQ(r.bottom() + 1, 3 * (601 / 3));
    // A combination outside the table has no geometry.
    EXPECT_FALSE(CellRect(16, 2, 0, W, H, &r));
}
