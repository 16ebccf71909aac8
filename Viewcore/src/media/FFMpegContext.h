#pragma once

// One media pipeline per open stream: the source (URL, recorded file or P2P device), its
// decoders, the decode and pre-record queues, the reader and decoder threads and the AVI output.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media/FrameIntervals.h"
#include "session/OpenFailure.h"

class CVideoSession;
class CVideoFrame;
class COvP2PCamera;
struct FFMpegContext;
struct AviClosingFile;
struct AviMendJob;
class CSenderSync;

// Called by the decoder before each video packet while smooth mode is on.
using FFMpegPaceHook = void (*)(FFMpegContext* ctx);

// Packet queue. Entries are packet copies that own their payload (size + padding, padding zeroed);
// each is released with FreeAVPkt. The decode queue's condition wakes the decoder when a packet
// arrives and the reader when one is taken; state changes of the context (pause, seek, stop) wake
// both through FFMpegWake. A flush bumps the serial, so the decoder knows its references are stale.
struct AVPktList {
    std::mutex lock;
    std::condition_variable cond;
    std::deque<AVPacket*> packets;
    uint64_t nSerial = 0;
    // Guarded by lock: the queue length a reader waits for room at, -1 when none waits. Taking a
    // packet wakes it only on reaching that length, not once a packet.
    int nRoomAt = -1;
};

struct FFMpegContext {
    FFMpegContext() = default;
    FFMpegContext(const FFMpegContext&) = delete;
    FFMpegContext& operator=(const FFMpegContext&) = delete;
    ~FFMpegContext() {
        // Sound kept for a next file that never came (after a split or a failed write).
        for (AVPacket*& p : heldAudio) {
            av_packet_free(&p);
        }
        for (AVPacket*& p : soundOnNextClock) {
            av_packet_free(&p);
        }
    }
    std::atomic<CVideoSession*> pSession{nullptr};
    AVFormatContext* pFormatCtx = nullptr;  // none for P2P
    AVCodecContext* pVideoCodecCtx = nullptr;
    AVCodecContext* pAudioCodecCtx = nullptr;  // none when there is no usable audio
    AVCodecID nVideoCodecId = AV_CODEC_ID_NONE;
    AVCodecID nAudioCodecId = AV_CODEC_ID_NONE;
    std::thread readThread;
    std::thread decodeThread;
    AVPktList decodeList;
    AVPktList preSaveList;
    std::recursive_mutex recordMutex;
    std::atomic<int> bRun{0};
    int bFileMode = 0;
    char szUrl[256] = {};     // as given; may hold credentials, never log it as it stands
    char szLogUrl[256] = {};  // szUrl without user and password
    std::atomic<int> bPaused{0};

