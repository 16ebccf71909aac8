/*
 * Finds recordings that an earlier run left cut or misnamed under each storage root, and finishes
 * them or queues their renaming for later. FinishCutRecordings walks the product folder, camera
 * folders whose name holds '+', their record folder and its day folders. Each file with an
 * unfinished name goes to FinishOne; a finished name over a body that is not whole goes to
 * FinishNamedTooEarly, which renames it back and then calls FinishOne. Renames that cannot happen
 * yet go to the pending list kept in PendingRecordEnds.
 */
#include "record/RecordRecovery.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "camera/CamLog.h"
#include "media/AviCutEnd.h"
#include "media/FFMpegContext.h"
#include "os/Os.h"
#include "record/PendingRecordEnds.h"
#include "record/RecordPaths.h"

namespace fs = std::filesystem;

namespace {
bool AllDigits(const std::string& s, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        if (std::isdigit(static_cast<unsigned char>(s[i])) == 0) {
            return false;
        }
    }
    return true;
}

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// Accepts the "yyyy-mm-dd" shape DayFolderName writes, checking only digits and dashes.
bool IsDayFolderName(const std::string& s) {
    return s.size() == 10 && s[4] == '-' && s[7] == '-' && AllDigits(s, 0, 4) && AllDigits(s, 5, 7) &&
           AllDigits(s, 8, 10);
}

// A real folder, not a link to one.
bool IsPlainDir(const fs::directory_entry& e) {
    std::error_code ec;
    return e.symlink_status(ec).type() == fs::file_type::directory;
}

// Device plus inode identify a file however its path is spelt, so an open recording is recognised.
struct FileId {
    dev_t dev;
    ino_t ino;
};

bool SameFile(const struct stat& st, const std::vector<FileId>& ids) {
    return std::any_of(ids.begin(), ids.end(),
                       [&](const FileId& id) { return id.dev == st.st_dev && id.ino == st.st_ino; });
}

// Finished paths are appended to `finished`. A file that cannot be finished now either stays under
// its own name for the next start or is queued for a later rename.
void FinishOne(const std::string& path, std::vector<std::string>& finished) {
    const std::string tmp = path + ".finishing";
    int seconds = 0;
    if (FFMpegFinishCutAvi(path.c_str(), tmp.c_str(), &seconds) != 0) {
        std::remove(tmp.c_str());
        // No room for a copy (or a copy that failed): mended where it lies.
        std::string done;
        const int mended = FFMpegMendCutAviInPlace(path.c_str(), &seconds);
        // Negative: the file is left untouched. Positive: it was mended but its index still waits
        // for room, so the rename is queued with -ENOSPC and the retry holds it back while that
        // index is pending. Zero: it is whole and is named at once.
        if (mended < 0) {
            CamLog("Record finish failed, kept as it is: %s", path.c_str());
        } else if (mended > 0) {
            // Named once it is whole.
            AddPendingRecordRename(-1, path.substr(0, path.rfind('/')), path, seconds, -ENOSPC);
            CamLog("Record mended after a cut, its name follows its index when there is room: %s",
                   path.c_str());
        } else if (!RenameToFinishedRecordPath(path, path, seconds, &done)) {
            // The negated errno of the failed rename is kept with the queued entry, and the file's
            // folder is passed as its root.
            AddPendingRecordRename(-1, path.substr(0, path.rfind('/')), path, seconds, -errno);
            CamLog("Record mended after a cut, its name follows when the folder takes it: %s", path.c_str());
        } else {
            CamLog("Record mended in place after a cut: %s", done.c_str());
            finished.push_back(done);
        }
        return;
    }
    std::string done;
    // The copy is named from the original path, so it gets the same finished name an in-place mend
    // would.
    if (!RenameToFinishedRecordPath(tmp, path, seconds, &done)) {
        std::remove(tmp.c_str());
        OsDebugPrint("Record finish rename failed: %s", path.c_str());
        return;
    }
    // The original is removed only after the copy has its finished name, so a usable file exists
    // at every step.
    std::remove(path.c_str());
    OsDebugPrint("Record finished after a cut: %s", done.c_str());
    finished.push_back(done);
}

// A file under its finished name that is not whole (an earlier version named a file before its
// trailer, and a crash came between): it goes back to its unfinished name, which is what it is,
// and is finished from there.
void FinishNamedTooEarly(const std::string& path, const std::string& unfinished,
                         std::vector<std::string>& finished) {
    const AviWholeness w = FFMpegAviWholeness(path.c_str());
    if (w == AviWholeness::kUnreadable) {
        CamLog("Record cannot be read, kept as it is for the next start: %s", path.c_str());
        return;
    }
    // Only a file that was read and found not whole is renamed back; a whole file keeps its
    // finished name.
    if (w != AviWholeness::kNotWhole) {
        return;
    }
    const std::string to = path.substr(0, path.rfind('/') + 1) + unfinished;
    // No-replace keeps a file already under the unfinished name from being overwritten. On failure
    // both files stay as they are.
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        CamLog("Record named before it was whole, kept as it is (%s): %s", std::strerror(errno),
               path.c_str());
        return;
    }
    CamLog("Record named before it was whole, finished anew: %s", path.c_str());
    FinishOne(to, finished);
}
}  // namespace

