/*
 * Thin wrappers that pass each live-view request to the camera engine's objects when the engine
 * header is found at build time, and return fixed failure results otherwise. Camera calls take a
 * CIpCamera pointer from GetIpCamera or AddIpCamera and treat null as failure: -1 for commands,
 * and false, 0 or empty for queries. The record player pointer is kept in one atomic global that
 * SetPlayer fills. While it is null, the Player functions do nothing or report -1, 0 or finished.
 * Frame helpers read or convert the CVideoFrame pictures that callbacks hand over.
 */
#include "live/EngineLink.h"

#include <atomic>

#if __has_include("Viewcore.h")
// Defined only when the engine header is reachable; it chooses between the forwarding definitions
// below and the fixed-result definitions in the #else branch, which share one set of signatures.
#define ZTX_LIVE_HAVE_ENGINE 1
#include "Viewcore.h"
#if __has_include("p2p/OvP2PCamera.h")
#include "p2p/OvP2PCamera.h"
#endif
#endif

namespace live::eng {

#ifdef ZTX_LIVE_HAVE_ENGINE

namespace {
// Atomic so that a player handed over by SetPlayer on one thread is seen by callers on other
// threads; it stays null until then, and each Player function checks it before use.
std::atomic<CRecordPlayer*> g_pPlayer{nullptr};
}

// Both build branches answer true, so callers always treat BGR rows as bottom row first.
bool BgrBottomUp() {
    return true;
}

// Copies the three plane pointers, their strides and the size. Only the pointers are copied, not
// the pixel data. Returns false for a null frame or one without planes, and then writes nothing to
// out.
bool GetFramePlanes(CVideoFrame* frame, FramePlanes* out) {
    if (frame == nullptr || !frame->HasPlanes()) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        out->planes[i] = frame->Planes()[i];
        out->strides[i] = frame->Strides()[i];
    }
    out->width = frame->Width();
    out->height = frame->Height();
    return true;
}
// A null frame gives 0, as FrameHeight does.
int FrameWidth(CVideoFrame* frame) {
    return frame ? frame->Width() : 0;
}
int FrameHeight(CVideoFrame* frame) {
    return frame ? frame->Height() : 0;
}
// The conversion and scaling happen in CVideoFrame::ToRgb32; this wrapper only turns a null frame
// into false.
bool FrameToRgb32(const CVideoFrame* frame, unsigned char* dst, int dstStride, int dstW, int dstH, int cropX,
                  int cropY, int cropW, int cropH) {
    return frame != nullptr && frame->ToRgb32(dst, dstStride, dstW, dstH, cropX, cropY, cropW, cropH);
}
// Null in gives null out; otherwise the result is whatever Share returns.
std::shared_ptr<const CVideoFrame> SharePicture(CVideoFrame* frame) {
    return frame == nullptr ? nullptr : frame->Share();
}
bool BgrToRgb32(unsigned char* bgr, int width, int height, unsigned char* dst, int dstStride, int dstW,
                int dstH, int cropX, int cropY, int cropW, int cropH) {
    // Wraps the caller's BGR buffer in a temporary CVideoFrame on the stack so that raw BGR uses
    // the same ToRgb32 path. The wrapper lives only for this call, so bgr must stay valid until
    // the call returns.
    CVideoFrame frame(bgr, width, height, false);
    return frame.ToRgb32(dst, dstStride, dstW, dstH, cropX, cropY, cropW, cropH);
}

