#include "live/EngineLink.h"

#if __has_include("Viewcore.h")
#define ZTX_LIVE_HAVE_ENGINE 1
#include "Viewcore.h"
#endif

namespace live::eng {

#ifndef ZTX_LIVE_HAVE_ENGINE
// Built without the engine header: every call reports failure and nothing is created.
bool BgrBottomUp() {
    return true;
}
CIpCamera* GetIpCamera(int) {
    return nullptr;
}
CIpCamera* AddIpCamera(int, const std::string&, const std::string&, bool) {
    return nullptr;
}
CIpCamera* FirstLoadAddIpCamera(int, const std::string&, const std::string&, bool) {
    return nullptr;
}
int CameraId(CIpCamera*) {
    return -1;
}
bool IsP2P(CIpCamera*) {
    return false;
}
bool HasDistinctSubStream(CIpCamera*) {
    return false;
}
bool HasPrimaryCallback(CIpCamera*) {
    return false;
}
bool IsExistCallback(CIpCamera*) {
    return false;
}
std::string MainUrl(CIpCamera*) {
    return {};
}
void ClearSubUrl(CIpCamera*) {}
int RecordFlags(CIpCamera*) {
    return 0;
}
int MotionCount(CIpCamera*) {
    return 0;
}
bool TakeMotion(CIpCamera*) {
    return false;
}
void SetFrameEnable(CIpCamera*, bool) {}
void SetMaxFileSec(CIpCamera*, int) {}
void SetName(CIpCamera*, const std::string&) {}
bool GetP2PState(CIpCamera*, P2PState*) {
    return false;
}
int InitP2pCam(CIpCamera*, const std::string&, const std::string&, const std::string&) {
    return -1;
}
int ReOpenP2pSession(CIpCamera*, const std::string&, const std::string&, const std::string&) {
    return -1;
}
void SetVideoBufCallBack(CIpCamera*, VideoFn, void*) {}
void SetAudioBufCallBack(CIpCamera*, AudioFn, void*) {}
void AddCallback(CIpCamera*, VideoFn, void*) {}
void RemoveCallback(CIpCamera*, void*) {}
int OpenMainStreamVideo(CIpCamera*, const std::string&, bool) {
    return -1;
}
int OpenSubStreamVideo(CIpCamera*, const std::string&, bool) {
    return -1;
}
int CloseMainStreamVideo(CIpCamera*) {
    return -1;
}
int CloseSubStreamVideo(CIpCamera*) {
    return -1;
}
bool IsMainVideoOpenSuc(CIpCamera*) {
    return false;
}
bool IsMainVideoFinish(CIpCamera*) {
    return false;
}
bool IsSubVideoOpenSuc(CIpCamera*) {
    return false;
}
bool IsSubVideoFinish(CIpCamera*) {
    return false;
}
int SetDecodeEnable(CIpCamera*, bool, bool) {
    return -1;
}
int ForceDecode(CIpCamera*, bool, bool) {
    return -1;
}
void SetSmoothStream(CIpCamera*, int) {}
void SetPolling(CIpCamera*, bool) {}
void StopDisplay(CIpCamera*) {}
int SetSaveDir(CIpCamera*, const std::string&) {
    return -1;
}
int StartSaveAvi(CIpCamera*, int) {
    return -1;
}
int StopSaveAvi(CIpCamera*, int) {
    return -1;
}
int SaveImage(CIpCamera*, int, int) {
    return -1;
}
void FreeSchedules(CIpCamera*) {}
CRecordPlayer* Player() {
    return nullptr;
}
void PlayerSetCallbacks(VideoFn, AudioFn, void*) {}
int PlayerPlayFile(const std::string&, int, int, bool) {
    return -1;
}
int PlayerStop() {
    return -1;
}
int PlayerPause() {
    return -1;
}
int PlayerResume() {
    return -1;
}
int PlayerSetSpeedLevel(int) {
    return -1;
}
int PlayerGetCurrTime() {
    return 0;
}
int PlayerGetDuration() {
    return 0;
}
int PlayerSeekTime(int) {
    return -1;
}
bool PlayerIsPlayFinish() {
    return true;
}
int PlayerNextStep(int, bool) {
    return -1;
}
int PlayerLastStep(int, bool) {
    return -1;
}
int PlayerSetSaveDir(const std::string&) {
    return -1;
}
int PlayerSaveImage() {
    return -1;
}
#endif

}  // namespace live::eng
