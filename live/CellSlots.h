// Where one camera cell sits in each of the 34 layouts, and the rules that give cells their
// positions when the grid is rebuilt. Kept free of widgets so the rules can be tested alone.
#pragma once

#include <functional>
#include <vector>

#include "live/LayoutCatalog.h"

namespace live {

class CCellSlots {
public:
    CCellSlots() { ClearSlots(); }

    // slot[layout][position]: 1 the cell sits there, 0 given up, -1 never set.
    void SetSlotAt(int layout, int position, bool on);
    int FindSlotAt(int layout) const;  // first position holding 1, else -1
    int SlotAt(int layout, int position) const;
    void SetSlotAll(int position, bool on);  // also notes the position as the saved index
    void ClearSlots();

    int m_nViewIndex = -1;  // position in the current layout
    int m_nSlotIndex = -1;  // saved position (SetSlotAll)
    bool m_bPlaced = false;
    int m_nCameraId = 0;

private:
    int m_SlotTable[kLayoutCount][kMaxCells];
};

using TraceFn = std::function<void(const char*)>;

// A cell newly bound to a camera takes its position in every layout; where another camera cell
// already holds that position in some layout, the new cell moves to the first free position of
// that layout (searched within that layout's own cell count).
void AddCameraSlots(const std::vector<CCellSlots*>& existing, CCellSlots* cell, int currentLayout,
                    const TraceFn& trace = {});

// The camera cell that goes to position i of a layout of count cells, or null. Cells taken are
// not marked; the caller places them.
CCellSlots* TakeCellForPosition(const std::vector<CCellSlots*>& cameraCells, int layout, int count, int i);

}  // namespace live
