#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "live/CellSlots.h"

using namespace live;

namespace {

// The grid's side of the slot rules: camera cells and a rebuild that places them.
struct Grid {
    std::vector<std::unique_ptr<CCellSlots>> cells;
    std::vector<std::string> traces;

    std::vector<CCellSlots*> List() const {
        std::vector<CCellSlots*> out;
        for (const auto& c : cells) {
            out.push_back(c.get());
        }
        return out;
    }
    void Bind(int cameraId, int position, int layout) {
        auto cell = std::make_unique<CCellSlots>();
        cell->m_nCameraId = cameraId;
        cell->m_nViewIndex = position;
        cell->SetSlotAll(position, true);
        AddCameraSlots(List(), cell.get(), layout, [this](const char* t) { traces.emplace_back(t); });
        cells.push_back(std::move(cell));
    }
    // Camera id shown at each position after a rebuild (0 for an empty position).
    std::vector<int> Rebuild(int count, int mode) {
        const int layout = LayoutIndex(count, mode);
        for (auto& c : cells) {
            c->m_bPlaced = false;
        }
        std::vector<int> shown(count, 0);
        for (int i = 0; i < count; ++i) {
            CCellSlots* cell = TakeCellForPosition(List(), layout, count, i);
            if (cell != nullptr) {
                cell->m_nViewIndex = i;
                cell->m_bPlaced = true;
                shown[i] = cell->m_nCameraId;
            }
        }
        return shown;
    }
};

}  // namespace

TEST(CellSlots, SetFindClear) {
    CCellSlots s;
    EXPECT_EQ(s.FindSlotAt(21), -1);
    s.SetSlotAt(21, 7, true);
    s.SetSlotAt(21, 3, false);
    EXPECT_EQ(s.FindSlotAt(21), 7);
    s.SetSlotAll(5, true);
    EXPECT_EQ(s.m_nSlotIndex, 5);
    for (int l = 0; l < kLayoutCount; ++l) {
        EXPECT_EQ(s.SlotAt(l, 5), 1);
    }
    s.SetSlotAt(40, 0, true);  // out of range: ignored
    s.SetSlotAt(0, 64, true);
    s.ClearSlots();
    EXPECT_EQ(s.SlotAt(21, 7), -1);
}

// Each camera comes back to its own position after 16 -> 4 -> 16; the 4-cell layout shows only
// the cameras that have a place there.
TEST(CellSlots, PositionsSurviveLayoutChangesAndRestart) {
    Grid grid;
    const int l16 = LayoutIndex(16, 0);
    const int positions[] = {0, 2, 5, 9, 15};
    for (int k = 0; k < 5; ++k) {
        grid.Bind(100 + k, positions[k], l16);
    }
    std::vector<int> expected16(16, 0);
    for (int k = 0; k < 5; ++k) {
        expected16[positions[k]] = 100 + k;
    }
    EXPECT_EQ(grid.Rebuild(16, 0), expected16);
    const std::vector<int> four = grid.Rebuild(4, 0);
    EXPECT_EQ(four[0], 100);
    EXPECT_EQ(four[2], 101);
    // Positions 1 and 3 are free in the 4-cell layout; cameras placed beyond fill them.
    EXPECT_NE(four[1], 0);
    EXPECT_NE(four[3], 0);
    EXPECT_EQ(grid.Rebuild(16, 0), expected16);

    // Restart: cells come back from the stored view index (position + 1).
    Grid restarted;
    for (const auto& c : grid.cells) {
        restarted.Bind(c->m_nCameraId, c->m_nViewIndex, l16);
    }
    EXPECT_EQ(restarted.Rebuild(16, 0), expected16);
    EXPECT_TRUE(restarted.traces.empty());
}

// A camera that collides with another in a large layout gets a free position of that layout,
// even when the current layout is smaller than the collision's layout.
TEST(CellSlots, FreePositionSearchedInEachLayoutsOwnCount) {
    Grid grid;
    const int l4 = LayoutIndex(4, 0);
    const int l16 = LayoutIndex(16, 0);
    for (int p = 0; p < 4; ++p) {
        grid.Bind(10 + p, p, l16);
    }
    // Bound in the 4-cell layout at position 1, where camera 11 sits in every layout.
    grid.cells[1]->m_bPlaced = true;
    grid.Bind(20, 1, l4);
    const CCellSlots* added = grid.cells.back().get();
    EXPECT_EQ(added->FindSlotAt(l4), 1);
    EXPECT_EQ(added->FindSlotAt(l16), 4);                 // first free position of the 16-cell layout
    EXPECT_EQ(added->FindSlotAt(LayoutIndex(1, 0)), -1);  // the 1-cell layout is full
    EXPECT_FALSE(grid.traces.empty());
    EXPECT_EQ(grid.traces.front().rfind("Get FreeIndex(cur:", 0), 0u);
}
