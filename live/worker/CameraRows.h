// The camera rows (view-index order) that the Live page's workers walk again and again: the UI
// poll every turn, each connection pass, each storage check. They are kept in memory so that a
// steady live view reads nothing from the settings database: read through the live store the
// first time, and again only after a change was announced with InvalidateCameraRows. Announced
// are the live store's own camera writes, every camera notice the page receives (added,
// deleted, modified, record or alarm settings saved, status: CLiveDlg::UpdateCameraItem), a
// page that starts and a new store. Any thread.
#pragma once

#include <memory>
#include <vector>

#include "core/db/Records.h"

namespace live {

using CameraRows = std::shared_ptr<const std::vector<CameraRecord>>;

// The rows as the store last gave them, or null when it could not be read (then tried again
// at the next call). A caller may keep the list as long as it likes; it never changes.
CameraRows CachedCameraRows();
// The next CachedCameraRows reads the store again.
void InvalidateCameraRows();
// Changes with every InvalidateCameraRows: what a caller derived from the rows (or read beside
// them) under one generation still holds while it is the same.
unsigned CameraRowsGeneration();
// How often the rows were read from the store (tests, diagnostics).
int CameraRowReads();

}  // namespace live
