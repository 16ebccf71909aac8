/*
 * Database side of the device dialogs. It holds the checks shared by the pages (name characters,
 * camera limit, name taken) and their prompt texts. It adds a camera with its device and two
 * profile rows, moves an edited camera between groups and deletes a camera together with its tour
 * entries and log row. Each change is announced to DeviceMessageTarget, which is either the target
 * a test set or the first top-level main window.
 */
#include "devices/DeviceStore.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <cstdio>
#include <cstring>

#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/messages/Messages.h"
#include "core/services/ShellServices.h"
#include "core/text/Utf8.h"
#include "devices/DeviceChecks.h"

namespace devices {
namespace {

// A QPointer turns null when its object is destroyed. g_targetSet then keeps returning that null
// instead of searching for a main window.
QPointer<QObject> g_target;
bool g_targetSet = false;

// Cuts on UTF-8 boundaries to the buffer size.
void Copy(char* dst, size_t size, const std::string& src) {
    Utf8CopyCut(dst, static_cast<int>(size), src);
}

}  // namespace

// The first QMainWindow among the top-level widgets is used when no target was set.
QObject* DeviceMessageTarget() {
    if (g_targetSet) {
        return g_target.data();
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<QMainWindow*>(w)) {
            return main;
        }
    }
    return nullptr;
}

void SetDeviceMessageTarget(QObject* target) {
    g_target = target;
    g_targetSet = target != nullptr;
}

QString RefusalText(int id) {
    switch (id) {
        case 400004:
            return PromptText(400004, "The device name can't contain these characters: \\ / : * ? \" < > |");
        case 900202:
            return PromptText(900202, "No more than 64 cameras.");
        case 900058:
            return PromptText(900058, "The Name has exist.");
        default:
            return QString();
    }
}

// 64 stored cameras or more refuses with 900202. A failed count leaves 0 and passes.
int CheckCameraLimit() {
    int count = 0;
    DbCountCameras(&count);
    return count >= kMaxCameras ? 900202 : 0;
}

// Checks run in the order characters, limit (adds only), name taken. The name is cut to kNameBytes
// before the lookup, as it is when stored.
int CheckName(const std::string& nameUtf8, bool adding) {
    if (NameHasForbiddenChar(nameUtf8)) {
        return 400004;
    }
    if (adding && CheckCameraLimit() != 0) {
        return 900202;
    }
    int id = 0;
    if (!nameUtf8.empty() && DbFindDeviceByName(Utf8Cut(nameUtf8, kNameBytes).c_str(), &id) == 0 && id > 0) {
        return 900058;
    }
    return 0;
}

int AddCamera(CameraRecord& cam, const std::string& nameUtf8, const std::string& memoUtf8,
              const std::string& protocol, const std::string& liveUrl, const std::string& recordUrl,
              int groupId) {
    DeviceRecord device{};
    Copy(device.name, sizeof device.name, nameUtf8);
    Copy(device.comment, sizeof device.comment, memoUtf8);
    // The record profile copies the live one, protocol included, and only its URL differs.
    ProfileRecord live{};
    Copy(live.protocol, sizeof live.protocol, protocol);
    Copy(live.rtspurl, sizeof live.rtspurl, liveUrl);
    ProfileRecord record = live;
    Copy(record.rtspurl, sizeof record.rtspurl, recordUrl);
    if (DbAddCamera(&cam, &device, &live, &record, groupId) != 0) {
        return -1;
    }
    PostUwm(DeviceMessageTarget(), UWM_DEVICE_ADDED, 1, cam.id);
    return 0;
}

// Example: loaded -1 and selected 3 inserts a row. Loaded 2 and selected 5 at row 1 updates it. A
// different group at row 0 deletes the row. An unchanged group, or -1 with group id 0, stores
// nothing.
void StoreCameraGroup(int cameraId, int loadedGroup, int selectedGroup, int selectedIndex) {
    if (loadedGroup == -1 && selectedGroup != 0) {
        DbInsertGroupItem(cameraId, selectedGroup);
    } else if (selectedGroup != loadedGroup && selectedIndex != 0) {
        DbUpdateGroupItem(cameraId, selectedGroup);
    } else if (selectedGroup != loadedGroup && selectedIndex == 0) {
        DbDeleteGroupItemByCamera(cameraId);
    }
}

// A failed lookup returns without saving anything. Only tours that RemoveCameraFromRound reports
// as changed are saved, and the array is freed with delete[].
void RemoveCameraFromTours(int cameraId) {
    RoundRecord* rounds = nullptr;
    int count = 0;
    if (DbGetRoundsWithCamera(cameraId, &rounds, &count) != 0) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (RemoveCameraFromRound(rounds[i], cameraId)) {
            DbSaveRound(&rounds[i], 0);
        }
    }
    delete[] rounds;
}

// The device name is read before its rows are deleted, so the log row can carry it. The wait flag
// chooses a sent message over a posted one.
void DeleteCamera(int cameraId, bool wait) {
    DeviceRecord device{};
    DbGetDeviceByCameraId(cameraId, &device);
    Services().WriteLog(0, LOG_EVENT_DELETE, LOG_OBJECT_CAMERA, device.name);
    DbDeleteCameraWithRows(cameraId);
    RemoveCameraFromTours(cameraId);
    if (wait) {
        SendUwm(DeviceMessageTarget(), UWM_DEVICE_DELETED, 1, cameraId);
    } else {
        PostUwm(DeviceMessageTarget(), UWM_DEVICE_DELETED, 1, cameraId);
    }
}

}  // namespace devices