    // Recording (guarded by recordMutex).
    std::atomic<int> bRecording{0};
    int64_t nVideoFrameCount = 0;
    // The open recording holds a video frame; read without recordMutex (a record mark).
    std::atomic<int> bRecordHasVideo{0};
    std::atomic<int64_t> nRecordStartTick{0};
    int64_t nAudioSampleCount = 0;
    char szSavePath[256] = {};
    AVFormatContext* pOutFormatCtx = nullptr;
    AVStream* pOutVideoStream = nullptr;
    AVStream* pOutAudioStream = nullptr;
    AVBSFContext* pAnnexbFilter = nullptr;  // H.264 from MP4-style sources
    int bFlushingPreSave = 0;               // writing the pre-record queue: the start tick stays put
    int64_t nPacketTick = 0;                // when the packet being written came; 0: now
    // A recording started without its file: makes the file's path from how long ago its first
    // picture came, once that picture is here (null once the file is open).
    std::function<std::string(int64_t agoMs)> recordPathMaker;
    int64_t nLastFlushTick = 0;  // a crash loses at most the last second of a file
    // Pictures sit at the 10 ms slot of their source time stamp (a P2P device's in
    // milliseconds; nSlotFreq, 100 x slots per second, 0 for a source without stamps, whose
    // pictures are counted), counted from a base that a stamp jumping back moves to the usual
    // step after the picture before.
    int nSlotFreq = 0;
    int64_t nBaseTsUs = INT64_MIN;
    int64_t nBaseSlot = 0;
    int64_t nLastSlot = -1;
    int64_t nLastVideoTsUs = INT64_MIN;
    int64_t nUnstampedTick = 0;  // when the last picture before the file's first stamp came
    // The stream's normal frame interval, kept across its files (reader thread).
    CFrameIntervals streamIntervals;
    // Sound whose time stamp is ahead of the last picture written, held until a picture reaches
    // it: at a split, what is stamped from the new file's first picture on goes into that file.
    std::deque<AVPacket*> heldAudio;
    // The file got sound placed by its stamps: its sound is filled with silence to its end.
    bool bAudioPlaced = false;
    // Where the sound last placed by its stamps ends: its stamps' file time and the file's sample
    // count then (-1: none in this file). Sound that goes on from it goes on in the file.
    int64_t nPlacedSoundEndUs = 0;
    int64_t nPlacedSoundEndSamples = -1;
    // Added to the file time of a sound stamp while the sound runs on a clock of its own (kept
    // across the stream's files).
    int64_t nAudioShiftUs = 0;
    // The sound across a move of the pictures' clock (media/AviSoundPlacement; kept across the
    // stream's files): the sound's own last stamp; once the pictures' clock moved, the shift that
    // puts sound still stamped by the old clock on the new one, and the first new picture's stamp
    // (INT64_MIN: no move pending); sound whose own stamps moved first, waiting for the pictures'
    // move (until they pass nSoundMovedFromUs); the last picture's stamp when sound far ahead of
    // the pictures was held (INT64_MIN: none).
    int64_t nLastSoundTsUs = INT64_MIN;
    int64_t nSoundClockShiftUs = 0;
    int64_t nClockMovedToUs = INT64_MIN;
    int64_t nSoundMovedFromUs = INT64_MIN;
    std::deque<AVPacket*> soundOnNextClock;
    int64_t nFarSoundPictureUs = INT64_MIN;
    // The sound's own clock set anew while it and its pictures go on (media/AviSoundPlacement):
    // added to its stamps from then on (kept across the stream's files); a leap forward that waits
    // for the next picture to tell it from a stretch without sound (0: none), and the pictures'
    // stamps when the sound before it came and when it came, and the sound's stamp then.
    int64_t nSoundRebaseUs = 0;
    int64_t nSoundLeapUs = 0;
    int64_t nPictureAtSoundUs = INT64_MIN;
    int64_t nPictureAtLeapUs = INT64_MIN;
    int64_t nSoundAtLeapUs = INT64_MIN;
    // While the reader's split hook runs: a file closed then is split, and ends at the stamp of
    // the video key frame the reader is about to hand over (INT64_MIN when it has none).
    bool bSplitPending = false;
    int64_t nSplitKeyTsUs = INT64_MIN;
    // Files closed at splits, open for their last sound only (media/AviClosingFile.h), oldest first.
    std::deque<AviClosingFile*> closing;
    // One silent AAC frame of the stream's kind and the samples it stands for, made when the
    // file first needs it (media/AacSilence.h); none made or none possible: 0 samples.
    std::vector<uint8_t> aacSilence;
    int nAacSilenceSamples = 0;
    bool bAacSilenceMade = false;
    // The first failed write of the open file (an AVERROR), 0 while every write went through.
    // Nothing more is written to it; the manager's tick ends it, as the record locks forbid
    // closing it from inside a write. Read without recordMutex.
    std::atomic<int> nRecordWriteError{0};
    // A second of the open file's pictures has reached the disk (read without recordMutex).
    std::atomic<int> bRecordOnDisk{0};
    // Whether each picture written was a key frame, in the order written: the index of a file
    // cut by a failed write is made from it.
    std::vector<uint8_t> recordVideoKeys;
    // The live reader's packets not yet handed to the pre-record buffer or the recording
    // (media/SenderSync.h): a stop writes them into its file. Null when none.
    CSenderSync* pSenderSync = nullptr;

