// The storage check of the housekeeping thread: free space against the floor, the move of
// recording to another root, suspend and resume of recording, and the deletion of old
// recordings and snapshots when every root is low. Pure apart from the file system walk below
// the configured roots; free space, the clock, the engine and the traces come in through
// StorageEnv so tests drive it on temporary folders.
//
// Called on the housekeeping thread only (tests: any one thread).
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace live::hk {

// "DeleteOldFiles": what happens when every root is below the floor.
enum class OldFilePolicy : int { Never = 0, Normal = 1, Quick = 2 };

// Everything the check needs from the world outside the recording tree.
class StorageEnv {
public:
    virtual ~StorageEnv() = default;
    // Free space of the file system that holds root, in MB of 1,048,576 bytes; < 0 when unknown.
    virtual double FreeMb(const std::string& root) = 0;
    virtual std::time_t Now() = 0;
    // Ids of the enabled cameras that the engine holds.
    virtual std::vector<int> RecordingCameras() = 0;
    // Closes the open file and holds recording back until ResumeRecording.
    virtual void SuspendRecording(int cameraId) = 0;
    virtual void ResumeRecording(int cameraId) = 0;
    virtual void SetSaveDir(int cameraId, const std::string& root) = 0;
    // Files the engine is writing now.
    virtual std::vector<std::string> OpenFiles() = 0;
    // Those of OpenFiles that a failed write ended and that wait for room for their index or
    // their finished name: no camera writes them, and they end only once there is room.
    virtual std::vector<std::string> WaitingFiles() { return {}; }
    virtual void Trace(const std::string& line) = 0;
};

struct StorageSettings {
    std::vector<std::string> roots;  // "recorddir", in order, never empty
    int floorMb = 1024;              // "free"
    OldFilePolicy policy = OldFilePolicy::Quick;
    // Files one check may unlink (0: no bound). Unlinking a whole day folder of every camera can
    // take the housekeeping thread far past its turn on a busy disk; the rest waits for the next
    // check.
    int maxFilesPerCheck = 0;
    // When the clean-up by day folders leaves the current root below the floor, the oldest
    // finished recordings and snapshots go one by one, today's too, except those written within
    // this many seconds unless recording would be held without them (never the files the engine
    // has open or names as still being written, nor one whose blocks another link keeps).
    int keepNewestSec = 120;
};

// What a check that held recording found when nothing it may delete could make room: while none
// of it changes, the result cannot change either, and the next checks hold recording again
// without walking the tree.
struct QuietHold {
    bool set = false;
    std::string currentRoot;
    std::vector<double> freeMb;     // of each root
    std::vector<std::string> open;  // the files the engine held, sorted
    int year = 0, yday = 0;         // the local day
    std::vector<std::string> roots;
    int floorMb = 0;
    OldFilePolicy policy = OldFilePolicy::Quick;
    int keepNewestSec = 0;
};

// What one check carries over to the next. cameraFolder: where a clean-up that used up its file
// budget goes on, the camera folder it was in. That camera comes first next time (its half-deleted
// day folder is still its oldest), so the cameras behind it are not starved by the ones before.
struct CleanupCursor {
    std::string cameraFolder;
    QuietHold quiet;
};

// Free space may move by this much (a rise could make room, a fall may be files put there) before
// a quiet hold walks the tree again.
inline constexpr double kQuietHoldFreeStepMb = 1.0;

// Why recording is held, for the user.
enum class HoldReason : int {
    None = 0,
    NoRoom = 1,         // below the floor, and deleting what may go cannot lift it above
    FreeUnknown = 2,    // the free space of the folder cannot be read
    CleanUpOff = 3,     // below the floor, and old files are never deleted
    CleanUpGoesOn = 4,  // below the floor, and the next checks delete what makes room
};

struct StorageCheckResult {
    bool spaceLow = false;    // the current root is below the floor
    std::string currentRoot;  // after a switch, the new one
    bool driveChanged = false;
    bool allFull = false;
    int foldersDeleted = 0;      // day folders removed whole
    int filesDeleted = 0;        // all files, those of the oldest-first clean-up included
    int oldestDeleted = 0;       // files of the oldest-first clean-up
    bool budgetUsed = false;     // the clean-up stopped at maxFilesPerCheck
    bool recordingHeld = false;  // every camera stays suspended: no room even after the clean-up
    HoldReason holdReason = HoldReason::None;
    bool treeWalked = false;  // the recording tree was walked (not when nothing changed in a hold)
};

// How old a day folder is, for the quick policy's choice and its trace.
enum class DayAge { OlderMonth, TenDays, FiveDays, OneDay, Today, Later };
DayAge ClassifyDay(int year, int month, int day, const std::tm& today);

// "yyyy-mm-dd" (also with one-digit month and day); false for anything else, so a folder whose
// name is not a date is never deleted.
bool ParseDayFolderName(const std::string& name, int* year, int* month, int* day);

// One check. currentRoot is the root recording goes to now (empty: the first root). cursor (may be
// null) carries a bounded clean-up over to the next check. When the current root is low and no
// other root has room, the clean-up runs first and recording is suspended only when the current
// root is still below the floor after it, so a clean-up that makes room never stops recording.
StorageCheckResult StorageCheck(StorageEnv& env, const StorageSettings& settings,
                                const std::string& currentRoot, CleanupCursor* cursor = nullptr);

// The first root above the floor, or the first root when none is.
std::string ChooseRecordRoot(StorageEnv& env, const StorageSettings& settings);

}  // namespace live::hk