// Each manager wrapper fetches the singleton afresh and yields null when it is absent, so a lookup
// or add made before the manager exists returns null.
CIpCamera* GetIpCamera(int id) {
    CIpCameraManager* m = CIpCameraManager::GetInstance();
    return m == nullptr ? nullptr : m->GetIpCamera(id);
}
CIpCamera* AddIpCamera(int id, const std::string& name, const std::string& ip, bool p2p) {
    CIpCameraManager* m = CIpCameraManager::GetInstance();
    return m == nullptr ? nullptr : m->AddIpCamera(id, name, ip, p2p);
}
CIpCamera* FirstLoadAddIpCamera(int id, const std::string& name, const std::string& ip, bool p2p) {
    CIpCameraManager* m = CIpCameraManager::GetInstance();
    // Same as AddIpCamera but goes through the manager's first-load method, which takes one more
    // argument that is fixed at 0 here.
    return m == nullptr ? nullptr : m->FirstLoadAddIpCamera(id, name, ip, 0, p2p);
}
// -1 marks a null camera, so callers must not take it as a real id.
int CameraId(CIpCamera* cam) {
    return cam ? cam->GetCameraId() : -1;
}
bool IsP2P(CIpCamera* cam) {
    return cam && cam->IsP2P();
}
bool HasDistinctSubStream(CIpCamera* cam) {
    return cam && cam->HasSubStream();
}
bool HasPrimaryCallback(CIpCamera* cam) {
    return cam && cam->IsVideoCallbackSet();
}
bool IsExistCallback(CIpCamera* cam) {
    return cam && cam->IsExistCallback();
}
// The engine's failure value is cast to int so the header does not need its type; a null camera
// also gives 0, meaning none.
int MainOpenFailure(CIpCamera* cam) {
    return cam ? static_cast<int>(cam->MainOpenFailure()) : 0;
}
// Reaches straight into the camera's schedule manager; a null camera is ignored.
void CheckSchedulesSoon(CIpCamera* cam) {
    if (cam) {
        cam->m_TimeManager.CheckSoon();
    }
}
std::string MainUrl(CIpCamera* cam) {
    return cam ? cam->GetMainUrl() : std::string();
}
void ClearSubUrl(CIpCamera* cam) {
    if (cam)
        cam->ClearSubUrl();
}
int RecordFlags(CIpCamera* cam) {
    return cam ? cam->GetWrittenRecordFlags() : 0;
}
int SaveAviType(CIpCamera* cam) {
    return cam ? cam->GetSaveAviType() : 0;
}
int MotionCount(CIpCamera* cam) {
    // A plain atomic read. The count can change right after it returns, so use TakeMotion to
    // consume one event.
    return cam ? cam->m_nMotionCount.load() : 0;
}
// Atomically takes one pending motion event. When another thread changed the count, or on a
// spurious failure, compare_exchange_weak reloads v and the loop retries with the fresh value,
// stopping once v reaches 0. Example: a count of 2 becomes 1 and returns true; a count of 0
// returns false and stays 0, never going negative.
bool TakeMotion(CIpCamera* cam) {
    if (cam == nullptr) {
        return false;
    }
    int v = cam->m_nMotionCount.load();
    while (v > 0) {
        if (cam->m_nMotionCount.compare_exchange_weak(v, v - 1)) {
            return true;
        }
    }
    return false;
}
void SetFrameEnable(CIpCamera* cam, bool on) {
    if (cam)
        cam->m_bFrameEnable = on ? 1 : 0;
}
void SetMaxFileSec(CIpCamera* cam, int seconds) {
    // One setting for all cameras: those recording by schedule off the grid get it too.
    CIpCameraManager* m = CIpCameraManager::GetInstance();
    if (m != nullptr)
        m->SetMaxFileSec(seconds);
    // The manager-wide value and this camera's field are written separately: with no manager only
    // the camera's field changes, and a null camera updates only the manager.
    if (cam)
        cam->m_nMaxFileSec = seconds;
}
void SetName(CIpCamera* cam, const std::string& name) {
    if (cam) {
        // The rename runs between IpcLock and IpcUnLock so it does not overlap other code that
        // holds this camera's lock.
        cam->IpcLock();
        cam->SetName(name);
        cam->IpcUnLock();
    }
}
// Decided at build time: without the P2P header this returns false even for a P2P camera. With the
// header, it also returns false, leaving out unchanged, when there is no P2P object or out is
// null.
bool GetP2PState(CIpCamera* cam, P2PState* out) {
#if __has_include("p2p/OvP2PCamera.h")
    COvP2PCamera* p = cam ? cam->GetP2PCamera() : nullptr;
    if (p == nullptr || out == nullptr) {
        return false;
    }
    out->linkMode = p->m_nSessionMode;
    out->online = p->m_nOnlineNum;
    // The engine flags are integers; comparing them with 0 turns them into bools.
    out->wrongPassword = p->m_bAuthFail != 0;
    out->offline = p->m_bOffline != 0;
    out->notActive = p->m_bNotActive != 0;
    return true;
#else
    return false;
#endif
}
// -1 for a null camera, like the stream and record commands in this file.
int InitP2pCam(CIpCamera* cam, const std::string& id, const std::string& user, const std::string& pass) {
    return cam ? cam->InitP2pCam(id, user, pass) : -1;
}
int ReOpenP2pSession(CIpCamera* cam, const std::string& id, const std::string& user,
                     const std::string& pass) {
    return cam ? cam->ReOpenP2pSession(id, user, pass) : -1;
}
// The callback setters pass fn and user through unchanged; the header's promise about waiting for
// running calls rests on the engine methods, since these wrappers add no waiting.
void SetVideoBufCallBack(CIpCamera* cam, VideoFn fn, void* user) {
    if (cam)
        cam->SetVideoBufCallBack(fn, user);
}
void SetAudioBufCallBack(CIpCamera* cam, AudioFn fn, void* user) {
    if (cam)
        cam->SetAudioBufCallBack(fn, user);
}
void AddCallback(CIpCamera* cam, VideoFn fn, void* user) {
    if (cam)
        cam->AddCallback(fn, user);
}
// The picture callbacks go through the engine's frame-callback methods: this one fills the primary
// slot, and AddPictureCallback adds another callback.
void SetPictureCallBack(CIpCamera* cam, PictureFn fn, void* user) {
    if (cam)
        cam->SetVideoFrameCallBack(fn, user);
}
void AddPictureCallback(CIpCamera* cam, PictureFn fn, void* user) {
    if (cam)
        cam->AddFrameCallback(fn, user);
}
// Removal takes only the user pointer, so callers name their callbacks by the user value they
// registered.
void RemoveCallback(CIpCamera* cam, void* user) {
    if (cam)
        cam->RemoveCallback(user);
}
// Open and close return the engine's int result, or -1 for a null camera; the IsMain and IsSub
// queries below report false for a null camera.
int OpenMainStreamVideo(CIpCamera* cam, const std::string& url, bool yuv) {
    return cam ? cam->OpenMainStreamVideo(url, yuv) : -1;
}
int OpenSubStreamVideo(CIpCamera* cam, const std::string& url, bool yuv) {
    return cam ? cam->OpenSubStreamVideo(url, yuv) : -1;
}
int CloseMainStreamVideo(CIpCamera* cam) {
    return cam ? cam->CloseMainStreamVideo() : -1;
}
int CloseSubStreamVideo(CIpCamera* cam) {
    return cam ? cam->CloseSubStreamVideo() : -1;
}
bool IsMainVideoOpenSuc(CIpCamera* cam) {
    return cam && cam->IsMainVideoOpenSuc();
}
bool IsMainVideoFinish(CIpCamera* cam) {
    return cam && cam->IsMainVideoFinish();
}
bool IsSubVideoOpenSuc(CIpCamera* cam) {
    return cam && cam->IsSubVideoOpenSuc();
}
bool IsSubVideoFinish(CIpCamera* cam) {
    return cam && cam->IsSubVideoFinish();
}
int SetDecodeEnable(CIpCamera* cam, bool main, bool enable) {
    return cam ? cam->SetDecodeEnable(main, enable) : -1;
}
int ForceDecode(CIpCamera* cam, bool enable, bool mainOnly) {
    return cam ? cam->ForceDecode(enable, mainOnly) : -1;
}
// A static manager call, so it needs no camera.
void AbortOpens() {
    CIpCameraManager::AbortOpens();
}