    std::atomic<int> nWidth{0};
    std::atomic<int> nHeight{0};
    std::atomic<int> bDecodeEnable{0};
    int64_t nDuration = 0;         // whole seconds, 0 when unknown
    int64_t nVideoFrameTotal = 0;  // video frames of a file, 0 when unknown
    int64_t nFrameRateNum = 24;
    int64_t nFrameRateDen = 1;
    int nVideoStreamIndex = -1;
    int nAudioStreamIndex = -1;

    // Seek and step targets in frames; the pending flags let frame 0 be a target. A request sets
    // them together under the decode queue's lock, and the decoder decides under it whether a
    // picture ends the step: only one decoded from packets queued after the request's seek was
    // served (nStepSerial, the queue serial then) does; pictures of the old position do not.
    std::atomic<int64_t> nSeekTarget{0};
    std::atomic<int> bSeekPending{0};
    std::atomic<int64_t> nStepTarget{0};
    std::atomic<int> bStepPending{0};
    uint64_t nSeekRequest = 0;  // guarded by decodeList.lock: counts requests
    uint64_t nStepSerial = 0;   // guarded by decodeList.lock
    std::atomic<int64_t> nLastVideoPts{0};
    // A recorded file's video sits on a fixed slot clock; an empty chunk holds the picture before
    // it. What a request means there (guarded by decodeList.lock with the targets): a time shows
    // the last picture at or before it; a step in frames moves over pictures, nSeekCount of them
    // from the picture at the target. The reader turns it into the picture's slot (nStepTarget)
    // and the position the request lands on (nLandSlot: the time sought, or that picture's slot).
    int nSeekMode = 0;  // FFMpegSeekMode
    int64_t nSeekCount = 0;
    std::atomic<int64_t> nLandSlot{-1};
    // Slot of the picture or sound being handed to the owner, and for the picture that ends a
    // request the position it lands on (-1 otherwise); for a file's picture the slot of the next
    // picture waiting in the decode queue (-1: none waits), for its sound the file time of the
    // first sample in microseconds (-1: unknown). Decoder thread only.
    int64_t nDeliverSlot = -1;
    int64_t nDeliverLandSlot = -1;
    int64_t nNextPictureSlot = -1;
    int64_t nDeliverSoundUs = -1;
    // The slot on screen as the file's player paces it (-1: no player); steps start there.
    std::atomic<int64_t> nShownSlot{-1};

    std::atomic<int> bFinished{0};
    std::atomic<int> bDrained{0};         // the decoder has shown everything after the reader finished
    std::atomic<int> bDecoderResting{0};  // the decoder waits out a pause, every picture delivered
    int bYuvOutput = 0;
    COvP2PCamera* pP2PCam = nullptr;
    std::atomic<int> nPreSaveSec{0};
    std::atomic<int> nTicksPerFrame{0};
    std::atomic<int> nSmoothMode{0};
    FFMpegPaceHook pfnPaceWait = nullptr;

