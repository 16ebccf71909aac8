// An in-memory live store for tests: cameras, their device rows and profiles, groups, tours and
// settings in plain containers. Its own lock makes it safe from the GUI thread and the workers.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <type_traits>

#include "live/worker/LiveStore.h"

namespace live {

class CMemoryLiveStore final : public CLiveStore {
public:
    // Adds a camera with its device name and one URL for both profiles; returns its id.
    int AddCamera(CameraRecord camera, const std::string& deviceName, const std::string& rtspurl,
                  const char* protocol = "1", int groupId = 1);
    void AddGroup(int id, const std::string& name);
    void AddRound(const RoundRecord& round);
    void SetParamText(const char* key, const std::string& text);
    int StatusWrites() const;  // DbSetCameraStatus calls so far

    int DbGetParamInt(const char* key, int* out, int defaultValue) override;
    int DbSetParamInt(const char* key, int value) override;
    int DbGetParamString(char* buffer, int size, const char* key, const char* defaultText) override;
    int DbGetRecordLengthIndex() override;
    int DbGetCameras(int order, std::vector<CameraRecord>* out) override;
    int DbGetCameraById(int id, CameraRecord* out) override;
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

private:
    struct Camera {
        CameraRecord row{};
        DeviceRecord device{};
        ProfileRecord profiles[2]{};  // 0 record, 1 live
        int groupId = 0;
        int viewType = -1;
    };
    mutable std::mutex m_Lock;
    std::map<int, Camera> m_Cameras;
    std::map<int, GroupRecord> m_Groups;
    std::map<int, RoundRecord> m_Rounds;
    std::map<std::string, std::string> m_Params;
    int m_nNextId = 1;
    int m_nStatusWrites = 0;

    // Under the lock, hands the entry with this id to `use` and returns 0 (or what `use` returns);
    // `missing` when there is none.
    template <class Map, class Use>
    int WithEntry(Map& map, int id, int missing, Use&& use) {
        std::lock_guard<std::mutex> lock(m_Lock);
        auto it = map.find(id);
        if (it == map.end()) {
            return missing;
        }
        if constexpr (std::is_void_v<std::invoke_result_t<Use, typename Map::mapped_type&>>) {
            use(it->second);
            return 0;
        } else {
            return use(it->second);
        }
    }
};

}  // namespace live
