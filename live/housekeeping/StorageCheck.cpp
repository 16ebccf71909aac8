#include "live/housekeeping/StorageCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "Viewcore.h"
#include "core/common/RecordNames.h"
#include "os/FolderName.h"

namespace live::hk {
namespace {

// Files are told apart by device and inode: the engine may name a file through another spelling
// of the same root.
using FileKey = std::pair<dev_t, ino_t>;

struct Walk {
    StorageEnv& env;
    std::set<FileKey> open;
    std::set<FileKey> waiting;   // of open: ended files that wait for room to end
    std::time_t openReadAt = 0;  // when the open set was read
    std::tm today{};
    int foldersDeleted = 0;
    int filesDeleted = 0;
    int oldestDeleted = 0;
    long long bytesDeleted = 0;
    int budget = -1;  // files still allowed in this check; < 0 unbounded
    bool OutOfBudget() const { return budget == 0; }
};

std::string Format(const char* fmt, const std::string& a) {
    char text[1200];
    std::snprintf(text, sizeof(text), fmt, a.c_str());
    return text;
}

bool EqualsNoCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

enum class Kind { Other, Dir, File, Link };

Kind KindOf(const std::string& path, struct stat* st) {
    if (::lstat(path.c_str(), st) != 0) {
        return Kind::Other;
    }
    if (S_ISLNK(st->st_mode)) {
        return Kind::Link;
    }
    if (S_ISDIR(st->st_mode)) {
        return Kind::Dir;
    }
    return S_ISREG(st->st_mode) ? Kind::File : Kind::Other;
}

// Entry names of a folder without "." and "..", sorted; links are listed but never entered.
std::vector<std::string> ListNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        return names;
    }
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names.emplace_back(e->d_name);
        }
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Sub-folders of dir (not links) whose name matches want without case.
std::vector<std::string> SubFolders(const std::string& dir, const char* want) {
    std::vector<std::string> out;
    for (const std::string& name : ListNames(dir)) {
        struct stat st {};
        if ((want == nullptr || EqualsNoCase(name, want)) && KindOf(dir + "/" + name, &st) == Kind::Dir) {
            out.push_back(dir + "/" + name);
        }
    }
    return out;
}

// A camera folder is "<sanitised name>+<id>": anything else below ZTX is not ours to clean.
bool IsCameraFolderName(const std::string& name) {
    const std::size_t plus = name.rfind('+');
    if (plus == std::string::npos || plus + 1 >= name.size()) {
        return false;
    }
    for (std::size_t i = plus + 1; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    const std::string cameraName = name.substr(0, plus);
    return !cameraName.empty() && OsCameraFolderName(cameraName) == cameraName;
}

bool IsWaiting(const Walk& w, const struct stat& st) {
    return w.waiting.count({st.st_dev, st.st_ino}) != 0;
}

// Read apart, a file that ends between the two reads may be in either list.
bool IsOpen(const Walk& w, const struct stat& st) {
    return w.open.count({st.st_dev, st.st_ino}) != 0 || IsWaiting(w, st);
}

// The files the engine writes at this moment. Read again right before each choice of what to
// delete: a split, a motion start or a snapshot opens files while the check walks.
void ReadOpenFiles(Walk& w) {
    w.open.clear();
    w.waiting.clear();
    w.openReadAt = w.env.Now();
    const auto read = [](const std::vector<std::string>& paths, std::set<FileKey>* keys) {
        for (const std::string& path : paths) {
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0) {
                keys->insert({st.st_dev, st.st_ino});
            }
        }
    };
    read(w.env.OpenFiles(), &w.open);
    read(w.env.WaitingFiles(), &w.waiting);
}

// What deleting a file gives back: the blocks it holds (a sparse file holds fewer than its
// size), and nothing while another link (a backup on the same disk) keeps them.
long long FreedBytes(const struct stat& st) {
    return st.st_nlink > 1 ? 0 : static_cast<long long>(st.st_blocks) * 512;
}