    // Blocking reads give up when bAbort is set (destroy) or, while opening, after the deadline.
    std::atomic<int> bAbort{0};
    std::atomic<int64_t> nIoDeadline{0};
    uint64_t nOpenEpoch = 0;  // FFMpegAbortOpens ends an open begun before it
    // A live stream's last sign of pictures (tick): a picture out of the decoder, or a packet
    // with picture data that is not decoded (decoding off, or waiting for a key frame after a
    // damaged one). 0 for files. Reads give up once none came for the open deadline while the
    // decoder has nothing left to judge, and the stream ends as a stalled one does.
    std::atomic<int64_t> nPictureTick{0};
    // A live stream's last new picture from the source (tick): a packet with picture data read,
    // whatever the queues and the decoder still hold. None for the open deadline ends the stream.
    // 0 for files.
    std::atomic<int64_t> nSourcePictureTick{0};
    // When the reader last ran (tick; FFMpegReaderRuns): a stretch it could not run is no stretch
    // the source was silent.
    std::atomic<int64_t> nReaderRanTick{0};
    // Set when the reads were ended for want of pictures: every later read fails too, so a picture
    // the demuxer still held (flushed by the failed read) cannot start the wait again.
    std::atomic<int> bStallCut{0};
    // Packets read while probing the picture size; the reader handles them first.
    std::deque<AVPacket*> probedPackets;

    // P2P sources: private state of the P2P reader and its release (called by destroy).
    void* pP2PState = nullptr;
    void (*pfnReleaseP2P)(FFMpegContext* ctx) = nullptr;
    // Set by the P2P create: the thread bodies to start instead of the URL/file ones.
    void (*pfnReaderThread)(FFMpegContext* ctx) = nullptr;
    void (*pfnDecoderThread)(FFMpegContext* ctx) = nullptr;
};

// Queues: each call takes the queue's lock for the whole step.
int PushAVPktList(FFMpegContext* ctx, const AVPacket* pkt);  // deep copy; 0, -1 when out of memory
AVPacket* PopAVPktList(FFMpegContext* ctx);
// Blocks until a packet is queued or the context needs attention: stopped (NULL), paused
// (NULL; a pending step or seek still lets packets through), or the reader finished with the
// queue empty (NULL). serial receives the queue's flush serial of the packet.
AVPacket* PopAVPktListWait(FFMpegContext* ctx, uint64_t* serial);
void ClearAVPktList(FFMpegContext* ctx);  // also bumps the flush serial
int GetAVPktListElmCount(FFMpegContext* ctx);
// tick: when the packet came (OsGetTickCount); PreSavePacketTick gives it back.
int PushPreSaveAVPktList(FFMpegContext* ctx, const AVPacket* pkt, int64_t tick = 0);
int64_t PreSavePacketTick(const AVPacket* pkt);
AVPacket* PopPreSaveAVPktList(FFMpegContext* ctx);
// Drops the buffered packets that came before tick.
void DropPreSaveBefore(FFMpegContext* ctx, int64_t tick);
void ClearPreSaveAVPktList(FFMpegContext* ctx);
int GetPreSaveAVPktListElmCount(FFMpegContext* ctx);
// Wakes the reader and decoder after a change of bRun, pause, seek/step, decoding or finished.
void FFMpegWake(FFMpegContext* ctx);
// Blocks the reader (reader true) or the decoder while the context is paused; a pending step or
// seek lets the reader through, a step whose seek has been served the decoder. False on stop.
bool FFMpegWaitWhilePaused(FFMpegContext* ctx, bool reader);
// Blocks the file reader while the decode queue holds more than limit packets (or until a seek,
// a pause change or a stop); returns at once otherwise. Only the decoder's taking of packets
// (PopAVPktListWait) wakes it on room.
void FFMpegWaitQueueBelow(FFMpegContext* ctx, int limit);
// A copy that owns its payload (size + AV_INPUT_BUFFER_PADDING_SIZE, padding zeroed); NULL when
// out of memory.
AVPacket* CopyAVPkt(const AVPacket* pkt);
void FreeAVPkt(AVPacket* pkt);

