#pragma once

#include <atomic>
#include <ctime>
#include <string>
#include <vector>

// Finishing recordings that a crash or power loss cut short. Such a file keeps its unfinished
// name, no index and no length; at start-up it is rebuilt into a complete AVI and renamed with
// its duration, as a closed recording would have been. Called once at start-up from a worker
// thread (it reads and writes whole files); safe while cameras record: files the engine holds
// open, and files written since the program started, are left alone.

// True for "<name>+<id>_<yyyymmdd>-<hhmmss>_<type>.avi" (no duration part yet).
bool IsUnfinishedRecordName(const std::string& fileName);
// The unfinished name of a finished one ("..._<type>_<seconds>[(<n>)].avi"), else empty.
std::string UnfinishedRecordNameOf(const std::string& fileName);

// Walks <root>/ZTX/<camera>/OV_Record/<day>/ of every root (never through a symbolic link) and
// finishes each unfinished recording last written before startedAt that is not in openPaths,
// and each such finished one whose header says it never got its sizes or index (a few reads
// near its start): that one goes back to its unfinished name first. The original is removed only
// once the rebuilt file has its finished name; a file that cannot be read is kept as it is. A file
// mended where it lies whose index waits for room gets its name once the index is written
// (record/PendingRecordEnds). Returns the finished paths.
// Once stop is set it ends before the next file; the rest wait for the next start.
std::vector<std::string> FinishCutRecordings(const std::vector<std::string>& roots,
                                             const std::vector<std::string>& openPaths, std::time_t startedAt,
                                             const std::atomic<bool>* stop = nullptr);
