#pragma once

#include <string>
#include <vector>

// Recordings whose end is not done yet: a finished name the folder refused (a folder that needs a
// new block on a full disk, a folder made read-only for a moment) and an index that found no room.
// Each is tried again once a second from the manager thread until it holds. Any thread.

struct PendingRecordEnd {
    int cameraId = -1;  // -1: not known (an index)
    std::string root;   // the recording root, or the file's folder when not known
    std::string path;   // where the file is now
    int error = 0;      // minus errno of the last try
};

// A file that keeps its unfinished name for now; it is moved to its finished name with this
// length as soon as the folder takes it and its index (FFMpegPendingAviIndexPaths) is written.
void AddPendingRecordRename(int cameraId, const std::string& root, const std::string& path, int seconds,
                            int error);
// One try of every pending name; returns how many are still pending.
int RetryPendingRecordRenames();
// The pending names and indexes, oldest first.
std::vector<PendingRecordEnd> PendingRecordEnds();
// Just the files, for the set of files that are not to be touched while they are pending; also
// the files waiting for their mend or in it.
std::vector<std::string> PendingRecordPaths();
