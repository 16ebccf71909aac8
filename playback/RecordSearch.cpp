/*
 * Finds recording files by listing folders: camera folders whose names end in "+<id>" below a
 * root, their record folder found whatever its case, then the day folders and the files in them.
 * DayFiles is the shared filter behind the day search (CollectDayFiles) and the range search
 * (SearchCameraDays, reached through SearchCameraRange). The range functions append to one results
 * vector and all stop adding once it holds more than kMaxResults. CollectFolder and EntryForFile
 * take files as they stand and fill fields only when the name parses. ResolveRecordingPath finds
 * where a listed still-written file went once it was closed.
 */
#include "playback/RecordSearch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/log/Trace.h"
#include "core/common/RecordNames.h"
#include "record/RecordPaths.h"

namespace fs = std::filesystem;

namespace {

struct DirEntry {
    std::string name;
    bool dir = false;
};

// The entries of a folder in name order; nothing when it cannot be read.
std::vector<DirEntry> ListFolder(const std::string& folder) {
    std::vector<DirEntry> out;
    std::error_code ec;
    // Permission errors skip entries rather than failing; any other error ends the listing early
    // and keeps what was read so far.
    fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code ec2;
        // A failed type check leaves dir false, so such an entry is treated as a file.
        out.push_back({it->path().filename().string(), it->is_directory(ec2)});
    }
    // Sorting by plain byte order gives the name order callers rely on.
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

// The record folder of a camera folder, whatever its case ("OV_Record", "Ov_Record").
std::string RecordFolderOf(const std::string& cameraFolder) {
    // The exact spelling is tried first so the usual case costs no listing; the case-blind scan is
    // the fallback, and an empty result means the camera folder has no record folder.
    const std::string exact = cameraFolder + "/" + kRecordFolder;
    std::error_code ec;
    if (fs::is_directory(exact, ec)) {
        return exact;
    }
    for (const DirEntry& e : ListFolder(cameraFolder)) {
        if (e.dir && EqualsNoCase(e.name, kRecordFolder)) {
            return cameraFolder + "/" + e.name;
        }
    }
    return std::string();
}

// Length of a readable regular file; -1 when it cannot be opened for reading.
long long ReadableLength(const std::string& path) {
    // The file is actually opened rather than just stat'ed, so a file the engine holds without
    // sharing counts as unreadable and is skipped.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        TraceA(1, "Open File(%s) Fail.Maybe deny share.", path.c_str());
        return -1;
    }
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return ok ? static_cast<long long>(st.st_size) : -1;
}

int SecondsOf(const std::string& time6) {
    // Example: "093015" gives 93015, so 9*3600 + 30*60 + 15 = 34215 seconds after midnight.
    const int t = std::atoi(time6.c_str());
    return t / 10000 * 3600 + t / 100 % 100 * 60 + t % 100;
}

// Seconds a still-written file has run: from its start to now, at least 1 and at most to the end
// of its day.
int RunningSeconds(const std::string& day8, const std::string& time6, std::time_t now) {
    std::tm t{};
    const int d = std::atoi(day8.c_str());
    t.tm_year = d / 10000 - 1900;
    t.tm_mon = d / 100 % 100 - 1;
    t.tm_mday = d % 100;
    t.tm_isdst = -1;
    // Local midnight of the day; tm_isdst -1 lets mktime decide daylight time.
    const std::time_t midnight = std::mktime(&t);
    const int start = SecondsOf(time6);
    long long run = static_cast<long long>(now - midnight) - start;
    // Example: a file started at "093000" (34200 s) is capped at 86400 - 34200 = 52200 seconds
    // even when now is on a later day.
    run = std::min<long long>(run, 86400 - start);
    return static_cast<int>(std::max<long long>(run, 1));
}

