#pragma once

// Settings database "camera.sqlite" in the program folder: one function per statement, each
// taking the database lock for its turn (core/db/DbConnection.h). Values are always bound.
//
// Results: 0 success (a row was read), 1 no row, -1 the database cannot be opened, an argument is
// null or the statement failed (a failed write is always -1). List functions hand over a new
// array (delete[] it) of the rows actually read; with 1 or -1 nothing is allocated.
//
//   CameraRecord* cams = nullptr; int n = 0;
//   if (DbGetCameras(1, &cams, &n) == 0) { ...; delete[] cams; }
//   int viewnum = DbGetParamIntOr(kParamViewNum);       // default when missing
//   DbSetParamInt(kParamViewNum, 9);
//
// Texts are UTF-8 and are cut to field sizes on character boundaries. Camera passwords are
// sealed on write and opened on read: records in memory hold the plain password.

#include <utility>
#include <vector>

#include "core/db/DbConnection.h"
#include "core/db/ParamKeys.h"
#include "core/db/Records.h"

// ---- param ---------------------------------------------------------------------------------
// out = value (0), or defaultValue when there is no row (1) or no database (-1).
int DbGetParamInt(const char* key, int* out, int defaultValue);
// Replaces every row of key with one row; 0 / -1.
int DbSetParamInt(const char* key, int value);
// buffer = value (0) or defaultText when there is no row (1); -1 leaves buffer untouched.
int DbGetParamString(char* buffer, int size, const char* key, const char* defaultText);
int DbSetParamString(const char* key, const char* text);
// The value of a known key (ParamKeys.h) or its default.
int DbGetParamIntOr(const char* key);
// "recordlengthindex": a missing or negative value is replaced by its default and written back.
int DbGetRecordLengthIndex();

// ---- camera --------------------------------------------------------------------------------
int DbGetCameraById(int id, CameraRecord* out);
// order 1: by viewindex as an integer; 0: by id.
int DbGetCameras(int order, CameraRecord** out, int* count);
int DbCountCameras(int* count);
// Largest camera id, -1 on failure or when there is none. Prefer the id DbAddCamera returns.
int DbGetMaxCameraId();
int DbFindCameraByIpPort(const char* ip, const char* onvifport, int* id);
int DbFindCameraByIp(const char* ip, int* id);
// Inserts the camera row; rec->id receives the new id.
int DbInsertCamera(CameraRecord* rec);
// onvifport, webport, codec, status, company, username, password, ip, type, streammode by id.
int DbUpdateCamera(const CameraRecord* rec);
int DbSetCameraAudio(int id, int audio);
int DbSetCameraForceDecode(int id, int value);
int DbSetCameraAlarmEnable(int id, int value);
int DbSetCameraRecordEnable(int id, int value);
int DbSetCameraStatus(int id, int status);
int DbSetCameraViewIndex(int id, int viewIndex);
// The camera's comment (the netmask of an ONVIF camera).
int DbSetCameraComment(int id, const char* comment);
int DbDeleteCamera(int id);
// One transaction: camera row, device row (device->cameraid set), the live and the record
// profile rows (either may be null) and, for groupId > 0, the group item. cam->id receives the
// new id. Nothing is written when any statement fails.
int DbAddCamera(CameraRecord* cam, DeviceRecord* device, const ProfileRecord* liveProfile,
                const ProfileRecord* recordProfile, int groupId);
// One transaction: the camera's rows of device, camera, profile, alarm, alarmschedule,
// rschedule and groupitem.
int DbDeleteCameraWithRows(int id);

// ---- device --------------------------------------------------------------------------------
int DbGetDeviceByCameraId(int cameraId, DeviceRecord* out);
int DbGetDeviceViewType(int cameraId, int* viewType);
int DbFindDeviceByName(const char* name, int* id);
int DbInsertDevice(const DeviceRecord* rec);
int DbUpdateDevice(const DeviceRecord* rec);  // name and comment by cameraid
int DbSetDeviceViewType(int cameraId, int viewType);
int DbDeleteDevice(int cameraId);

