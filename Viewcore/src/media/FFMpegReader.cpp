#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>

#include "media/DecodeStamps.h"
#include "media/FFMpegContext.h"
#include "media/Mjpeg.h"
#include "media/FirstPictureStamp.h"
#include "media/PictureUnits.h"
#include "media/SenderSync.h"
#include "os/Os.h"

namespace {
constexpr int kFileReadAhead = 10;
// A file reader that ran ahead waits until the decoder has drawn the queue down to this many
// packets, so it wakes once for several packets instead of once a packet.
constexpr int kFileRefillAt = 4;
constexpr int kLiveQueueLimit = 101;
// Kept while decoding is off; below the queue limit so handing them over never overflows it.
constexpr size_t kKeptGopLimit = 80;

void FreePackets(std::deque<AVPacket*>& packets) {
    for (AVPacket* p : packets) {
        FreeAVPkt(p);
    }
    packets.clear();
}

int64_t NowSec() {
    return OsGetTickCount() / 1000;
}

// Frame number <-> stream time base.
int64_t FramesToStreamTs(const FFMpegContext* ctx, int64_t frames) {
    const AVStream* st = ctx->pFormatCtx->streams[ctx->nVideoStreamIndex];
    return av_rescale_q(
        frames, AVRational{static_cast<int>(ctx->nFrameRateDen), static_cast<int>(ctx->nFrameRateNum)},
        st->time_base);
}

int64_t StreamTsToFrames(const FFMpegContext* ctx, int64_t ts) {
    const AVStream* st = ctx->pFormatCtx->streams[ctx->nVideoStreamIndex];
    return av_rescale_q(
        ts, st->time_base,
        AVRational{static_cast<int>(ctx->nFrameRateDen), static_cast<int>(ctx->nFrameRateNum)});
}

struct SeekGoal {
    int64_t picture = 0;  // slot of the picture to show
    int64_t land = 0;     // the position it stands for
};

// The picture a request shows, from the index of the file's pictures (empty chunks, which hold
// the picture before them, are not in it): a time shows the last picture at or before it, a
// step in frames counts pictures. Past what the index knows (a file still being written), the
// slots are taken as pictures.
SeekGoal ResolveSeek(FFMpegContext* ctx, int64_t target, int mode, int64_t count) {
    const int64_t slots = mode == kSeekPicturesForward ? count : mode == kSeekPicturesBack ? -count : 0;
    int64_t at = std::max<int64_t>(0, target + slots);
    if (ctx->nVideoFrameTotal > 0) {
        at = std::min(at, ctx->nVideoFrameTotal - 1);  // past the end no picture would ever come
    }
    const SeekGoal plain{at, at};
    AVStream* st = ctx->pFormatCtx->streams[ctx->nVideoStreamIndex];
    const int n = avformat_index_get_entries_count(st);
    if (n <= 0) {
        return plain;
    }
    const int64_t ts = FramesToStreamTs(ctx, target);
    if (ts > avformat_index_get_entry(st, n - 1)->timestamp && mode != kSeekPicturesBack &&
        ctx->nVideoFrameTotal <= 0) {
        return plain;
    }
    int i = av_index_search_timestamp(st, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    if (i < 0) {
        i = 0;  // before the first picture: the first one
    }
    const int64_t j = std::clamp<int64_t>(i + slots, 0, n - 1);
    const int64_t picture =
        StreamTsToFrames(ctx, avformat_index_get_entry(st, static_cast<int>(j))->timestamp);
    return {picture, mode == kSeekToTime ? std::max(picture, target) : picture};
}

// Serves a pending seek or step; false when the reader must end.
bool ServeSeek(FFMpegContext* ctx, int64_t lastReadSec) {
    ClearAVPktList(ctx);
    int64_t target = 0;
    int mode = kSeekToTime;
    int64_t count = 0;
    uint64_t request = 0;
    {
        std::lock_guard lock(ctx->decodeList.lock);
        target = ctx->nSeekTarget.load();
        mode = ctx->nSeekMode;
        count = ctx->nSeekCount;
        request = ctx->nSeekRequest;
    }
    const int64_t targetSec = target * ctx->nFrameRateDen / ctx->nFrameRateNum;
    if (targetSec > ctx->nDuration) {
        OsDebugPrint("Seek error time-period:%d", static_cast<int>(NowSec() - lastReadSec));
        ctx->bSeekPending = 0;
        FFMpegWake(ctx);
        return false;
    }
    const SeekGoal goal = ResolveSeek(ctx, target, mode, count);
    // The index takes us to the key frame at or before the picture; the decoder then withholds
    // pictures before it.
    if (av_seek_frame(ctx->pFormatCtx, ctx->nVideoStreamIndex, FramesToStreamTs(ctx, goal.picture),
                      AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(ctx->pFormatCtx, -1, 0, AVSEEK_FLAG_BACKWARD);
    }
    {
        std::lock_guard lock(ctx->decodeList.lock);
        // A request that came during the seek is served by the next one.
        if (request == ctx->nSeekRequest) {
            ctx->nStepTarget = goal.picture;
            ctx->nLandSlot = goal.land;
            ctx->nStepSerial = ctx->decodeList.nSerial;
            ctx->bSeekPending = 0;
        }
    }
    FFMpegWake(ctx);  // a decoder waiting for the seek to be served goes on
    return true;
}

// A paused file that was read to its end keeps its reader, so a later seek or step still lands.
bool StayAtEndOfFile(FFMpegContext* ctx) {
    if (!ctx->bFileMode || !ctx->bPaused.load() || !ctx->bRun.load()) {
        return false;
    }
    OsSleepMs(20);
    return true;
}

// A live RTSP source with pictures and sound: its stamps move at the sender's first reports.
bool WaitsForSenderReports(const FFMpegContext* ctx) {
    return !ctx->bFileMode && ctx->nVideoStreamIndex >= 0 && ctx->nAudioStreamIndex >= 0 &&
           ctx->pFormatCtx->iformat != nullptr && std::strcmp(ctx->pFormatCtx->iformat->name, "rtsp") == 0;
}

bool IsVideoKey(const FFMpegContext* ctx, const AVPacket* pkt) {
    return !ctx->bFileMode && pkt->stream_index == ctx->nVideoStreamIndex && (pkt->flags & AV_PKT_FLAG_KEY);
}

// Where the sync's next packet goes; one whose recording ended at a split without a successor
// goes to the pre-record buffer.
CSenderSync::Goes Goes(FFMpegContext* ctx, const CSenderSync& sync) {
    std::lock_guard rec(ctx->recordMutex);
    const CSenderSync::Goes goes = sync.FrontGoes();
    return goes == CSenderSync::Goes::kRecording && !ctx->bRecording.load() ? CSenderSync::Goes::kPreRecord
                                                                            : goes;
}

// The pre-record buffer and the recording get the packets the sender sync lets go (pkt, when not
// null, is the one just read), each stream in the order read (the sound may come behind). The
// sync is the context's under the record mutex, so a stop finds what it still holds, and each
// packet leaves it as it is recorded.
void Record(FFMpegContext* ctx, CSenderSync& sync, const AVPacket* pkt, PreSaveState* preSave,
            int64_t cameMs = 0) {
    bool straight = false;
    if (pkt != nullptr) {
        std::lock_guard rec(ctx->recordMutex);
        straight = sync.Straight();
        if (!straight) {
            const bool held = sync.Holding();
            sync.Put(pkt, cameMs != 0 ? cameMs : OsGetTickCount());
            if (held && !sync.Holding()) {
                const auto us = [&](int index, bool early) {
                    return index < 0
                               ? 0
                               : static_cast<long long>(av_rescale_q(
                                     sync.Moved(index, early), ctx->pFormatCtx->streams[index]->time_base,
                                     AVRational{1, 1000000}));
                };
                const int v = ctx->nVideoStreamIndex;
                const int a = ctx->nAudioStreamIndex;
                OsDebugPrint(
                    "Play:%s recorded from the sender reports on: pictures moved %lld us from their "
                    "jump on, sound %lld us (%lld us before its jump)",
                    ctx->szLogUrl, us(v, false), us(a, false), us(a, false) + us(a, true));
            }
        }
    }
    if (straight) {
        if (IsVideoKey(ctx, pkt)) {
            CallOnVideoKeyFrame(ctx, pkt);  // a recording split lands here, before this frame is written
        }
        FFMpegPreSaveAndRecord(ctx, pkt, preSave, "Rtsp", cameMs);
        return;
    }
    for (;;) {
        const AVPacket* next = nullptr;
        {
            std::lock_guard rec(ctx->recordMutex);
            next = sync.Front();
        }
        if (next == nullptr) {
            return;
        }
        if (IsVideoKey(ctx, next) && Goes(ctx, sync) == CSenderSync::Goes::kRecording) {
            CallOnVideoKeyFrame(ctx, next);  // outside the record mutex: a split takes the camera's locks
        }
        // Decided with the write, so a stop and a start on another thread find it in one file only.
        std::lock_guard rec(ctx->recordMutex);
        if (sync.Front() != next) {
            continue;  // a start meanwhile freed pictures read before this one
        }
        const CSenderSync::Goes goes = Goes(ctx, sync);
        if (goes == CSenderSync::Goes::kRecording && PreSavePacketTick(next) < ctx->nRecordStartTick.load()) {
            ctx->nRecordStartTick = PreSavePacketTick(next);  // its pre-record, as a flushed buffer's
        }
        if (goes != CSenderSync::Goes::kNowhere) {
            FFMpegPreSaveAndRecord(ctx, next, preSave, "Rtsp", PreSavePacketTick(next),
                                   goes == CSenderSync::Goes::kRecording ? 1 : 0);
        }
        sync.Pop();
    }
}

// What the first picture's stamp let go, in the order read.
void RecordStamped(FFMpegContext* ctx, CFirstPictureStamp& firstStamp, CSenderSync& sync, PreSaveState* preSave) {
    if (!firstStamp.HasReady()) {
        return;  // every packet passes here: nothing to allocate for
    }
    AVPacket* held = av_packet_alloc();
    int64_t cameMs = 0;
    while (held != nullptr && firstStamp.Take(held, &cameMs)) {
        Record(ctx, sync, held, preSave, cameMs);
        av_packet_unref(held);
    }
    av_packet_free(&held);
}

// The reader's recording state: the first picture's stamp, the decoding order, the sender sync.
struct Recorder {
    FFMpegContext* ctx;
    CFirstPictureStamp& firstStamp;
    CDecodeStamps& decodeStamps;
    CSenderSync& sync;
    PreSaveState* preSave;

    void Put(AVPacket* pkt, int64_t came) const {
        if (!ctx->bFileMode && pkt->stream_index == ctx->nVideoStreamIndex) {
            decodeStamps.Fill(pkt);  // the recording places pictures in decoding order
        }
        const int64_t cameMs = came != 0 ? came : OsGetTickCount();
        const bool waits = firstStamp.Hold(pkt, cameMs, FFMpegGetOpenTimeoutMs());
        RecordStamped(ctx, firstStamp, sync, preSave);
        if (!waits) {
            Record(ctx, sync, pkt, preSave, cameMs);
        }
    }
};

// At the stream's end the picture the display already has is recorded too.
void RecordShownPicture(const Recorder& recorder, CPictureUnits& units, AVPacket* pkt) {
    if (pkt == nullptr) {
        return;
    }
    av_packet_unref(pkt);
    units.End();
    CPictureUnits::Use use = CPictureUnits::kShowAndRecord;
    int64_t came = 0;
    while (units.Take(pkt, &use, &came)) {
        if ((use & CPictureUnits::kRecord) != 0) {
            recorder.Put(pkt, came);
        }
        av_packet_unref(pkt);
    }
}

void MeasureRate(FFMpegContext* ctx, int64_t& windowStart, int& windowCount) {
    if (windowCount == 0) {
        windowStart = OsGetTickCount();
    }
    if (++windowCount > 20) {
        const int64_t elapsed = OsGetTickCount() - windowStart;
        ctx->nTicksPerFrame = static_cast<int>((elapsed + 20) / 40);
        windowCount = 0;
    }
}
}  // namespace

void ThreadFFmpegRun(FFMpegContext* ctx) {
    int64_t lastReadSec = NowSec();
    int waitForKey = 0;
    int queuedStarted = 0;
    bool sought = false;
    AVPacket* assembled = nullptr;
    int64_t windowStart = 0;
    int windowCount = 0;
    PreSaveState preSave;
    std::deque<AVPacket*> gop;
    CPictureUnits pictureUnits;
    CDecodeStamps decodeStamps(
        ctx->nVideoStreamIndex >= 0 ? ctx->pFormatCtx->streams[ctx->nVideoStreamIndex]->codecpar : nullptr);
    // The recording's sound waits for the sender reports (media/SenderSync.h), its pictures
    // hardly; the pictures shown do not.
    const auto baseOf = [&](int index) {
        return index >= 0 ? ctx->pFormatCtx->streams[index]->time_base : AVRational{1, 1};
    };
    CSenderSync senderSync(ctx->nVideoStreamIndex, baseOf(ctx->nVideoStreamIndex), ctx->nAudioStreamIndex,
                           baseOf(ctx->nAudioStreamIndex), WaitsForSenderReports(ctx));
    CFirstPictureStamp firstStamp(ctx->nVideoStreamIndex, !ctx->bFileMode);
    {
        std::lock_guard rec(ctx->recordMutex);
        ctx->pSenderSync = &senderSync;
        if (ctx->bRecording.load()) {
            senderSync.RecordingStarted(OsGetTickCount(), 0);  // nothing read before it
        }
    }
    const Recorder recorder{ctx, firstStamp, decodeStamps, senderSync, &preSave};
    AVPacket* pkt = av_packet_alloc();

    while (pkt != nullptr && ctx->bRun.load()) {
        if (!FFMpegWaitWhilePaused(ctx, true)) {
            break;
        }
        if (ctx->bSeekPending.load()) {
            queuedStarted = 0;
            sought = true;
            if (!ServeSeek(ctx, lastReadSec)) {
                break;
            }
            continue;
        }
        if (ctx->bFileMode && GetAVPktListElmCount(ctx) > kFileReadAhead) {
            // Recorded files are read just ahead of the decoder: wait until it has taken several.
            FFMpegWaitQueueBelow(ctx, kFileRefillAt);
            continue;
        }
        const int n = GetAVPktListElmCount(ctx);
        if (n >= kLiveQueueLimit) {
            OsDebugPrint("GetAVPktListElmCount :%d", n);
            ClearAVPktList(ctx);
            waitForKey = 1;
        }
        // Pictures the joining has ready go first: one packet can end a picture and bring a whole one.
        int64_t came = 0;  // when the packet (a joined picture's first part) was read; 0: now
        CPictureUnits::Use use = CPictureUnits::kShowAndRecord;
        const bool joined = pictureUnits.Take(pkt, &use, &came);
        if (!joined && !ctx->probedPackets.empty()) {
            AVPacket* probed = ctx->probedPackets.front();
            ctx->probedPackets.pop_front();
            av_packet_move_ref(pkt, probed);
            av_packet_free(&probed);
            came = PreSavePacketTick(pkt);  // read while the stream was probed
            pkt->opaque = nullptr;
        } else if (!joined && av_read_frame(ctx->pFormatCtx, pkt) < 0) {
            if (StayAtEndOfFile(ctx)) {
                continue;
            }
            OsDebugPrint("av_read_frame error time-period:%d", static_cast<int>(NowSec() - lastReadSec));
            if (ctx->bStallCut.load()) {
                OsDebugPrint("Play:%s no picture for longer than the open deadline", ctx->szLogUrl);
            }
            break;
        }
        lastReadSec = NowSec();
        FFMpegReaderRuns(ctx);
        // A stream whose source sends only sound (or anything else without a picture) for the
        // open deadline has stalled, even while its packets never let a read wait. What the
        // demuxer still hands out once the stall ended the reads came before it: recorded, never
        // counted as a new picture (the next read fails).
        const bool fresh = !joined && !ctx->bStallCut.load();
        if (fresh && !ctx->bFileMode && pkt->stream_index == ctx->nVideoStreamIndex &&
            PacketHoldsPicture(ctx->nVideoCodecId, pkt->data, pkt->size)) {
            FFMpegNoteSourcePicture(ctx);
        } else if (fresh && FFMpegSourceStalled(ctx)) {
            OsDebugPrint("Play:%s no new picture for longer than the open deadline", ctx->szLogUrl);
            break;
        }
        if (!joined && !ctx->bFileMode && pkt->stream_index == ctx->nVideoStreamIndex) {
            // Parts of a picture wait for the rest of it; a part left when the stream ends is dropped.
            pictureUnits.Put(ctx->nVideoCodecId, pkt, came != 0 ? came : OsGetTickCount());
            if (!pictureUnits.Take(pkt, &use, &came)) {
                continue;
            }
        }

        if ((use & CPictureUnits::kRecord) != 0) {
            recorder.Put(pkt, came);
        }
        if ((use & CPictureUnits::kShow) == 0) {
            av_packet_unref(pkt);
            continue;
        }

        const bool isVideo = pkt->stream_index == ctx->nVideoStreamIndex;
        const bool isKey = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        // Picture data that is not decoded still shows the source alive.
        auto noteUndecoded = [&] {
            if (isVideo && PacketHoldsPicture(ctx->nVideoCodecId, pkt->data, pkt->size)) {
                FFMpegNotePicture(ctx);
            }
        };
        if (waitForKey) {
            if (!(isVideo && isKey)) {
                noteUndecoded();
                if (isKey) {
                    OsDebugPrint("free packet iframe. is video? %d ***", isVideo ? 1 : 0);
                } else {
                    OsDebugPrint("free packet not iframe. is video? %d ***", isVideo ? 1 : 0);
                }
                av_packet_unref(pkt);
                continue;
            }
            waitForKey = 0;
        }

        const bool isMedia = isVideo || pkt->stream_index == ctx->nAudioStreamIndex;
        // Live video since its last key frame is kept (shared buffers), so switching decoding on
        // shows the current picture at once instead of after the next key frame.
        if (isVideo && !ctx->bFileMode && ctx->nVideoCodecId != AV_CODEC_ID_MJPEG) {
            if (isKey) {
                FreePackets(gop);
            }
            if (!gop.empty() || isKey) {
                if (gop.size() >= kKeptGopLimit) {
                    FreePackets(gop);
                } else if (AVPacket* copy = CopyAVPkt(pkt)) {
                    gop.push_back(copy);
                }
            }
        }
        if (!ctx->bDecodeEnable.load()) {
            queuedStarted = 0;
            noteUndecoded();
            av_packet_unref(pkt);
            continue;
        }
        if (!queuedStarted) {
            if (!gop.empty() && isVideo) {
                // The kept packets (this one last) are decoded to rebuild the references; only
                // the newest picture is shown.
                for (size_t i = 0; i + 1 < gop.size(); ++i) {
                    AVPacket* p = CopyAVPkt(gop[i]);
                    if (p != nullptr) {
                        p->flags |= AV_PKT_FLAG_DISCARD;
                        PushAVPktList(ctx, p);
                        FreeAVPkt(p);
                    }
                }
            } else if (!(isVideo && isKey)) {
                // A file's sound before its first picture (an encoder's priming frame) is part of
                // it; after a seek what comes before the key picture is the old position's.
                if (ctx->bFileMode && !sought && pkt->stream_index == ctx->nAudioStreamIndex) {
                    PushAVPktList(ctx, pkt);
                }
                noteUndecoded();
                av_packet_unref(pkt);
                continue;
            }
            queuedStarted = 1;
        }
        bool frameDone = true;
        if (isVideo && ctx->nVideoCodecId == AV_CODEC_ID_MJPEG) {
            frameDone = MjpegFrameAssemble(ctx, pkt, &assembled) == 1;
        } else if (isMedia) {
            PushAVPktList(ctx, pkt);
        }
        if (frameDone && isVideo && ctx->nSmoothMode.load() != 0) {
            MeasureRate(ctx, windowStart, windowCount);
        }
        av_packet_unref(pkt);
    }

    RecordShownPicture(recorder, pictureUnits, pkt);
    firstStamp.LetGo();
    RecordStamped(ctx, firstStamp, senderSync, &preSave);
    {
        std::lock_guard rec(ctx->recordMutex);
        senderSync.LetGo();  // what waited for reports that never came is recorded as it is
    }
    Record(ctx, senderSync, nullptr, &preSave);
    {
        std::lock_guard rec(ctx->recordMutex);
        ctx->pSenderSync = nullptr;
    }
    if (assembled != nullptr) {
        FreeAVPkt(assembled);
    }
    FreePackets(gop);
    av_packet_free(&pkt);
    OsDebugPrint("Play:%s ThreadFFmpegRun Finish", ctx->szLogUrl);
    ctx->bFinished = 1;
    FFMpegWake(ctx);
}
