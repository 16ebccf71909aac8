// What the Live page, its cells and its connection worker read and write in the settings
// database, behind one interface so that tests can run them on an in-memory store
// (MemoryLiveStore) instead of the database file (DbLiveStore). The calls keep the database
// functions' names and results (0 on success).
//
// LiveStore() is called on any thread; the program's store locks the database per statement, the
// in-memory one takes its own lock. SetLiveStore replaces the store while no page runs (tests).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/db/Records.h"

namespace live {

class CLiveStore {
public:
    virtual ~CLiveStore() = default;

    // Settings (param table).
    virtual int DbGetParamInt(const char* key, int* out, int defaultValue) = 0;
    virtual int DbSetParamInt(const char* key, int value) = 0;
    virtual int DbGetParamString(char* buffer, int size, const char* key, const char* defaultText) = 0;
    // "recordlengthindex"; a missing or negative value becomes its default and is written back.
    virtual int DbGetRecordLengthIndex() = 0;

    // Cameras: order 1 by view index, 0 by id.
    virtual int DbGetCameras(int order, std::vector<CameraRecord>* out) = 0;
    virtual int DbGetCameraById(int id, CameraRecord* out) = 0;
    virtual int DbSetCameraStatus(int id, int status) = 0;
    virtual int DbSetCameraViewIndex(int id, int viewIndex) = 0;
    virtual int DbSetCameraAudio(int id, int audio) = 0;
    virtual int DbGetDeviceByCameraId(int cameraId, DeviceRecord* out) = 0;
    virtual int DbGetDeviceViewType(int cameraId, int* viewType) = 0;
    virtual int DbSetDeviceViewType(int cameraId, int viewType) = 0;

    // Profiles (record->cameraid is the input).
    virtual int DbGetLiveProfile(ProfileRecord* record) = 0;
    virtual int DbGetRecordProfile(ProfileRecord* record) = 0;
    virtual int DbUpdateProfileRtspUrl(int cameraId, int live, const char* rtspurl) = 0;

    // Groups.
    virtual int DbGetGroupById(int id, GroupRecord* out) = 0;
    virtual int DbLoadGroupTree(std::vector<std::pair<GroupRecord, std::vector<int>>>* tree) = 0;
    virtual int DbGetCameraGroupId(int cameraId, int* groupId) = 0;

    // Tours (table round).
    virtual int DbGetRound(int viewnum, int viewindex, RoundRecord* out) = 0;
    virtual int DbGetRoundById(int id, RoundRecord* out) = 0;
    virtual int DbSetRoundEnable(int id, int enable) = 0;
    virtual int DbSetRoundPosition(int id, int viewnum, int viewindex) = 0;
    // insert 1: a new row (rec->id receives its id); otherwise the row rec->id.
    virtual int DbSaveRound(RoundRecord* rec, int insert) = 0;
};

CLiveStore& LiveStore();
void SetLiveStore(std::unique_ptr<CLiveStore> store);  // null: the settings database again

}  // namespace live
