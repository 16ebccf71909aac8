/*
 * Loads, checks, stores and applies the recording settings. LoadStorageSettings reads the database
 * params and the clean-up policy from the per-user registry store, SaveStorageSettings writes them
 * back, and ApplyStorageToEngine hands the running engine the difference between the new settings
 * and the ones read before. The root checks and the two size warnings are plain functions called
 * before saving, and both warnings get the volume size from UsableSizeMb through statvfs. Every
 * engine call walks the held cameras through one helper, and moving cameras to a new root is
 * decided and done under the drive change lock.
 */
#include "settings/storage/StorageSettings.h"

#include <sys/statvfs.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtMath>
#include <algorithm>
#include <memory>

#include "core/common/AutoStart.h"
#include "core/common/RecordRoot.h"
#include "core/common/Registry.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/log/Trace.h"
#include "core/services/Globals.h"
#include "live/EngineLink.h"
#include "live/LiveGlobals.h"

namespace {

// v is preset to def, and DbGetParamInt gets def as its own default too.
int ParamOr(const char* key, int def) {
    int v = def;
    DbGetParamInt(key, &v, def);
    return v;
}

// Folds one write's return code into a single flag: any nonzero code clears *ok and nothing sets
// it back, so one failed write makes SaveStorageSettings return -1 while the later writes still
// run.
int WriteIf(bool* ok, int rc) {
    if (rc != 0)
        *ok = false;
    return rc;
}

// Every camera of the table that the engine holds.
template <class F>
void ForEachHeldCamera(F f) {
    // Visits only the table's cameras whose id the engine resolves to a camera object, and a
    // failed table read visits none. The array is owned by unique_ptr<CameraRecord[]>, so it is
    // released with delete[] on every exit.
    CameraRecord* cams = nullptr;
    int n = 0;
    if (DbGetCameras(1, &cams, &n) != 0)
        return;
    std::unique_ptr<CameraRecord[]> owned(cams);
    for (int i = 0; i < n; ++i) {
        if (CIpCamera* cam = live::eng::GetIpCamera(cams[i].id))
            f(cam);
    }
}

}  // namespace

StorageSettings LoadStorageSettings() {
    StorageSettings s;
    char dir[1024] = {};
    DbGetParamString(dir, sizeof dir, kParamRecordDir, kParamDefaultRecordDir);
    s.roots = RecordRootsFromParam(dir);
    s.freeMb = ParamOr(kParamFree, 1024);
    // A stored floor under kMinFreeMb is raised and written back. For example, a stored 200
    // becomes 500 in both the result and the database.
    if (s.freeMb < kMinFreeMb) {
        s.freeMb = kMinFreeMb;
        DbSetParamInt(kParamFree, s.freeMb);
    }
    CRegistry reg;
    // The clean-up policy lives in the registry store rather than the database, and its default is
    // 2.
    s.deletePolicy =
        static_cast<int>(reg.ReadDword(RegRoot::CurrentUser, kRegProductKey, kRegDeleteOldFiles, 2));
    s.deleteOpLog = ParamOr(kParamDeleteOpLog, 4);
    s.deleteAlarmLog = ParamOr(kParamDeleteAlarmLog, 4);
    s.recordLengthIndex = ParamOr(kParamRecordLengthIndex, 5);
    s.smoothMode = ParamOr(kParamSmoothMode, 0);
    s.showType = ParamOr(kParamShowType, 0);
    s.onTop = ParamOr(kParamOnTop, 0);
    // Autostart is read from its actual state, not from a stored param.
    s.autoStart = IsAutoStartEnabled();
    return s;
}

// The checks run in order and the first failure wins. An empty or relative path, or one containing
// ';', is NotAbsolute. After that come Missing and then NotFolder. Nothing is ever created.
RootCheck CheckRecordRoot(const std::string& path) {
    const QString p = QString::fromStdString(path);
    if (p.isEmpty() || !QDir::isAbsolutePath(p) || p.contains(';'))
        return RootCheck::NotAbsolute;
    const QFileInfo info(p);
    if (!info.exists())
        return RootCheck::Missing;
    if (!info.isDir())
        return RootCheck::NotFolder;
    return RootCheck::Ok;
}