// A file under a name without its length that no writer holds (left by a crash or a failed
// rename) may go once it has not been written for this long before the open set was read: a
// file the engine opens after that read is newer.
constexpr std::time_t kUnfinishedQuietSec = 10;

// Never a file the engine has open, nor one whose name says it is still being written unless it
// was left so well before the open set was read, nor one that another link keeps: deleting it
// frees nothing.
bool MayDelete(const Walk& w, const std::string& name, const struct stat& st) {
    if (IsOpen(w, st) || st.st_nlink > 1) {
        return false;
    }
    return !IsRecordingStillWritten(name) || st.st_mtime + kUnfinishedQuietSec <= w.openReadAt;
}

bool DeleteFile(Walk& w, const std::string& path, const struct stat& st) {
    if (w.OutOfBudget() || ::unlink(path.c_str()) != 0) {
        return false;
    }
    if (w.budget > 0) {
        --w.budget;
    }
    ++w.filesDeleted;
    w.bytesDeleted += st.st_size;
    return true;
}

// Deletes what it may below dir, never entering a link and never touching a file the engine
// has open; true when dir itself is gone.
bool DeleteTree(Walk& w, const std::string& dir) {
    bool whole = true;
    for (const std::string& name : ListNames(dir)) {
        if (w.OutOfBudget()) {
            return false;
        }
        const std::string path = dir + "/" + name;
        struct stat st {};
        switch (KindOf(path, &st)) {
            case Kind::Dir:
                whole = DeleteTree(w, path) && whole;
                break;
            case Kind::File:
                if (!MayDelete(w, name, st) || !DeleteFile(w, path, st)) {
                    whole = false;
                }
                break;
            default:  // links, sockets, devices: not written by us
                whole = false;
                break;
        }
    }
    return whole && ::rmdir(dir.c_str()) == 0;
}