// Process-wide set-up, run once (further calls do nothing). Installs a log callback that drops
// the media library's output unless ZTX_FFMPEG_LOG is set, and then only with credentials removed.
void FFMpegGlobalInit();
// Ends every open under way (a doubled deadline may keep one waiting up to a minute): for the end
// of the program, so it does not wait for them. Later opens are not touched. Any thread.
void FFMpegAbortOpens();
// Open deadline of URL sources in milliseconds (default 5000, at least 500); any thread.
void FFMpegSetOpenTimeoutMs(int ms);
int FFMpegGetOpenTimeoutMs();
// A sign that the live stream still brings pictures (nPictureTick); reader and decoder threads.
void FFMpegNotePicture(FFMpegContext* ctx);
// No sign of pictures for longer than the open deadline (live streams only).
bool FFMpegPicturesOverdue(const FFMpegContext* ctx);
// The source brought a new picture (nSourcePictureTick); reader thread.
void FFMpegNoteSourcePicture(FFMpegContext* ctx);
// The live source brought no new picture for longer than the open deadline: the stream has
// stalled, however full its decode queue is.
bool FFMpegSourceStalled(const FFMpegContext* ctx);
// The reader runs (reader thread, and the reads' interrupt check): time it could not run since it
// last did (a machine that did not schedule it, the process stopped, a slow write) is not counted
// against the source, whose data waits in the socket meanwhile.
void FFMpegReaderRuns(FFMpegContext* ctx);

// Opens a URL (rtsp/rtsps/rtp/srtp/udp/tcp/tls) or a local AVI file and starts the reader and
// decoder threads. NULL on failure; openError, when given, then receives the media library's code
// of a refused open (AVERROR_HTTP_UNAUTHORIZED for credentials a server refused), AVERROR(ETIMEDOUT)
// for an open that ended at its deadline without a picture, else 0. openTimeoutMs is the open's
// deadline (0: the setting). failure, when given, receives why the open failed (kNone on success).
FFMpegContext* FFMpegContextCreate(CVideoSession* session, const char* url, int yuvOutput,
                                   FFMpegPaceHook paceHook, int smoothMode, int* openError = nullptr,
                                   int openTimeoutMs = 0, OpenFailure* failure = nullptr);
// P2P source. The engine holds a fallback that returns NULL until the P2P client is linked in.
FFMpegContext* FFMpegContextCreateP2P(CVideoSession* session, COvP2PCamera* cam, int yuvOutput,
                                      FFMpegPaceHook paceHook, int smoothMode);
// Stops both threads, a recording, frees everything; 0.
int FFMpegContextDestroy(FFMpegContext* ctx);
// Starts the two threads of a filled context (the P2P create uses it as well); 0 or -1.
int FFMpegContextStartThreads(FFMpegContext* ctx);

// Hooks into the session's virtual slots (decoder thread).
int CallDoVideoBuffer(FFMpegContext* ctx, unsigned char* data, int width, int height);
int CallDoVideoFrame(FFMpegContext* ctx, CVideoFrame& frame);
int CallDoAudioBuffer(FFMpegContext* ctx, unsigned short* samples, int count);
// Tells the session that the reader is about to handle a video key frame (reader thread); a
// recording split there ends its file at the frame's stamp.
void CallOnVideoKeyFrame(FFMpegContext* ctx, const AVPacket* pkt);

// Reader and decoder of URL and file sources.
void ThreadFFmpegRun(FFMpegContext* ctx);
void ThreadDecode(FFMpegContext* ctx);

// Recording (AviWriter.cpp and the Avi* files it uses), pre-record (PreSave.cpp), seek and
// step (AviSeek.cpp), the recovery remux (AviRecovery.cpp).
int FFMpegStartSaveAvi(FFMpegContext* ctx, const char* path);
// Starts a recording whose file is made at its first picture (the first video key frame written,
// also from the pre-record queue), so that it is named by that picture's time: pathOf gets how
// long ago the picture came and returns the path (empty: no file). Until then no file exists and
// szSavePath is empty; a file that cannot be made is a failed write.
int FFMpegStartSaveAviAtFirstPicture(FFMpegContext* ctx, std::function<std::string(int64_t agoMs)> pathOf);
// Closes the recording; a file that got no video frame is removed. frames and seconds (when
// given) receive the pictures written and the file's span (its slots over its rate), in whole
// seconds plus one (0 for a removed file). Called during the reader's split hook, the file ends
// at the coming key frame and stays open for the sound stamped before it that is still to come
// (written by the reader, then finished). Also finishes such a file when nothing records. 0, or
// -1 when nothing was recording. A file that needs mending (a failed write, a failed trailer) is
// mended before this returns, or, when mend is given, left to it (its path set; frames and
// seconds 0) for the caller to hand to QueueAviMend with what follows the mend.
int FFMpegStopSaveAvi(FFMpegContext* ctx, int64_t* frames = nullptr, int* seconds = nullptr,
                      AviMendJob* mend = nullptr);