void SetSmoothStream(CIpCamera* cam, int mode) {
    if (cam)
        cam->SetSmoothStream(mode);
}
void SetPolling(CIpCamera* cam, bool on) {
    if (cam)
        cam->SetPolling(on);
}
void StopDisplay(CIpCamera* cam) {
    if (cam)
        cam->StopDisplay();
}
int SetSaveDir(CIpCamera* cam, const std::string& dir) {
    return cam ? cam->SetSaveDir(dir) : -1;
}
int StartSaveAvi(CIpCamera* cam, int type) {
    return cam ? cam->StartSaveAvi(type) : -1;
}
int StopSaveAvi(CIpCamera* cam, int type) {
    return cam ? cam->StopSaveAvi(type) : -1;
}
int SaveImage(CIpCamera* cam, int type, int count) {
    return cam ? cam->SaveImage(type, count) : -1;
}
void FreeSchedules(CIpCamera* cam) {
    if (cam)
        cam->m_TimeManager.Free();
}
// Stores the pointer only; nothing here deletes it, so the caller must keep the player alive while
// these functions may use it.
void SetPlayer(CRecordPlayer* player) {
    g_pPlayer = player;
}
CRecordPlayer* Player() {
    return g_pPlayer;
}
// Loads the pointer once so that both setters act on the same player even if SetPlayer runs in the
// meantime.
void PlayerSetCallbacks(VideoFn video, AudioFn audio, void* user) {
    if (CRecordPlayer* p = g_pPlayer) {
        p->SetVideoBufCallBack(video, user);
        p->SetAudioBufCallBack(audio, user);
    }
}
int PlayerPlayFile(const std::string& path, int, int, bool yuv) {
    CRecordPlayer* p = g_pPlayer;
    return p ? p->PlayFile(path, yuv) : -1;
}
int PlayerStop() {
    return g_pPlayer ? g_pPlayer.load()->Stop() : -1;
}
int PlayerPause() {
    return g_pPlayer ? g_pPlayer.load()->Pause() : -1;
}
int PlayerResume() {
    return g_pPlayer ? g_pPlayer.load()->Resume() : -1;
}
int PlayerSetSpeedLevel(int level) {
    return g_pPlayer ? g_pPlayer.load()->SetSpeedLevel(level) : -1;
}
// Without a player, time and duration fall back to 0, unlike the -1 that the commands return.
int PlayerGetCurrTime() {
    return g_pPlayer ? g_pPlayer.load()->GetCurrTime() : 0;
}
int PlayerGetDuration() {
    return g_pPlayer ? g_pPlayer.load()->GetDuration() : 0;
}
int PlayerSeekTime(int seconds) {
    return g_pPlayer ? g_pPlayer.load()->SeekTime(seconds) : -1;
}
// True without a player, so a caller polling for the end sees playback as finished.
bool PlayerIsPlayFinish() {
    return g_pPlayer ? g_pPlayer.load()->IsPlayFinish() : true;
}
int PlayerNextStep(int amount, bool seconds) {
    return g_pPlayer ? g_pPlayer.load()->NextStep(amount, seconds) : -1;
}
int PlayerLastStep(int amount, bool seconds) {
    return g_pPlayer ? g_pPlayer.load()->LastStep(amount, seconds) : -1;
}
int PlayerSetSaveDir(const std::string& dir) {
    return g_pPlayer ? g_pPlayer.load()->SetSaveDir(dir) : -1;
}
int PlayerSaveImage() {
    return g_pPlayer ? g_pPlayer.load()->SaveImage() : -1;
}