// Ok gives empty text. Each other case gives a translated prompt with its English fallback,
// followed by a space and the path.
QString RootCheckMessage(RootCheck check, const QString& path) {
    switch (check) {
        case RootCheck::Ok:
            return QString();
        case RootCheck::NotAbsolute:
            return PromptText(900160, "The recording folder must be an absolute path:") + " " + path;
        case RootCheck::Missing:
            return PromptText(900161, "The recording folder does not exist:") + " " + path;
        case RootCheck::NotFolder:
            return PromptText(900162, "The recording path is not a folder:") + " " + path;
    }
    return QString();
}

// The size is the total blocks minus the reserved ones (f_bfree - f_bavail), in f_frsize units.
// Counts that do not nest return -1, as a failed call does, which keeps the unsigned subtractions
// from wrapping. Example: 1000 blocks with 300 free, 250 available and 4096-byte fragments gives
// 950*4096/1048576 ≈ 3.71 MB.
double UsableSizeMb(const std::string& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0 || st.f_bfree < st.f_bavail || st.f_blocks < st.f_bfree) {
        return -1;
    }
    const double blocks = static_cast<double>(st.f_blocks - (st.f_bfree - st.f_bavail));
    return blocks * static_cast<double>(st.f_frsize) / 1048576.0;
}

QString SmallRoomMessage(const std::string& path, int floorMb, int fileSec, double bytesPerSec) {
    const double size = UsableSizeMb(path);
    // This is what one file length records. Example: 1048576 B/s for 1800 s needs 1800 MB. There
    // is no warning when the size is unknown, when nothing records, or when size minus floor is at
    // least that. The room shown is clamped at 0 and the need is rounded up.
    const double needMb = bytesPerSec * fileSec / 1048576.0;
    if (size < 0 || needMb <= 0 || size - floorMb >= needMb)
        return QString();
    return PromptText(
               900188,
               "The room above the free space to keep on this folder cannot hold the recordings of one "
               "file length; each time it fills, recording stops for a moment and the newest recordings "
               "there are deleted:") +
           QStringLiteral(" %1 (%2 MB < %3 MB)\n")
               .arg(QString::fromStdString(path))
               .arg(qRound(std::max(0.0, size - floorMb)))
               .arg(qCeil(needMb)) +
           PromptText(900189, "Save all the same?");
}

QString SmallVolumeMessage(const std::string& path, int floorMb) {
    const double size = UsableSizeMb(path);
    // With a 500 MB floor, a 400 MB volume yields the refusal. An unreadable size (-1) yields
    // none.
    if (size < 0 || size >= floorMb)
        return QString();
    return PromptText(900163,
                      "This recording folder is on a volume smaller than the free space to keep, so nothing "
                      "would be recorded there:") +
           QStringLiteral(" %1 (%2 MB < %3 MB)")
               .arg(QString::fromStdString(path))
               .arg(qRound(size))
               .arg(floorMb);
}

int ClampFreeMb(int mb) {
    return mb < kMinFreeMb ? kMinFreeMb : mb;
}

QString FreeTextOnChange(const QString& text) {
    // Text is judged only once it is longer than 3 characters, so "5" and "50" on the way to "500"
    // are left alone. "0100" becomes "500", and so does any non-numeric text of that length,
    // because toInt reads it as 0.
    if (text.size() > 3 && text.toInt() < kMinFreeMb)
        return QString::number(kMinFreeMb);
    return text;
}

QString FreeTextOnLeave(const QString& text) {
    // Non-numeric text reads as 0 here, so it is replaced by "500" as well.
    if (text.isEmpty() || text.toInt() <= kMinFreeMb)
        return QString::number(kMinFreeMb);
    return text;
}