// Whether anything below dir is what the clean-up may delete: a file that is not held, or an
// empty folder. A folder whose files are all held (being written, waiting for room to end) is
// passed over without a word: deleting in it gives nothing.
bool AnythingMayGo(const Walk& w, const std::string& dir) {
    bool empty = true;
    for (const std::string& name : ListNames(dir)) {
        empty = false;
        struct stat st {};
        const std::string path = dir + "/" + name;
        switch (KindOf(path, &st)) {
            case Kind::Dir:
                if (AnythingMayGo(w, path)) {
                    return true;
                }
                break;
            case Kind::File:
                if (MayDelete(w, name, st)) {
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return empty;
}

bool RemoveDirIfEmpty(Walk& w, const std::string& dir) {
    if (!ListNames(dir).empty() || ::rmdir(dir.c_str()) != 0) {
        return false;
    }
    w.env.Trace(Format("[check ztx space]===Delete==Directory=:=%s==============", dir));
    return true;
}

struct DayFolder {
    std::string path;
    int year, month, day;
};

// The day folders of one "OV_Record" or "IMAGE" folder, in name order.
std::vector<DayFolder> DayFolders(const std::string& parent) {
    std::vector<DayFolder> out;
    for (const std::string& name : ListNames(parent)) {
        DayFolder f{parent + "/" + name, 0, 0, 0};
        struct stat st {};
        if (ParseDayFolderName(name, &f.year, &f.month, &f.day) && KindOf(f.path, &st) == Kind::Dir) {
            out.push_back(std::move(f));
        }
    }
    return out;
}

struct QuickTexts {
    const char* older;
    const char* ten;
    const char* five;
    const char* one;
    const char* today;
};
constexpr QuickTexts kQuickVideo{"[check ztx space] 1 month.Delete Video Directory:%s",
                                 "[check ztx space] 10 days.Delete Video Directory:%s",
                                 "[check ztx space] 5 days.Delete Video Directory:%s",
                                 "[check ztx space] 1 day.Delete Video Directory:%s",
                                 "[check ztx space] Today.Don't Delete Video Directory:%s"};
constexpr QuickTexts kQuickImage{"[check ztx space] 1 month.Delete *Image* Directory:%s",
                                 "[check ztx space] 10 days.Delete *Image* Directory:%s",
                                 "[check ztx space] 5 days.Delete *Image* Directory:%s",
                                 "[check ztx space] 1 day.Delete *Image* Directory:%s",
                                 "[check ztx space] Today.Don't Delete *Image* Directory:%s"};

// At most one day folder goes whole. A folder that keeps something (a file still being written,
// a link) does not count, so an old held folder cannot stop the clean-up for good.
void QuickWalk(Walk& w, const std::string& parent, const QuickTexts& texts) {
    for (const DayFolder& f : DayFolders(parent)) {
        const DayAge age = ClassifyDay(f.year, f.month, f.day, w.today);
        const char* text = nullptr;
        switch (age) {
            case DayAge::Later:
                continue;
            case DayAge::Today:
                w.env.Trace(Format(texts.today, f.path));
                return;
            case DayAge::OlderMonth:
                text = texts.older;
                break;
            case DayAge::TenDays:
                text = texts.ten;
                break;
            case DayAge::FiveDays:
                text = texts.five;
                break;
            case DayAge::OneDay:
                text = texts.one;
                break;
        }
        // Said once it is so: a folder that keeps what it holds is not deleted.
        ReadOpenFiles(w);
        if (!AnythingMayGo(w, f.path)) {
            continue;
        }
        const int before = w.filesDeleted;
        if (DeleteTree(w, f.path)) {
            w.env.Trace(Format(text, f.path));
            ++w.foldersDeleted;
            return;
        }
        char line[1400];
        std::snprintf(
            line, sizeof(line), "[check ztx space] %s: %d file(s) deleted, %s", f.path.c_str(),
            w.filesDeleted - before,
            w.OutOfBudget() ? "the rest goes at the next check" : "the folder keeps files it may not delete");
        w.env.Trace(line);
        if (w.OutOfBudget()) {
            return;  // this folder goes on at the next check
        }
    }
}

bool IsTodayOrLater(const DayFolder& f, const std::tm& today) {
    const DayAge age = ClassifyDay(f.year, f.month, f.day, today);
    return age == DayAge::Today || age == DayAge::Later;
}

// Deletes up to maxFiles plain files from the oldest day folders before today.
void NormalWalk(Walk& w, const std::string& parent, int maxFiles, const char* stopText) {
    int left = maxFiles;
    for (const DayFolder& f : DayFolders(parent)) {
        if (IsTodayOrLater(f, w.today)) {
            w.env.Trace(Format(stopText, f.path));
            return;
        }
        const std::vector<std::string> names = ListNames(f.path);
        ReadOpenFiles(w);
        for (const std::string& name : names) {
            if (left == 0 || w.OutOfBudget()) {
                break;
            }
            const std::string path = f.path + "/" + name;
            struct stat st {};
            if (KindOf(path, &st) == Kind::File && MayDelete(w, name, st) && DeleteFile(w, path, st)) {
                w.env.Trace(Format("[check ztx space]========Delete=File=normal======%s=========", path));
                --left;
            }
        }
        RemoveDirIfEmpty(w, f.path);
        if (left == 0 || w.OutOfBudget()) {
            return;
        }
    }
}

std::vector<std::string> CameraFolders(const std::string& root) {
    std::vector<std::string> out;
    for (const std::string& product : SubFolders(root, kProductFolder)) {
        for (const std::string& cam : SubFolders(product, nullptr)) {
            if (IsCameraFolderName(cam.substr(cam.rfind('/') + 1))) {
                out.push_back(cam);
            }
        }
    }
    return out;
}

bool Above(double freeMb, double floorMb) {
    return freeMb >= 0 && freeMb > floorMb;
}

std::string FormatPolicyLine(const char* fmt, const std::string& root, double freeMb, int floorMb) {
    char text[1200];
    std::snprintf(text, sizeof(text), fmt, root.c_str(), freeMb, floorMb);
    return text;
}

void CleanCamera(Walk& w, OldFilePolicy policy, const std::string& cam) {
    if (policy == OldFilePolicy::Quick) {
        for (const std::string& v : SubFolders(cam, kRecordFolder)) {
            QuickWalk(w, v, kQuickVideo);
        }
        for (const std::string& i : SubFolders(cam, kImageFolder)) {
            if (!w.OutOfBudget()) {
                QuickWalk(w, i, kQuickImage);
            }
        }
        return;
    }
    for (const std::string& v : SubFolders(cam, kRecordFolder)) {
        NormalWalk(w, v, 1, "[check ztx space] Today or future video. Don't Delete Video Directory:%s");
    }
    for (const std::string& i : SubFolders(cam, kImageFolder)) {
        if (!w.OutOfBudget()) {
            NormalWalk(w, i, 20,
                       "[check ztx space] Today or future image. Don't Delete *Image* Directory:%s");
        }
    }
}

// MB that deleting what the check may delete below root would free; today's files count only
// where the oldest-first clean-up follows (todayToo), as the day-folder policies never take them.
double MayGoMb(Walk& w, const std::string& root, bool todayToo);

// Every root in order; within the check the walk begins at the cursor's camera, so a clean-up
// that ran out of budget finishes that camera's folder before the others take their turn again.
// trimRoot: the root where the oldest-first clean-up follows (empty: none).
void DeleteOldFiles(Walk& w, const StorageSettings& s, double currentFreeMb, const std::string& trimRoot,
                    CleanupCursor* cursor) {
    const bool quick = s.policy == OldFilePolicy::Quick;
    struct Camera {
        std::size_t root;
        std::string folder;
    };
    std::vector<Camera> cams;
    for (std::size_t r = 0; r < s.roots.size(); ++r) {
        w.env.Trace(FormatPolicyLine(
            quick
                ? "[check ztx space]=========Full quick!!!======Driver:%s is left %4.2f<%d. Delete Old Files."
                : "[check ztx space]=========Full normal!!!======Driver:%s is left %4.2f<%d. Delete Old "
                  "Files.",
            s.roots[r], currentFreeMb, s.floorMb));
        // Whether deleting would help cannot be known there.
        const double rootFreeMb = w.env.FreeMb(s.roots[r]);
        if (rootFreeMb < 0) {
            w.env.Trace(Format("[check ztx space] %s: free space unknown, nothing deleted", s.roots[r]));
            continue;
        }
        // Other data fills it: even everything the check may delete would leave it below the floor.
        if (!Above(rootFreeMb + MayGoMb(w, s.roots[r], s.roots[r] == trimRoot), s.floorMb)) {
            w.env.Trace(Format("[check ztx space] %s: no room even without its recordings, nothing deleted",
                               s.roots[r]));
            continue;
        }
        for (std::string& cam : CameraFolders(s.roots[r])) {
            cams.push_back({r, std::move(cam)});
        }
    }
    std::size_t first = 0;
    if (cursor != nullptr && !cursor->cameraFolder.empty()) {
        for (std::size_t i = 0; i < cams.size(); ++i) {
            if (cams[i].folder == cursor->cameraFolder) {
                first = i;
            }
        }
        cursor->cameraFolder.clear();
    }
    std::vector<long long> bytesPerRoot(s.roots.size(), 0);
    for (std::size_t n = 0; n < cams.size(); ++n) {
        const Camera& cam = cams[(first + n) % cams.size()];
        const long long before = w.bytesDeleted;
        CleanCamera(w, s.policy, cam.folder);
        bytesPerRoot[cam.root] += w.bytesDeleted - before;
        if (w.OutOfBudget()) {
            if (cursor != nullptr) {
                cursor->cameraFolder = cam.folder;
            }
            break;
        }
    }
    for (std::size_t r = 0; r < s.roots.size(); ++r) {
        const bool enough = Above(w.env.FreeMb(s.roots[r]), s.floorMb);
        if (quick && enough) {
            w.env.Trace(
                Format("[check ztx space] The %s Driver space quick is more than the limit.", s.roots[r]));
        } else if (!quick && (enough || bytesPerRoot[r] > 209715199)) {
            w.env.Trace(
                Format("[check ztx space] The %s Driver space normal is more than the limit.", s.roots[r]));
        }
    }
}

// Free MB the oldest-first clean-up aims at: the floor and a little more, so that the next
// check does not find the root at the floor again after a few seconds of recording.
double TrimTarget(int floorMb) {
    return floorMb + std::max(1.0, floorMb / 16.0);
}

struct AgedFile {
    std::string path;
    std::string dayFolder;
    bool today = false;
    struct stat st {};
};

double FreedMb(const AgedFile& f) {
    return static_cast<double>(FreedBytes(f.st)) / 1048576.0;
}

double FreedMb(const std::vector<const AgedFile*>& files) {
    double mb = 0;
    for (const AgedFile* f : files) {
        mb += FreedMb(*f);
    }
    return mb;
}

// The recordings and snapshots below a root, by what the check may do with them.
struct RootFiles {
    std::vector<AgedFile> mayGo;    // oldest first: by day folder, within a day by last write
    std::vector<AgedFile> open;     // being written: finished by a suspension, they may go next time
    std::vector<AgedFile> waiting;  // ended by a failed write, held until there is room to end them
};

// Day folders later than today are left out, and today's unless todayToo. The open set is read
// after the listing, so a file opened meanwhile is not taken for a finished one.
RootFiles ListRootFiles(Walk& w, const std::string& root, bool todayToo) {
    std::map<int, std::vector<std::string>> days;
    for (const std::string& cam : CameraFolders(root)) {
        for (const char* kind : {kRecordFolder, kImageFolder}) {
            for (const std::string& parent : SubFolders(cam, kind)) {
                for (const DayFolder& f : DayFolders(parent)) {
                    const DayAge age = ClassifyDay(f.year, f.month, f.day, w.today);
                    if (age != DayAge::Later && (todayToo || age != DayAge::Today)) {
                        days[f.year * 10000 + f.month * 100 + f.day].push_back(f.path);
                    }
                }
            }
        }
    }
    struct Listed {
        int date;
        std::string name;
        AgedFile file;
    };
    std::vector<Listed> listed;  // in day order
    for (const auto& [date, folders] : days) {
        const bool today = ClassifyDay(date / 10000, date / 100 % 100, date % 100, w.today) == DayAge::Today;
        for (const std::string& folder : folders) {
            for (const std::string& name : ListNames(folder)) {
                Listed l{date, name, {folder + "/" + name, folder, today, {}}};
                if (KindOf(l.file.path, &l.file.st) == Kind::File) {
                    listed.push_back(std::move(l));
                }
            }
        }
    }
    ReadOpenFiles(w);
    RootFiles out;
    auto older = [](const AgedFile& a, const AgedFile& b) {
        return a.st.st_mtime != b.st.st_mtime ? a.st.st_mtime < b.st.st_mtime : a.path < b.path;
    };
    for (std::size_t i = 0; i < listed.size();) {
        const std::size_t first = out.mayGo.size();
        for (const int date = listed[i].date; i < listed.size() && listed[i].date == date; ++i) {
            Listed& l = listed[i];
            if (IsWaiting(w, l.file.st)) {
                out.waiting.push_back(std::move(l.file));
            } else if (IsOpen(w, l.file.st)) {
                out.open.push_back(std::move(l.file));
            } else if (MayDelete(w, l.name, l.file.st)) {
                out.mayGo.push_back(std::move(l.file));
            }
        }
        std::sort(out.mayGo.begin() + static_cast<std::ptrdiff_t>(first), out.mayGo.end(), older);
    }
    return out;
}

double MayGoMb(Walk& w, const std::string& root, bool todayToo) {
    double mb = 0;
    for (const AgedFile& f : ListRootFiles(w, root, todayToo).mayGo) {
        mb += FreedMb(f);
    }
    return mb;
}

void TraceTrim(Walk& w, const std::string& root, const char* why) {
    w.env.Trace("[check ztx space] " + root + ": " + why);
}

// How the oldest-first clean-up ended: what the user is told while recording is held.
enum class Trim {
    Enough,   // nothing needed, or the root is above what it aimed at
    GoesOn,   // room can be made by deleting: the budget ran out first, or the files that make it
              // are still being written (held recording finishes them for the next check)
    NoRoom,   // even every recording there, those being written too, leaves the root below the
              // floor, or a deletion freed nothing (files a failed write ended do not count: they
              // stay until there is room)
    Unknown,  // the free space cannot be read
};

// The oldest finished recordings and snapshots below root go first, today's too, until root has
// room again. What goes is decided before the first deletion, by what deleting a file frees:
// files written within the last keepNewestSec only when the older ones cannot bring root above
// the floor (recording would be held otherwise), and nothing at all when even every file that may
// go would leave root below the floor (other data fills it) or its free space is unknown. A
// deletion that does not raise the free space ends the clean-up: the space is not coming back
// (a reader holding the file).
Trim TrimOldest(Walk& w, const StorageSettings& s, const std::string& root) {
    const double freeMb = w.env.FreeMb(root);
    if (freeMb < 0) {
        TraceTrim(w, root, "free space unknown, nothing deleted");
        return Trim::Unknown;
    }
    const double target = TrimTarget(s.floorMb);
    if (Above(freeMb, target)) {
        return Trim::Enough;
    }
    const RootFiles files = ListRootFiles(w, root, true);
    const std::time_t newest = w.env.Now() - s.keepNewestSec;
    auto plan = [&](bool recentToo) {
        std::vector<const AgedFile*> out;
        for (const AgedFile& f : files.mayGo) {
            if ((recentToo || f.st.st_mtime <= newest) && FreedBytes(f.st) > 0) {
                out.push_back(&f);
            }
        }
        return out;
    };
    std::vector<const AgedFile*> mayGo = plan(false);
    if (!Above(freeMb + FreedMb(mayGo), s.floorMb)) {
        mayGo = plan(true);
    }
    const double total = FreedMb(mayGo);
    if (!Above(freeMb + total, s.floorMb)) {
        double openMb = 0;
        for (const AgedFile& f : files.open) {
            openMb += FreedMb(f);
        }
        double waitingMb = 0;
        for (const AgedFile& f : files.waiting) {
            waitingMb += FreedMb(f);
        }
        char text[320];
        std::snprintf(text, sizeof(text),
                      "%.2f MB free, %.2f MB of finished files, %.2f MB being written, %.2f MB ended by a "
                      "failed write and held until there is room: the finished files cannot make room, "
                      "nothing deleted",
                      freeMb, total, openMb, waitingMb);
        TraceTrim(w, root, text);
        return Above(freeMb + total + openMb, s.floorMb) ? Trim::GoesOn : Trim::NoRoom;
    }
    // Above the target when the files can get there, else just above the floor.
    const double aim = Above(freeMb + total, target) ? target : s.floorMb;
    std::size_t count = 0;
    for (double planned = freeMb; count < mayGo.size() && !Above(planned, aim); ++count) {
        planned += FreedMb(*mayGo[count]);
    }
    Trim result = Trim::GoesOn;
    double before = freeMb;
    std::set<std::string> emptied;
    for (std::size_t i = 0; i < count && !w.OutOfBudget(); ++i) {
        const AgedFile& f = *mayGo[i];
        if (!DeleteFile(w, f.path, f.st)) {
            continue;
        }
        ++w.oldestDeleted;
        w.env.Trace(Format("[check ztx space]========Delete=File=oldest======%s=========", f.path));
        if (!f.today) {
            emptied.insert(f.dayFolder);
        }
        const double after = w.env.FreeMb(root);
        if (!(after > before)) {
            TraceTrim(w, root, "a deletion did not raise the free space, clean-up stopped");
            result = Trim::NoRoom;
            break;
        }
        before = after;
        if (Above(after, aim)) {
            result = Trim::Enough;
            break;
        }
    }
    for (const std::string& folder : emptied) {
        RemoveDirIfEmpty(w, folder);
    }
    return result;
}

// What the result of a hold with nothing to delete depends on, as it is now.
QuietHold Quiet(StorageEnv& env, const StorageSettings& s, const std::string& currentRoot) {
    QuietHold q;
    q.set = true;
    q.currentRoot = currentRoot;
    for (const std::string& root : s.roots) {
        q.freeMb.push_back(env.FreeMb(root));
    }
    q.open = env.OpenFiles();
    std::sort(q.open.begin(), q.open.end());
    const std::time_t now = env.Now();
    std::tm today{};
    localtime_r(&now, &today);
    q.year = today.tm_year;
    q.yday = today.tm_yday;
    q.roots = s.roots;
    q.floorMb = s.floorMb;
    q.policy = s.policy;
    q.keepNewestSec = s.keepNewestSec;
    return q;
}

bool SameQuietHold(const QuietHold& a, const QuietHold& b) {
    if (a.currentRoot != b.currentRoot || a.open != b.open || a.year != b.year || a.yday != b.yday ||
        a.roots != b.roots || a.floorMb != b.floorMb || a.policy != b.policy ||
        a.keepNewestSec != b.keepNewestSec || a.freeMb.size() != b.freeMb.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.freeMb.size(); ++i) {
        if ((a.freeMb[i] < 0) != (b.freeMb[i] < 0) ||
            std::abs(a.freeMb[i] - b.freeMb[i]) >= kQuietHoldFreeStepMb) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseDayFolderName(const std::string& name, int* year, int* month, int* day) {
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    for (char c : name) {
        if (c == '-') {
            if (++part > 2) {
                return false;
            }
        } else if (c >= '0' && c <= '9') {
            if (++digits[part] > 4) {
                return false;
            }
            parts[part] = parts[part] * 10 + (c - '0');
        } else {
            return false;
        }
    }
    if (part != 2 || digits[0] != 4 || digits[1] == 0 || digits[1] > 2 || digits[2] == 0 || digits[2] > 2) {
        return false;
    }
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) {
        return false;
    }
    *year = parts[0];
    *month = parts[1];
    *day = parts[2];
    return true;
}

DayAge ClassifyDay(int year, int month, int day, const std::tm& today) {
    const int ty = today.tm_year + 1900;
    const int tm = today.tm_mon + 1;
    const int td = today.tm_mday;
    if (year < ty || (year == ty && month < tm)) {
        return DayAge::OlderMonth;
    }
    if (year > ty || month > tm || day > td) {
        return DayAge::Later;
    }
    const int old = td - day;
    if (old >= 10) {
        return DayAge::TenDays;
    }
    if (old >= 5) {
        return DayAge::FiveDays;
    }
    return old >= 1 ? DayAge::OneDay : DayAge::Today;
}

std::string ChooseRecordRoot(StorageEnv& env, const StorageSettings& s) {
    for (const std::string& root : s.roots) {
        if (Above(env.FreeMb(root), s.floorMb)) {
            env.Trace(Format("===============================First save to the %s Driver!!", root));
            return root;
        }
    }
    return s.roots.front();
}

StorageCheckResult StorageCheck(StorageEnv& env, const StorageSettings& s, const std::string& currentRoot,
                                CleanupCursor* cursor) {
    StorageCheckResult r;
    r.currentRoot = currentRoot.empty() ? s.roots.front() : currentRoot;
    const double freeMb = env.FreeMb(r.currentRoot);
    r.spaceLow = !(freeMb >= 0 && freeMb >= s.floorMb);  // unknown counts as low
    const std::vector<int> cameras = env.RecordingCameras();

    // Low with nowhere to go: the suspension waits for the clean-up below.
    bool hold = false;
    if (r.spaceLow) {
        env.Trace(Format("[check ztx space]*********************The %s Driver is Full!!!", r.currentRoot));
        for (int id : cameras) {
            if (r.driveChanged) {
                env.SuspendRecording(id);
                env.SetSaveDir(id, r.currentRoot);
                continue;
            }
            std::string all;
            for (const std::string& root : s.roots) {
                all += (all.empty() ? "" : ";") + root;
            }
            env.Trace(Format("[check ztx space]*********************All Save dir is:%s==", all));
            for (const std::string& root : s.roots) {
                if (root != r.currentRoot && Above(env.FreeMb(root), s.floorMb)) {
                    env.SuspendRecording(id);
                    env.SetSaveDir(id, root);
                    r.currentRoot = root;
                    env.Trace(Format("[check ztx space]============Change save to the %s Driver!!", root));
                    r.driveChanged = true;
                    break;
                }
            }
            if (!r.driveChanged) {
                break;  // no other root for this camera means none for any
            }
        }
        hold = !r.driveChanged && !cameras.empty();
    } else {
        for (int id : cameras) {
            env.ResumeRecording(id);
        }
    }

    r.allFull = true;
    for (const std::string& root : s.roots) {
        if (Above(env.FreeMb(root), s.floorMb)) {
            r.allFull = false;
        }
    }
    Trim trim = Trim::Enough;
    QuietHold* quiet = cursor != nullptr ? &cursor->quiet : nullptr;
    const bool stillQuiet = hold && r.allFull && quiet != nullptr && quiet->set &&
                            SameQuietHold(*quiet, Quiet(env, s, r.currentRoot));
    if (stillQuiet) {
        trim = Trim::NoRoom;
    } else if (quiet != nullptr) {
        quiet->set = false;
    }
    if (r.allFull && s.policy != OldFilePolicy::Never && !stillQuiet) {
        r.treeWalked = true;
        Walk w{env, {}, {}};
        w.budget = s.maxFilesPerCheck > 0 ? s.maxFilesPerCheck : -1;
        const std::time_t now = env.Now();
        localtime_r(&now, &w.today);
        DeleteOldFiles(w, s, freeMb, hold ? r.currentRoot : std::string(), cursor);
        // Day folders before today were not enough: recording must go on all the same. Past the
        // budget nothing more goes, but the plan still tells whether deleting can make room.
        if (hold) {
            trim = TrimOldest(w, s, r.currentRoot);
        }
        r.foldersDeleted = w.foldersDeleted;
        r.filesDeleted = w.filesDeleted;
        r.oldestDeleted = w.oldestDeleted;
        r.budgetUsed = w.OutOfBudget();
    }

    if (hold) {
        const double after = env.FreeMb(r.currentRoot);
        r.recordingHeld = !(after >= 0 && after >= s.floorMb);
        if (r.recordingHeld) {
            r.holdReason = after < 0 || trim == Trim::Unknown ? HoldReason::FreeUnknown
                           : s.policy == OldFilePolicy::Never ? HoldReason::CleanUpOff
                           : trim == Trim::NoRoom             ? HoldReason::NoRoom
                                                              : HoldReason::CleanUpGoesOn;
        }
        for (int id : cameras) {
            r.recordingHeld ? env.SuspendRecording(id) : env.ResumeRecording(id);
        }
        // Nothing could be deleted: the walk is not repeated until something it depends on moves.
        if (quiet != nullptr && !stillQuiet && r.holdReason == HoldReason::NoRoom && r.filesDeleted == 0 &&
            r.foldersDeleted == 0 && !r.budgetUsed) {
            *quiet = Quiet(env, s, r.currentRoot);
            env.Trace("[check ztx space] " + r.currentRoot +
                      ": nothing may be deleted; the next checks keep recording held without walking the "
                      "folders until free space, the open files, the settings or the day change");
        }
    }
    return r;
}

}  // namespace live::hk