// Files of one day folder that pass the checks of the day and range searches.
struct DayFile {
    std::string name, path;
    RecordName fields;
};
// stopAt is the growing result list of a range search, used only to stop listing once it holds
// more than kMaxResults; the day search passes nullptr and has no cap.
std::vector<DayFile> DayFiles(const std::string& cameraFolder, const std::string& day,
                              const std::string& day8, int cameraId, int typeIndex,
                              std::vector<SearchResultEntry>* stopAt) {
    std::vector<DayFile> out;
    const std::string recordFolder = RecordFolderOf(cameraFolder);
    if (recordFolder.empty()) {
        return out;
    }
    const std::string dayFolder = recordFolder + "/" + day;
    const int typeCode = TypeCodeOfIndex(typeIndex);
    for (const DirEntry& e : ListFolder(dayFolder)) {
        if (stopAt != nullptr && static_cast<int>(stopAt->size()) > kMaxResults) {
            break;
        }
        if (e.dir) {
            continue;
        }
        const std::optional<RecordName> name = ParseRecordName(e.name);
        // Names that do not parse, belong to another camera id or another day are dropped even if
        // they sit in this day folder.
        if (!name || name->cameraId != cameraId || name->day8 != day8) {
            continue;
        }
        // A duration of "0..." is a file that never got a picture; no duration is a file still
        // being written, which is listed and plays what it holds.
        if (name->finished && name->durationText[0] == '0') {
            continue;
        }
        if (typeCode != 0 && name->type != typeCode) {
            continue;
        }
        DayFile f{e.name, dayFolder + "/" + e.name, *name};
        // Zero length and unopenable files are dropped, so every returned file could be opened
        // when listed.
        if (ReadableLength(f.path) <= 0) {
            continue;
        }
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace

std::vector<std::string> FindCameraFolders(const std::string& root, int cameraId) {
    std::vector<std::string> out;
    const std::string ztx = root + "/" + kProductFolder;
    // The '+' in the suffix keeps id 3 from matching a folder ending in "+13", and the size check
    // excludes a folder named only "+3".
    const std::string suffix = "+" + std::to_string(cameraId);
    for (const DirEntry& e : ListFolder(ztx)) {
        if (e.dir && e.name.size() > suffix.size() &&
            e.name.compare(e.name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            out.push_back(ztx + "/" + e.name);
        }
    }
    return out;
}

void CollectDayFiles(const std::string& cameraFolder, const std::string& day, const std::string& day8,
                     int cameraId, int typeIndex, std::time_t now, std::vector<RecordFileEntry>& out) {
    for (DayFile& f : DayFiles(cameraFolder, day, day8, cameraId, typeIndex, nullptr)) {
        RecordFileEntry r;
        r.path = std::move(f.path);
        r.name = std::move(f.name);
        r.start = f.fields.time6;
        r.type = f.fields.type;
        r.unfinished = !f.fields.finished;
        // A closed file keeps the duration from its name; a still-written one gets its running
        // time against now.
        r.duration = r.unfinished ? RunningSeconds(day8, r.start, now) : f.fields.duration;
        out.push_back(std::move(r));
    }
}

void SearchCameraDays(const std::string& cameraFolder, int cameraId, const RangeQuery& q,
                      std::vector<SearchResultEntry>& results) {
    if (static_cast<int>(results.size()) > kMaxResults) {
        return;
    }
    const std::string recordFolder = RecordFolderOf(cameraFolder);
    if (recordFolder.empty()) {
        return;
    }
    for (const DirEntry& e : ListFolder(recordFolder)) {
        if (static_cast<int>(results.size()) > kMaxResults) {
            return;
        }
        int y = 0, m = 0, d = 0;
        // Day folders are read as three numbers, so unpadded names like "2024-1-5" also pass; the
        // padded forms below are rebuilt for the name check.
        if (!e.dir || std::sscanf(e.name.c_str(), "%d-%d-%d", &y, &m, &d) != 3) {
            continue;  // "backup" and the like
        }
        // The folder's yyyymmdd number, compared directly with the query's fromDay and toDay.
        const int date = y * 10000 + m * 100 + d;
        if (date < q.fromDay || date > q.toDay) {
            continue;
        }
        // The start time applies on the first day only, the end time on the last day only.
        const bool firstDay = date == q.fromDay;
        // A single-day query has both bounds on that day; days in between take the whole day.
        const int end = date == q.toDay ? q.endTime : 235959;
        char day[32], day8[16];
        std::snprintf(day, sizeof day, "%04d-%02d-%02d", y, m, d);
        std::snprintf(day8, sizeof day8, "%04d%02d%02d", y, m, d);
        for (DayFile& f : DayFiles(cameraFolder, e.name, day8, cameraId, q.typeIndex, &results)) {
            if (static_cast<int>(results.size()) > kMaxResults) {
                return;
            }
            // Times compare as hhmmss numbers: "093000" is 93000, matching the numbers in
            // RangeQuery.
            const int start = std::atoi(f.fields.time6.c_str());
            if ((firstDay && start < q.startTime) || start > end) {
                continue;
            }
            SearchResultEntry r;
            // The index is the entry's position in results, so it keeps counting across days,
            // camera folders and roots sharing the vector.
            r.index = static_cast<int>(results.size());
            r.name = std::move(f.name);
            r.type = f.fields.type;
            r.start = StartText(day8, f.fields.time6);
            r.durationText = f.fields.durationText;
            r.duration = f.fields.duration;
            r.path = std::move(f.path);
            // Because the cap is checked before each push, results end with at most kMaxResults +
            // 1 entries.
            results.push_back(std::move(r));
        }
    }
}

void SearchCameraRange(const std::string& root, int cameraId, const RangeQuery& q,
                       std::vector<SearchResultEntry>& results) {
    // Each camera folder of this id below the root is searched in name order until the shared cap
    // is passed.
    for (const std::string& folder : FindCameraFolders(root, cameraId)) {
        if (static_cast<int>(results.size()) > kMaxResults) {
            return;
        }
        SearchCameraDays(folder, cameraId, q, results);
    }
}

SearchResultEntry EntryForFile(const std::string& path, const std::string& name, int index) {
    SearchResultEntry r;
    r.index = index;
    r.name = name;
    r.path = path;
    // When the name does not match, the entry keeps type -1, an empty start and duration -1, and
    // is still returned.
    const FileNameFields f = ParseFileName(name);
    if (f.matches) {
        r.type = f.type;
        r.start = f.start;
        r.duration = f.duration;
        r.durationText = f.durationText;
    }
    return r;
}

void CollectFolder(const std::string& folder, std::vector<SearchResultEntry>& results) {
    for (const DirEntry& e : ListFolder(folder)) {
        // Every file ending in the record extension, whatever its case, is listed; there is no cap
        // and no readability check here.
        if (e.dir || !WildcardMatch(std::string("*") + kRecordExt, e.name)) {
            continue;
        }
        SearchResultEntry r;
        r.index = static_cast<int>(results.size());
        r.name = e.name;
        r.path = folder + "/" + e.name;
        const FileNameFields f = ParseFileName(e.name);
        if (f.matches) {
            r.type = f.type;
            r.start = f.start;
            r.duration = f.duration;
            r.durationText = f.durationText;
        }
        results.push_back(std::move(r));
    }
}

std::string ResolveRecordingPath(const std::string& path) {
    std::error_code ec;
    // A listed file that still exists is returned unchanged, finished or not.
    if (fs::is_regular_file(fs::path(path), ec)) {
        return path;
    }
    const fs::path listed = fs::path(path);
    const std::optional<RecordName> was = ParseRecordName(listed.filename().string());
    // Only a name without a duration can have been renamed by closing; a missing finished file has
    // nowhere else to be.
    if (!was || was->finished) {
        return std::string();
    }
    const std::string folder = listed.parent_path().string();
    std::string best;
    fs::file_time_type bestTime;
    for (const DirEntry& e : ListFolder(folder)) {
        const std::optional<RecordName> now = ParseRecordName(e.name);
        // A candidate must be a closed recording with the same camera name, id, day, start and
        // type; only its duration may differ.
        if (e.dir || !now || !now->finished || now->camera != was->camera || now->cameraId != was->cameraId ||
            now->day8 != was->day8 || now->time6 != was->time6 || now->type != was->type) {
            continue;
        }
        const std::string candidate = folder + "/" + e.name;
        const fs::file_time_type written = fs::last_write_time(fs::path(candidate), ec);
        // Candidates whose time cannot be read are skipped; among the rest the latest written
        // wins.
        if (!ec && (best.empty() || written > bestTime)) {
            best = candidate;
            bestTime = written;
        }
    }
    return best;
}