// Example: "<unfinished stem>_42(2)" plus the extension loses "(2)" and then "_42". The rest is
// returned only if IsUnfinishedRecordName accepts it, and the last four characters of the
// extension keep their spelling.
std::string UnfinishedRecordNameOf(const std::string& name) {
    if (!EndsWithNoCase(name, kRecordExt)) {
        return {};
    }
    std::string stem = name.substr(0, name.size() - 4);
    // "..._<type>_<seconds>" and perhaps a copy number "(<n>)".
    if (!stem.empty() && stem.back() == ')') {
        const size_t open = stem.rfind('(');
        // The parentheses must hold one or more digits and nothing else: "(2)" passes, "()" and
        // "(x)" do not.
        if (open == std::string::npos || open + 2 > stem.size() - 1 ||
            !AllDigits(stem, open + 1, stem.size() - 1)) {
            return {};
        }
        stem.resize(open);
    }
    const size_t sep = stem.rfind('_');
    if (sep == std::string::npos || sep + 1 == stem.size() || !AllDigits(stem, sep + 1, stem.size())) {
        return {};
    }
    const std::string unfinished = stem.substr(0, sep) + name.substr(name.size() - 4);
    return IsUnfinishedRecordName(unfinished) ? unfinished : std::string();
}

bool IsUnfinishedRecordName(const std::string& name) {
    if (!EndsWithNoCase(name, kRecordExt)) {
        return false;
    }
    const std::string stem = name.substr(0, name.size() - 4);
    // "..._yyyymmdd-hhmmss_t": the type is the last part, the time stamp the one before it.
    const size_t typeSep = stem.rfind('_');
    // The type is one character and the 15-character stamp needs an underscore before it, so
    // typeSep is 16 or more. For stem "Cam+2_" plus the stamp plus "_1", typeSep is 21 and the
    // stamp starts at 6.
    if (typeSep == std::string::npos || typeSep < 16 || stem.size() - typeSep - 1 != 1) {
        return false;
    }
    const char type = stem[typeSep + 1];
    if (type < '1' || type > '7') {
        return false;
    }
    const size_t stamp = typeSep - 15;
    // The '+' that RecordFileName writes before the camera id must come before the stamp.
    return stem[stamp - 1] == '_' && stem[stamp + 8] == '-' && AllDigits(stem, stamp, stamp + 8) &&
           AllDigits(stem, stamp + 9, typeSep) && stem.find('+') < stamp;
}

// Skips empty files, links, files changed at or after startedAt and files matching openPaths,
// since those may belong to this run. A set stop flag ends the walk between files and returns what
// was finished so far.
std::vector<std::string> FinishCutRecordings(const std::vector<std::string>& roots,
                                             const std::vector<std::string>& openPaths, std::time_t startedAt,
                                             const std::atomic<bool>* stop) {
    std::vector<FileId> open;
    for (const std::string& p : openPaths) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) {
            open.push_back({st.st_dev, st.st_ino});
        }
    }
    std::vector<std::string> finished;
    // One error_code serves every call; a folder that cannot be listed yields no entries and is
    // passed over.
    std::error_code ec;
    for (const std::string& root : roots) {
        const fs::path product = fs::path(root) / kProductFolder;
        if (fs::symlink_status(product, ec).type() != fs::file_type::directory) {
            continue;
        }
        for (const auto& camera : fs::directory_iterator(product, ec)) {
            const fs::path recordDir = camera.path() / kRecordFolder;
            if (!IsPlainDir(camera) || camera.path().filename().string().find('+') == std::string::npos ||
                fs::symlink_status(recordDir, ec).type() != fs::file_type::directory) {
                continue;
            }
            for (const auto& day : fs::directory_iterator(recordDir, ec)) {
                if (!IsPlainDir(day) || !IsDayFolderName(day.path().filename().string())) {
                    continue;
                }
                for (const auto& file : fs::directory_iterator(day.path(), ec)) {
                    if (stop != nullptr && stop->load()) {
                        return finished;
                    }
                    const std::string path = file.path().string();
                    const std::string name = file.path().filename().string();
                    const bool cut = IsUnfinishedRecordName(name);
                    const std::string unfinished = cut ? std::string() : UnfinishedRecordNameOf(name);
                    struct stat st {};
                    if ((!cut && unfinished.empty()) || ::lstat(path.c_str(), &st) != 0 ||
                        !S_ISREG(st.st_mode) || st.st_size == 0 || st.st_mtime >= startedAt ||
                        SameFile(st, open)) {
                        continue;
                    }
                    if (cut) {
                        FinishOne(path, finished);
                    } else {
                        FinishNamedTooEarly(path, unfinished, finished);
                    }
                }
            }
        }
    }
    return finished;
}
