// The program's live store: every call is the settings database function of the same name.
// Any thread (the database serialises its statements).
#pragma once

#include "live/worker/LiveStore.h"

namespace live {

// A stateless adapter: each override calls the global database function of the same name and
// returns its code unchanged. DbGetCameras copies the database's array into the vector, and the
// status, view-index and audio setters also drop the cached camera rows.
class CDbLiveStore final : public CLiveStore {
public:
    int DbGetParamInt(const char* key, int* out, int defaultValue) override;
    int DbSetParamInt(const char* key, int value) override;
    int DbGetParamString(char* buffer, int size, const char* key, const char* defaultText) override;
    int DbGetRecordLengthIndex() override;
    // out is cleared before the query, so it is left empty when the database call fails.
    int DbGetCameras(int order, std::vector<CameraRecord>* out) override;
    int DbGetCameraById(int id, CameraRecord* out) override;
    // The row is written first and the cached rows are invalidated afterwards, whether or not the
    // write succeeded.
    int DbSetCameraStatus(int id, int status) override;
    int DbSetCameraViewIndex(int id, int viewIndex) override;
    int DbSetCameraAudio(int id, int audio) override;
    int DbGetDeviceByCameraId(int cameraId, DeviceRecord* out) override;
    int DbGetDeviceViewType(int cameraId, int* viewType) override;
    int DbSetDeviceViewType(int cameraId, int viewType) override;
    int DbGetLiveProfile(ProfileRecord* record) override;
    int DbGetRecordProfile(ProfileRecord* record) override;
    int DbUpdateProfileRtspUrl(int cameraId, int live, const char* rtspurl) override;
    int DbGetGroupById(int id, GroupRecord* out) override;
    int DbLoadGroupTree(std::vector<std::pair<GroupRecord, std::vector<int>>>* tree) override;
    int DbGetCameraGroupId(int cameraId, int* groupId) override;
    int DbGetRound(int viewnum, int viewindex, RoundRecord* out) override;
    int DbGetRoundById(int id, RoundRecord* out) override;
    int DbSetRoundEnable(int id, int enable) override;
    int DbSetRoundPosition(int id, int viewnum, int viewindex) override;
    int DbSaveRound(RoundRecord* rec, int insert) override;
};

}  // namespace live
