// The live view's one door into the camera engine. Every engine call of the live view goes through
// these functions, so the widgets hold only opaque engine pointers.
#pragma once

#include <memory>
#include <string>

class CIpCamera;
class CRecordPlayer;
class CVideoFrame;

namespace live::eng {

// Frame and audio callbacks of the engine: source, user pointer, data, size or sample count.
using VideoFn = int (*)(void* source, void* user, unsigned char* data, int width, int height);
using AudioFn = int (*)(void* source, void* user, unsigned short* samples, int count);

// A decoded picture handed over as it is (decoder thread, valid during the call only).
using PictureFn = int (*)(void* source, void* user, CVideoFrame* frame);

// BGR frames arrive bottom row first.
bool BgrBottomUp();

// Pictures. Planar YUV 4:2:0 planes with their strides; false when the picture has none.
struct FramePlanes {
    const unsigned char* planes[3] = {nullptr, nullptr, nullptr};
    int strides[3] = {0, 0, 0};
    int width = 0;
    int height = 0;
};
bool GetFramePlanes(CVideoFrame* frame, FramePlanes* out);
int FrameWidth(CVideoFrame* frame);
int FrameHeight(CVideoFrame* frame);
// The crop (x, y, w, h) of a picture, or of bottom-up BGR rows, as 32-bit RGB (QImage::Format_RGB32
// layout) of dstW x dstH, converted and scaled in one step.
bool FrameToRgb32(const CVideoFrame* frame, unsigned char* dst, int dstStride, int dstW, int dstH, int cropX,
                  int cropY, int cropW, int cropH);
// The picture kept past the callback for a later paint, its decoder buffers shared and not
// copied; null when it cannot be kept (then it is converted during the callback).
std::shared_ptr<const CVideoFrame> SharePicture(CVideoFrame* frame);
bool BgrToRgb32(unsigned char* bgr, int width, int height, unsigned char* dst, int dstStride, int dstW,
                int dstH, int cropX, int cropY, int cropW, int cropH);

// Manager.
CIpCamera* GetIpCamera(int id);
CIpCamera* AddIpCamera(int id, const std::string& nameUtf8, const std::string& ip, bool p2p);
CIpCamera* FirstLoadAddIpCamera(int id, const std::string& nameUtf8, const std::string& ip, bool p2p);

// Identity and state.
int CameraId(CIpCamera* cam);
bool IsP2P(CIpCamera* cam);
bool HasDistinctSubStream(CIpCamera* cam);
bool HasPrimaryCallback(CIpCamera* cam);
// Why the last open of the main stream failed: an OpenFailure value (session/OpenFailure.h), 0 none.
int MainOpenFailure(CIpCamera* cam);
// A reopened stream's schedules were pushed: the engine checks them at its next tick.
void CheckSchedulesSoon(CIpCamera* cam);
bool IsExistCallback(CIpCamera* cam);
std::string MainUrl(CIpCamera* cam);
void ClearSubUrl(CIpCamera* cam);
// Motion (2) and schedule (4) recordings whose open file has received a video frame.
int RecordFlags(CIpCamera* cam);
int SaveAviType(CIpCamera* cam);  // record type bits wanted or running (1 manual, 2 motion, 4 schedule)
int MotionCount(CIpCamera* cam);
bool TakeMotion(CIpCamera* cam);  // decrements the motion count when it is above 0
void SetFrameEnable(CIpCamera* cam, bool on);
// The record file length is one setting: it reaches every camera the engine holds or adds later.
void SetMaxFileSec(CIpCamera* cam, int seconds);
void SetName(CIpCamera* cam, const std::string& nameUtf8);

// P2P status for the window's texts: link mode (1 relay, 2 LAN, other P2P), online count, flags.
struct P2PState {
    int linkMode = 0;
    int online = 0;
    bool wrongPassword = false;
    bool offline = false;
    bool notActive = false;
};
bool GetP2PState(CIpCamera* cam, P2PState* out);
int InitP2pCam(CIpCamera* cam, const std::string& id, const std::string& user, const std::string& pass);
int ReOpenP2pSession(CIpCamera* cam, const std::string& id, const std::string& user, const std::string& pass);

// Callbacks. Setting or removing returns only when no call to the old one is running.
void SetVideoBufCallBack(CIpCamera* cam, VideoFn fn, void* user);
void SetAudioBufCallBack(CIpCamera* cam, AudioFn fn, void* user);
void AddCallback(CIpCamera* cam, VideoFn fn, void* user);
void SetPictureCallBack(CIpCamera* cam, PictureFn fn, void* user);  // the primary slot
void AddPictureCallback(CIpCamera* cam, PictureFn fn, void* user);
void RemoveCallback(CIpCamera* cam, void* user);

// Streams.
int OpenMainStreamVideo(CIpCamera* cam, const std::string& url, bool yuv);
int OpenSubStreamVideo(CIpCamera* cam, const std::string& url, bool yuv);
int CloseMainStreamVideo(CIpCamera* cam);
int CloseSubStreamVideo(CIpCamera* cam);
bool IsMainVideoOpenSuc(CIpCamera* cam);
bool IsMainVideoFinish(CIpCamera* cam);
bool IsSubVideoOpenSuc(CIpCamera* cam);
bool IsSubVideoFinish(CIpCamera* cam);
int SetDecodeEnable(CIpCamera* cam, bool main, bool enable);
int ForceDecode(CIpCamera* cam, bool enable, bool mainOnly);
void SetSmoothStream(CIpCamera* cam, int mode);
// Ends the stream opens under way (the connection thread's end).
void AbortOpens();
void SetPolling(CIpCamera* cam, bool on);
void StopDisplay(CIpCamera* cam);

// Recording and snapshots (folders as UTF-8 paths).
int SetSaveDir(CIpCamera* cam, const std::string& dir);
int StartSaveAvi(CIpCamera* cam, int type);
int StopSaveAvi(CIpCamera* cam, int type);
int SaveImage(CIpCamera* cam, int type, int count);
void FreeSchedules(CIpCamera* cam);

// The one global record player, made by main() and handed over here.
void SetPlayer(CRecordPlayer* player);
CRecordPlayer* Player();
void PlayerSetCallbacks(VideoFn video, AudioFn audio, void* user);
int PlayerPlayFile(const std::string& path, int width, int height, bool yuv);
int PlayerStop();
int PlayerPause();
int PlayerResume();
int PlayerSetSpeedLevel(int level);
int PlayerGetCurrTime();
int PlayerGetDuration();
int PlayerSeekTime(int seconds);
bool PlayerIsPlayFinish();
int PlayerNextStep(int amount, bool seconds);
int PlayerLastStep(int amount, bool seconds);
int PlayerSetSaveDir(const std::string& dir);
int PlayerSaveImage();

}  // namespace live::eng