#else
// Built without the engine header: every call reports failure and nothing is created.
bool BgrBottomUp() {
    // Same answer as the engine build, so BGR handling does not depend on which branch is
    // compiled.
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
int MainOpenFailure(CIpCamera*) {
    return 0;
}
void CheckSchedulesSoon(CIpCamera*) {}
std::string MainUrl(CIpCamera*) {
    return {};
}
void ClearSubUrl(CIpCamera*) {}
int RecordFlags(CIpCamera*) {
    return 0;
}
int SaveAviType(CIpCamera*) {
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
void SetPictureCallBack(CIpCamera*, PictureFn, void*) {}
void AddPictureCallback(CIpCamera*, PictureFn, void*) {}
bool GetFramePlanes(CVideoFrame*, FramePlanes*) {
    return false;
}
int FrameWidth(CVideoFrame*) {
    return 0;
}
int FrameHeight(CVideoFrame*) {
    return 0;
}
bool FrameToRgb32(const CVideoFrame*, unsigned char*, int, int, int, int, int, int, int) {
    return false;
}
std::shared_ptr<const CVideoFrame> SharePicture(CVideoFrame*) {
    return nullptr;
}
bool BgrToRgb32(unsigned char*, int, int, unsigned char*, int, int, int, int, int, int, int) {
    return false;
}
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
void AbortOpens() {}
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
// Always null here, so each Player wrapper below takes its no-player result.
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