int SaveStorageSettings(const StorageSettings& s, const StorageSettings& before) {
    bool ok = true;
    // The root list and the floor are always written. showType and smoothMode are written only
    // when they differ from before.
    WriteIf(&ok, DbSetParamString(kParamRecordDir, RecordRootsToParam(s.roots).c_str()));
    if (s.showType != before.showType)
        WriteIf(&ok, DbSetParamInt(kParamShowType, s.showType));
    if (s.smoothMode != before.smoothMode)
        WriteIf(&ok, DbSetParamInt(kParamSmoothMode, s.smoothMode));
    // The floor is clamped again, so a value under 500 is never stored even when the edit's own
    // checks were bypassed.
    WriteIf(&ok, DbSetParamInt(kParamFree, ClampFreeMb(s.freeMb)));
    CRegistry reg;
    // For the registry write, only a return of 1 counts as success. For the database writes, 0 is
    // success.
    if (reg.WriteDword(RegRoot::CurrentUser, kRegProductKey, kRegDeleteOldFiles,
                       static_cast<quint32>(s.deletePolicy)) != 1)
        ok = false;
    if (!SetAutoStart(s.autoStart, QCoreApplication::applicationFilePath()))
        ok = false;
    WriteIf(&ok, DbSetParamInt(kParamDeleteOpLog, s.deleteOpLog));
    WriteIf(&ok, DbSetParamInt(kParamDeleteAlarmLog, s.deleteAlarmLog));
    WriteIf(&ok, DbSetParamInt(kParamRecordLengthIndex, s.recordLengthIndex));
    WriteIf(&ok, DbSetParamInt(kParamOnTop, s.onTop));
    return ok ? 0 : -1;
}

void SetEngineMaxFileSec(int seconds) {
    ForEachHeldCamera([seconds](CIpCamera* cam) { live::eng::SetMaxFileSec(cam, seconds); });
}

void ApplyStorageToEngine(const StorageSettings& s, const StorageSettings& before) {
    // With an empty root list, the default root is the one cameras move to.
    const std::string root = s.roots.empty() ? DefaultRecordRoot() : s.roots.front();
    TraceA(1, "==============Recording Save dir is:%s", RecordRootsToParam(s.roots).c_str());
    // Announced before the drive changes: a storage check that read the drive and the generation
    // before this save moves no camera on the settings it read.
    if (s.roots != before.roots || s.freeMb != before.freeMb || s.deletePolicy != before.deletePolicy ||
        s.deleteOpLog != before.deleteOpLog || s.deleteAlarmLog != before.deleteAlarmLog) {
        live::StorageSettingsChanged();
    }
    // The cameras move only for a new first root or when their root was taken out of the list:
    // the root the storage check moved to off a full first one stays in use. Decided under the
    // drive lock, so a check that moved the cameras a moment ago is seen.
    live::WithDriveChangeLock([&] {
        const std::string inUse = live::RecordDrive().toStdString();
        const bool listed = std::find(s.roots.begin(), s.roots.end(), inUse) != s.roots.end();
        // Nothing moves if the list is unchanged, or if the first root is the same and the drive
        // in use is still listed. Example: before [A,B] with B in use, [A,B,C] keeps B, [C,A,B]
        // moves everyone to C, and [A,C] moves everyone to A.
        if (s.roots == before.roots || (listed && !s.roots.empty() && !before.roots.empty() &&
                                        s.roots.front() == before.roots.front())) {
            TraceA(1, "=======Current Driver is:%s", inUse.c_str());
            return;
        }
        // The cameras get the root first and the recorded drive second, both while the lock is
        // still held.
        ForEachHeldCamera([&root](CIpCamera* cam) { live::eng::SetSaveDir(cam, root); });
        live::SetRecordDrive(QString::fromStdString(root));
        TraceA(1, "=======Current Driver is:%s", root.c_str());
    });
    if (s.smoothMode != before.smoothMode) {
        // The global smooth mode is updated before the cameras are told, and only on a change.
        g_nSmoothMode = s.smoothMode;
        ForEachHeldCamera([&s](CIpCamera* cam) { live::eng::SetSmoothStream(cam, s.smoothMode); });
    }
    // The file length is sent every time, even when unchanged. Index 5 gives 1800 s.
    SetEngineMaxFileSec(MaxFileSecForIndex(s.recordLengthIndex));
}