// ---- profile -------------------------------------------------------------------------------
// record->cameraid selects the camera; fields and found are set.
int DbGetLiveProfile(ProfileRecord* record);
int DbGetRecordProfile(ProfileRecord* record);
int DbCountProfiles(int cameraId, int* count);
int DbInsertProfile(const ProfileRecord* rec, int uselive, int userecord);
// protocol, rtspurl and userecord of the row with uselive 1.
int DbUpdateLiveProfile(const ProfileRecord* rec, int userecord);
// protocol and rtspurl of the row with uselive 0 and the given userecord.
int DbUpdateRecordProfile(const ProfileRecord* rec, int userecord);
// rtspurl of the camera's row with uselive 1 (live != 0) or userecord 1 (live == 0).
int DbUpdateProfileRtspUrl(int cameraId, int live, const char* rtspurl);
int DbDeleteProfiles(int cameraId);

// ---- ovgroup and groupitem -------------------------------------------------------------------
int DbGetGroups(GroupRecord** out, int* count);
int DbCountGroups(int* count);
int DbGetGroupById(int id, GroupRecord* out);
// newId (may be null) receives the new group's id.
int DbInsertGroup(const char* name, int* newId);
int DbGetMaxGroupId();
int DbRenameGroup(int id, const char* name);
// One transaction: the group and its group items. deleted (may be null) receives the group's
// id and name as they were, so the caller can still name it.
int DbDeleteGroup(int id, GroupRecord* deleted);
// Name of a group this process deleted (for the deletion's log row, written after the group is
// gone); 0 when known, 1 when not.
int DbGetDeletedGroupName(int id, GroupRecord* out);
int DbGetGroupCameraIds(int groupId, int** out, int* count);
// The device tree's groups in order, each with its camera ids. Cameras in no group are shown under
// the first group without cameras and stored there, so they are still in it after a restart.
// Returns 0, or -1 when the groups cannot be read.
int DbLoadGroupTree(std::vector<std::pair<GroupRecord, std::vector<int>>>* tree);
int DbCountGroupItems(int groupId, int* count);
// groupId is left untouched when the camera has no row.
int DbGetCameraGroupId(int cameraId, int* groupId);
// 0 and the row id when the camera has a group item, 1 when not.
int DbFindGroupItemByCamera(int cameraId, int* itemId);
int DbInsertGroupItem(int cameraId, int groupId);
int DbUpdateGroupItem(int cameraId, int groupId);
int DbDeleteGroupItemByCamera(int cameraId);
int DbDeleteGroupItemsByGroup(int groupId);

// ---- user ----------------------------------------------------------------------------------
int DbCountUsers(int* count);
// Ordered by usertype as an integer.
int DbGetUsers(UserRecord** out, int* count);
// rec->userid selects the row.
int DbGetUserById(UserRecord* rec);
// Sets password and autologin of rec->userid.
int DbUpdateUserPassword(const UserRecord* rec);
// The first row with autologin 1.
int DbGetAutoLoginUser(UserRecord* rec);

// ---- log -----------------------------------------------------------------------------------
int DbInsertLog(const LogRecord* rec);
// Rows of the type whose "date time" lies in [from, to] (text comparison).
int DbCountLogs(int type, const char* from, const char* to, int* count);
// The same rows, newest first.
int DbGetLogs(LogRecord** out, int* count, int type, const char* from, const char* to);
int DbDeleteLogById(int id);
// Deletes the rows of the type whose date sorts before date.
int DbPurgeLog(int type, const char* date);

// ---- map and mapcamera ---------------------------------------------------------------------
int DbGetMap(MapRecord* out);  // the first row
// insert 1: new row (out id in rec->id is not set); otherwise update by rec->id.
int DbSaveMap(MapRecord* rec, int insert);
// Deletes the map row and every mapcamera row (the icons of the one map) together.
int DbDeleteMap(int id);
int DbDeleteMapCamerasByCameraId(int cameraId);
int DbCountMapCameras(int* count);
int DbGetMapCameras(MapCameraRecord** out, int* count);
// insert 1: new row (rec->id receives its id); otherwise update by rec->id.
int DbSaveMapCamera(MapCameraRecord* rec, int insert);

// ---- round (tours) ---------------------------------------------------------------------------
int DbGetRoundById(int id, RoundRecord* out);
// The tour of a grid position (viewnum, viewindex).
int DbGetRound(int viewnum, int viewindex, RoundRecord* out);
int DbCountRoundsWithCamera(int cameraId, int* count);
int DbGetRoundsWithCamera(int cameraId, RoundRecord** out, int* count);
// insert 1: new row (rec->id receives its id); otherwise enable, duration and camera by id.
int DbSaveRound(RoundRecord* rec, int insert);
int DbSetRoundEnable(int id, int enable);
int DbSetRoundPosition(int id, int viewnum, int viewindex);
