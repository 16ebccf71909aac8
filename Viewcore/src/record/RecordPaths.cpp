/*
 * Builds the folder and file names under which a camera's recordings and snapshots are kept, moves
 * a recording to a name that carries its length, and creates folders below a storage root. A
 * recording is named "<camera>+<id>_<yyyymmdd-hhmmss>_<type>" plus the extension, which is the
 * shape that record recovery parses back. Its finished name adds "_<seconds>", and "(<copy>)" when
 * that name is taken.
 */
#include "record/RecordPaths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "os/FolderName.h"

std::string CameraFolderPath(const std::string& root, const std::string& name, int id) {
    std::string base = root;
    // Trailing slashes are dropped, so "/mnt/disk//" and "/mnt/disk" give the same camera folder.
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return base + "/" + kProductFolder + "/" + OsCameraFolderName(name) + "+" + std::to_string(id);
}

std::string DayFolderName(const std::tm& t) {
    char buf[32];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

std::string RecordDayFolderPath(const std::string& cameraFolder, const std::tm& t) {
    return cameraFolder + "/" + kRecordFolder + "/" + DayFolderName(t);
}

std::string RecordFileName(const std::string& name, int id, const std::tm& t, int type) {
    char buf[64];
    snprintf(buf, sizeof buf, "+%d_%04d%02d%02d-%02d%02d%02d_%d", id, t.tm_year + 1900, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, type);
    return OsCameraFolderName(name) + buf + kRecordExt;
}

std::string FinishedRecordPath(const std::string& path, int seconds) {
    return FinishedRecordPath(path, seconds, 1);
}

std::string FinishedRecordPath(const std::string& path, int seconds, int copy) {
    std::string stem = path;
    const std::string ext = kRecordExt;
    // The extension is cut only when the path ends with it exactly. Copy 1 adds nothing, so stem
    // "a_1" with 42 seconds gives "a_1_42" on the first try and "a_1_42(3)" on the third.
    if (stem.size() >= ext.size() && stem.compare(stem.size() - ext.size(), ext.size(), ext) == 0) {
        stem.resize(stem.size() - ext.size());
    }
    // A copy number follows the length, so the fields that players read stay where they are.
    std::string name = stem + "_" + std::to_string(seconds);
    if (copy > 1) {
        name += "(" + std::to_string(copy) + ")";
    }
    return name + kRecordExt;
}

// `from` is the file that is moved and `path` only the base its finished name is built from, so a
// finished copy can take the original's name. On false, errno holds the last try's failure, which
// callers read; once all copy numbers are taken, errno is EEXIST.
bool RenameToFinishedRecordPath(const std::string& from, const std::string& path, int seconds,
                                std::string* finished) {
    // Only a folder that refuses every name ever comes near this.
    constexpr int kMaxCopies = 1000;
    for (int copy = 1; copy <= kMaxCopies; ++copy) {
        const std::string to = FinishedRecordPath(path, seconds, copy);
        // RENAME_NOREPLACE fails with EEXIST rather than overwrite, and that sends the loop on to
        // the next copy number.
        int r = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace move: look first (a camera's files, whose
            // names these are, are finished one at a time, so nothing takes the name meanwhile).
            struct stat st {};
            if (lstat(to.c_str(), &st) == 0) {
                errno = EEXIST;
            } else {
                r = std::rename(from.c_str(), to.c_str());
            }
        }
        if (r == 0) {
            *finished = to;
            return true;
        }
        // Any failure other than a taken name ends the search at once.
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

std::string SnapshotFileName(const std::string& name, const std::tm& t, int type, int seq) {
    char buf[64];
    snprintf(buf, sizeof buf, "_%04d%02d%02d-%02d%02d%02d_%d_%d.jpg", t.tm_year + 1900, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, type, seq);
    return OsCameraFolderName(name) + buf;
}

std::string PlaySnapshotFileName(const std::tm& t) {
    char buf[64];
    snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d.jpg", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
             t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

bool IsDirExist(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectoryTree(const std::string& root, const std::string& path) {
    if (!IsDirExist(root)) {
        return false;
    }
    std::string base = root;
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    // The path must be the root itself or lie below it at a slash, so root "/mnt/d" turns down
    // "/mnt/data".
    if (path.compare(0, base.size(), base) != 0 || (path.size() > base.size() && path[base.size()] != '/')) {
        return false;
    }
    size_t pos = base.size();
    while (pos < path.size()) {
        // Each step adds one level. Root "/mnt/d" with path "/mnt/d/a/b" makes "/mnt/d/a" and then
        // "/mnt/d/a/b". A doubled slash gives an empty part, which is skipped.
        size_t next = path.find('/', pos + 1);
        if (next == std::string::npos) {
            next = path.size();
        }
        const std::string part = path.substr(0, next);
        if (next > pos + 1 && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        pos = next;
    }
    // A plain file under the name also yields EEXIST, so the end checks that a folder really
    // stands there.
    return IsDirExist(path);
}
