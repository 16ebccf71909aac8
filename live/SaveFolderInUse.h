// The one rule for a camera's save folder outside the drive changes themselves (Local Settings,
// the storage check): it is the recording root in use at the moment of writing, taken and written
// under the drive-change lock. A root read earlier could undo a storage check that moved the
// cameras off a full folder in between, and that camera would write there until it stops.
//
// Any thread. The database is read under the lock before the first drive is chosen.
#pragma once

#include <functional>
#include <string>

class CIpCamera;

namespace live {

// The root recording goes to now: the one the connection thread's first pass or the storage
// check chose, or the first stored root before either has run.
std::string RecordRootInUse();

// Calls write with RecordRootInUse() under the drive-change lock and returns that root. write
// must not take the lock again (nor call back into this).
std::string WriteSaveFolderInUse(const std::function<void(const std::string& root)>& write);

// The engine camera's save folder becomes the root in use; that root is returned (empty when cam
// is null).
std::string SetSaveDirInUse(CIpCamera* cam);

}  // namespace live
