/*
 * Records, for each camera cell, which position it takes in every layout, and places cells when
 * the grid is rebuilt. AddCameraSlots gives a newly bound cell one position in all layouts and
 * moves it aside wherever another cell already claims it. TakeCellForPosition then picks, for each
 * position being filled, the unplaced cell that claims it.
 */
#include "live/CellSlots.h"

#include <cstdio>

namespace live {

namespace {
bool ValidSlot(int layout, int position) {
    return layout >= 0 && layout < kLayoutCount && position >= 0 && position < kMaxCells;
}
}  // namespace

void CCellSlots::SetSlotAt(int layout, int position, bool on) {
    if (ValidSlot(layout, position)) {
        m_SlotTable[layout][position] = on ? 1 : 0;
    }
}

// Positions are scanned upward, so a cell holding several positions in one layout reports the
// lowest one.
int CCellSlots::FindSlotAt(int layout) const {
    if (layout < 0 || layout >= kLayoutCount) {
        return -1;
    }
    for (int p = 0; p < kMaxCells; ++p) {
        if (m_SlotTable[layout][p] == 1) {
            return p;
        }
    }
    return -1;
}

int CCellSlots::SlotAt(int layout, int position) const {
    return ValidSlot(layout, position) ? m_SlotTable[layout][position] : -1;
}

void CCellSlots::SetSlotAll(int position, bool on) {
    if (position < 0 || position >= kMaxCells) {
        return;
    }
    for (int l = 0; l < kLayoutCount; ++l) {
        m_SlotTable[l][position] = on ? 1 : 0;
    }
    m_nSlotIndex = position;
}

void CCellSlots::ClearSlots() {
    for (auto& row : m_SlotTable) {
        for (int& v : row) {
            v = -1;
        }
    }
}

void AddCameraSlots(const std::vector<CCellSlots*>& existing, CCellSlots* cell, int currentLayout,
                    const TraceFn& trace) {
    if (cell == nullptr) {
        return;
    }
    // A negative view index becomes 0 only when no other cell exists; otherwise the check below
    // rejects it and nothing is set.
    const int c = existing.empty() && cell->m_nViewIndex < 0 ? 0 : cell->m_nViewIndex;
    if (c < 0 || c >= kMaxCells) {
        return;
    }
    for (int l = 0; l < kLayoutCount; ++l) {
        cell->SetSlotAt(l, c, true);
    }
    // Example: c is 3, layout l has 4 cells, and other cells hold 0 and 3. Position 0 is held and
    // 1 is free, so the cell takes 1 and gives up 3. When no free place exists below
    // LayoutCellCount(l), the cell ends with no position in l.
    for (int l = 0; l < kLayoutCount; ++l) {
        if (l == currentLayout) {
            continue;  // the cell was put at c here on purpose; it must not hold a second place
        }
        bool conflict = false;
        for (const CCellSlots* other : existing) {
            if (other != cell && other->SlotAt(l, c) == 1) {
                conflict = true;
                break;
            }
        }
        if (!conflict) {
            continue;
        }
        const int count = LayoutCellCount(l);
        int freePos = -1;
        for (int p = 0; p < count && freePos < 0; ++p) {
            if (p == c) {
                continue;
            }
            bool held = false;
            for (const CCellSlots* other : existing) {
                if (other != cell && other->SlotAt(l, p) == 1) {
                    held = true;
                    break;
                }
            }
            if (!held) {
                freePos = p;
            }
        }
        if (freePos >= 0) {
            cell->SetSlotAt(l, freePos, true);
        } else if (trace) {
            char line[96];
            std::snprintf(line, sizeof line, "Get FreeIndex(cur:%d, conflict:%d) Failed!!!", l, c);
            trace(line);
        }
        cell->SetSlotAt(l, c, false);
    }
    cell->SetSlotAt(currentLayout, c, true);
}

// A second pass runs only when no cell claims i exactly. It returns an unplaced cell whose
// position lies at or beyond count, so a cell that does not fit this layout can fill the gap.
CCellSlots* TakeCellForPosition(const std::vector<CCellSlots*>& cameraCells, int layout, int count, int i) {
    for (CCellSlots* cell : cameraCells) {
        if (cell->m_bPlaced) {
            continue;
        }
        // This runs on every unplaced cell visited before a match. It replaces a view index not
        // beyond count with the index saved by SetSlotAll.
        if (cell->m_nViewIndex <= count && cell->m_nSlotIndex >= 0) {
            cell->m_nViewIndex = cell->m_nSlotIndex;
        }
        if (cell->FindSlotAt(layout) == i) {
            return cell;
        }
    }
    for (CCellSlots* cell : cameraCells) {
        // Cells with no position in this layout (-1) are never taken here.
        if (!cell->m_bPlaced && cell->FindSlotAt(layout) >= count) {
            return cell;
        }
    }
    return nullptr;
}

}  // namespace live
