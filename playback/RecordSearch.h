// Finding recordings by reading the folder tree the engine writes:
//   <root>/ZTX/<name>+<id>/OV_Record/<yyyy-mm-dd>/<name>+<id>_<yyyymmdd>-<hhmmss>_<type>[_<sec>].avi
// There is no index: every search lists folders. Paths are UTF-8 throughout. Folder names and
// ".avi" match without regard to case. Pure file-system code (no Qt); the page calls it on the GUI
// thread, the bench from its own.
#pragma once

#include <ctime>
#include <string>
#include <vector>

// One file of a time-line row.
struct RecordFileEntry {
    std::string path;
    std::string name;
    std::string start;  // hhmmss as in the name
    int duration = 0;   // seconds; for a file still written, up to now (at most to midnight)
    int type = 0;
    bool unfinished = false;  // the name has no duration yet
};

// One row of the paged result list.
struct SearchResultEntry {
    int index = 0;
    std::string name;
    int type = -1;             // -1: the name does not follow the recording pattern
    std::string start;         // "YYYY/MM/DD hh:mm:ss", empty when the name does not follow it
    int duration = -1;         // -1: none in the name
    std::string durationText;  // as in the name
    std::string path;
};

// Camera folders of one camera below one root: "<root>/ZTX/*+<id>", sorted by name.
std::vector<std::string> FindCameraFolders(const std::string& root, int cameraId);

// The recordings of one camera folder for one day ("yyyy-mm-dd", "yyyymmdd"), appended in name
// order. Files of length 0, of a duration "0..." and files that cannot be read are left out; a
// file still written is kept with its duration up to now.
void CollectDayFiles(const std::string& cameraFolder, const std::string& day, const std::string& day8,
                     int cameraId, int typeIndex, std::time_t now, std::vector<RecordFileEntry>& out);

// A date and time range: days as yyyymmdd numbers, times as hhmmss numbers.
struct RangeQuery {
    int fromDay = 0, toDay = 0;
    int startTime = 0, endTime = 235959;
    int typeIndex = 0;
};

// One camera below one root into results; stops once results hold more than kMaxResults.
void SearchCameraRange(const std::string& root, int cameraId, const RangeQuery& q,
                       std::vector<SearchResultEntry>& results);
// The day folders of one camera folder.
void SearchCameraDays(const std::string& cameraFolder, int cameraId, const RangeQuery& q,
                      std::vector<SearchResultEntry>& results);

// Every ".avi" file of one folder, whatever its name, in name order.
void CollectFolder(const std::string& folder, std::vector<SearchResultEntry>& results);

// A result entry for a chosen file (the file parse of its name).
SearchResultEntry EntryForFile(const std::string& path, const std::string& name, int index);

// Where a listed recording is now: the path itself while it exists; for a file that was still
// being written when it was listed and has since been closed, its finished name in the same
// folder (same camera, start and type, with a length; the latest written when several are);
// empty when neither is there.
std::string ResolveRecordingPath(const std::string& path);
