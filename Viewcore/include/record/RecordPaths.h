#pragma once

#include <ctime>
#include <string>

// The on-disk layout of recordings and snapshots below a recording root:
//   <root>/ZTX/<name>+<id>/OV_Record/<yyyy-mm-dd>/<name>+<id>_<yyyymmdd>-<hhmmss>_<type>[_<sec>].avi
//   <root>/ZTX/<name>+<id>/IMAGE/<yyyy-mm-dd>/<name>_<yyyymmdd>-<hhmmss>_<type>_<seq>.jpg
//   <root>/ZTX/<name>+<id>/IMAGE-MANUAL/<name>_<yyyymmdd>-<hhmmss>_<type>_<seq>.jpg
//   <root>/ZTX/PLAY-IMAGE-MANUAL/<yyyymmdd>-<hhmmss>.jpg
// The writer, the search and the clean-up share these names; readers match them without case.
inline constexpr const char* kProductFolder = "ZTX";
inline constexpr const char* kRecordFolder = "OV_Record";
inline constexpr const char* kImageFolder = "IMAGE";
inline constexpr const char* kImageManualFolder = "IMAGE-MANUAL";
inline constexpr const char* kPlayImageFolder = "PLAY-IMAGE-MANUAL";
inline constexpr const char* kRecordExt = ".avi";

// Record type bits.
enum : int { kRecordManual = 1, kRecordMotion = 2, kRecordSchedule = 4, kRecordAll = 7 };

// "<root>/ZTX/<sanitised name>+<id>" (no trailing "/").
std::string CameraFolderPath(const std::string& root, const std::string& name, int id);
// "<camera folder>/OV_Record/<yyyy-mm-dd>".
std::string RecordDayFolderPath(const std::string& cameraFolder, const std::tm& t);
// "<sanitised name>+<id>_<yyyymmdd>-<hhmmss>_<type>.avi".
std::string RecordFileName(const std::string& name, int id, const std::tm& t, int type);
// The name a finished recording gets: "..._<type>_<seconds>.avi".
std::string FinishedRecordPath(const std::string& path, int seconds);
// The finished name with a copy number: "..._<type>_<seconds>(<copy>).avi"; copy 1 is the plain
// finished name. The length stays the last part and the type its leading digits, as readers take
// them.
std::string FinishedRecordPath(const std::string& path, int seconds, int copy);
// Moves the file from to the finished name of the recording path with its length, never over an
// existing file: a name already taken (two recordings of one type that began in the same second
// and lasted as long) gets the next free copy number. The name used goes to finished; false
// when the move failed.
bool RenameToFinishedRecordPath(const std::string& from, const std::string& path, int seconds,
                                std::string* finished);
// "<sanitised name>_<yyyymmdd>-<hhmmss>_<type>_<seq>.jpg".
std::string SnapshotFileName(const std::string& name, const std::tm& t, int type, int seq);
// "<yyyymmdd>-<hhmmss>.jpg".
std::string PlaySnapshotFileName(const std::tm& t);
// "yyyy-mm-dd".
std::string DayFolderName(const std::tm& t);

bool IsDirExist(const std::string& path);
// Creates every missing folder of path below root; root itself must already exist (a missing
// recording disk must never be replaced by a folder on another disk). path must lie in root.
bool CreateDirectoryTree(const std::string& root, const std::string& path);
