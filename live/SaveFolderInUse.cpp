/*
 * Resolves the recording root in use and writes it into a camera under the drive-change lock, so
 * reading the root and writing it are one locked step.
 */
#include "live/SaveFolderInUse.h"

#include "core/common/RecordRoot.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "live/EngineLink.h"
#include "live/LiveGlobals.h"

namespace live {

std::string RecordRootInUse() {
    std::string root = RecordDrive().toStdString();
    // While no drive has been chosen yet, the first root of the stored record directory parameter
    // is used.
    if (root.empty()) {
        char value[4096] = {};
        DbGetParamString(value, sizeof value, kParamRecordDir, kParamDefaultRecordDir);
        root = RecordRootsFromParam(value).front();
    }
    return root;
}

std::string WriteSaveFolderInUse(const std::function<void(const std::string& root)>& write) {
    std::string root;
    WithDriveChangeLock([&] {
        root = RecordRootInUse();
        write(root);
    });
    return root;
}

std::string SetSaveDirInUse(CIpCamera* cam) {
    if (cam == nullptr) {
        // A null camera writes nothing and does not take the lock.
        return {};
    }
    return WriteSaveFolderInUse([cam](const std::string& root) { eng::SetSaveDir(cam, root); });
}

}  // namespace live
