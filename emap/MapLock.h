// The map-locked flag (one per process, not stored) and the refusals that follow from it and
// from the user's rights. GUI thread only.
#pragma once

class QWidget;

namespace emap {

bool IsMapLocked();
void SetMapLocked(bool locked);

// True when the map may be edited: the administrator is logged in (else "Insufficient User
// Permissions.") and the map is not locked (else "The map is locked!").
bool CheckMapEdit(QWidget* parent);
// Shows "The map is locked!" and returns true while the map is locked.
bool RefuseWhileLocked(QWidget* parent);

}  // namespace emap
