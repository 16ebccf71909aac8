#pragma once

// The database side of the device dialogs: the shared checks, adding a camera with all its
// rows, and deleting one everywhere (its seven tables, the tours, the event-log row and the
// message to the main window). GUI thread.

#include <QString>
#include <string>

#include "core/db/Records.h"

class QObject;
class QWidget;

namespace devices {

inline constexpr int kMaxCameras = 64;
inline constexpr int kMaxGroups = 10;

// Which check refused: 0 none, else the message id shown.
// Name characters (400004), camera limit on add (900202), name taken (900058).
int CheckName(const std::string& nameUtf8, bool adding);
int CheckCameraLimit();
// The text of a refusal id with its English default.
QString RefusalText(int id);

// Adds the camera with its device, profile and group rows in one transaction; the camera's id is
// cam.id afterwards. 0 / -1 (then nothing is stored). Posts UWM_DEVICE_ADDED to the main window.
int AddCamera(CameraRecord& cam, const std::string& nameUtf8, const std::string& memoUtf8,
              const std::string& protocol, const std::string& liveUrl, const std::string& recordUrl,
              int groupId);

// Sets the group of an edited camera. loadedGroup -1 means it had no group row.
void StoreCameraGroup(int cameraId, int loadedGroup, int selectedGroup, int selectedIndex);

// Deletes the camera's rows, takes it out of every tour, writes the event-log row with its name
// and tells the main window (sent and waited for when wait is true, else posted).
void DeleteCamera(int cameraId, bool wait);

// Takes the camera out of every tour that lists it.
void RemoveCameraFromTours(int cameraId);

// The window that gets the device messages (the main window; null in tests without one).
QObject* DeviceMessageTarget();
void SetDeviceMessageTarget(QObject* target);

}  // namespace devices