// Finishes the files closed at splits that still wait for their sound, and drops sound held for
// a next file when nothing records (the context's end).
void FFMpegFinishClosingAvi(FFMpegContext* ctx);
// The files closed at splits that are still open for their last sound, by the paths they were
// written under, oldest first.
std::vector<std::string> FFMpegClosingAviPaths(FFMpegContext* ctx);
int FFMpegSetPreSave(FFMpegContext* ctx, int seconds);
// What a seek or step target means on a file's slot clock (FFMpegContext::nSeekMode).
enum FFMpegSeekMode { kSeekToTime = 0, kSeekPicturesForward = 1, kSeekPicturesBack = 2 };
int FFMpegSeekTime(FFMpegContext* ctx, int seconds);
int FFMpegNextStep(FFMpegContext* ctx, int amount, int inSeconds);
int FFMpegLastStep(FFMpegContext* ctx, int amount, int inSeconds);

// Per-reader bookkeeping of the pre-record buffer and the recording; one per reader thread.
struct PreSaveState {
    int64_t nStartTick = 0;  // 0 = not buffering
    int bWasBuffering = 0;
};
// The reader's pre-record and recording step for one packet just read (also used by the P2P
// reader). logPrefix is "Rtsp" or "P2p". cameMs: when the packet was read, if it was held since
// (0: now); recordingThen: for a held packet, whether it goes to the running recording (1) or the
// pre-record buffer (0), as decided under recordMutex (-1: as things stand now).
void FFMpegPreSaveAndRecord(FFMpegContext* ctx, const AVPacket* pkt, PreSaveState* state,
                            const char* logPrefix, int64_t cameMs = 0, int recordingThen = -1);
// Writes one packet to the running recording by the writing rules; the caller holds recordMutex.
void FFMpegWriteRecordPacket(FFMpegContext* ctx, const AVPacket* pkt);
// The stamp of the video key frame the reader hands over next, or none (nullptr); reader thread.
void FFMpegSetSplitKeyFrame(FFMpegContext* ctx, const AVPacket* pkt);
// The nVideoFreq value (100 x frames per second) of a recording: from the steps between its
// video time stamps (videoSteps over videoStepUs), else from the audio clock when it has sound,
// else from the time it ran (elapsedMs).
int FFMpegComputeVideoFreq(int64_t frames, int64_t elapsedMs, int64_t audioSamples, int audioRate,
                           int64_t videoSteps = 0, int64_t videoStepUs = 0);
// Finishes a recording cut by a crash: remuxes the frames it holds into tmpPath as a complete AVI
// (index, counters, the frame rate the writer measured) and reports its length in whole seconds.
// The source file is not touched. 0 on success, -1 when nothing playable could be read from it.
int FFMpegFinishCutAvi(const char* path, const char* tmpPath, int* seconds);
// Mends a recording cut by a crash where it lies, as a failed write is ended (no room needed for
// a copy): cut to its whole chunks, header sizes set, the index appended now or, without room,
// by the manager once there is room. 0 when whole, 1 when its index waits for room (both with its
// length in seconds), -1 when it was not mended (unreadable, or nothing a reader could play).
int FFMpegMendCutAviInPlace(const char* path, int* seconds);
