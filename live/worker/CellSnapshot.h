// What the Live page's workers may know about the grid: an immutable copy of the cells' camera ids,
// taken by the GUI thread under the page lock whenever the grid, a cell's camera, a tour, a manual
// recording or the selection changes, and read by the workers without touching a widget.
#pragma once

#include <algorithm>
#include <vector>

namespace live {

struct CellSnapshot {
    std::vector<int> gridCameras;      // camera id of every grid cell (0 for an empty one), grid order
    int selectedCamera = 0;            // camera the selected cell shows (its tour's camera when touring)
    bool anyTour = false;              // some grid cell runs a tour
    std::vector<int> manualRecording;  // cameras a cell records by hand

    bool RecordsByHand(int cameraId) const {
        return cameraId > 0 &&
               std::find(manualRecording.begin(), manualRecording.end(), cameraId) != manualRecording.end();
    }

    bool Shows(int cameraId) const {
        return cameraId > 0 &&
               std::find(gridCameras.begin(), gridCameras.end(), cameraId) != gridCameras.end();
    }
    bool IsSelected(int cameraId) const { return cameraId > 0 && selectedCamera == cameraId; }
};

}  // namespace live
