#pragma once

// Frame and audio callbacks of cameras and of the record player. source is the CIpCamera or the
// CRecordPlayer, user the pointer given at registration. data holds either 24-bit BGR rows
// (width*3 bytes each, no padding, bottom row first) or planar YUV 4:2:0 (Y plane, then U, then
// V). Both run on the session's decoder thread; the buffers are valid only during the call.
using VideoBufCallBack = int (*)(void* source, void* user, unsigned char* data, int width, int height);
// The picture itself (planes, contiguous forms and RGB at a chosen size, see CVideoFrame), for
// consumers that convert it straight to what they draw. Same thread and lifetime as the data.
class CVideoFrame;
using VideoFrameCallBack = int (*)(void* source, void* user, CVideoFrame* frame);
using AudioBufCallBack = int (*)(void* source, void* user, unsigned short* samples, int count);
