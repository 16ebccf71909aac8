#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "media/AviCutEnd.h"
#include "media/AviSound.h"
#include "media/FFMpegContext.h"
#include "media/Mjpeg.h"
#include "os/Os.h"

namespace {
// Held while any recording is opened or closed; taken before a context's record mutex.
std::mutex& AviLock() {
    static std::mutex m;
    return m;
}

constexpr AVRational kAviVideoTimeBase{100, 2499};
constexpr int kAviHeaderBytes = 136;

// The FourCC readers expect for each video codec the engine records; the muxer has no default
// for HEVC and would otherwise write 0, which readers take for raw video.
uint32_t AviVideoFourCC(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_H264:
            return MKTAG('H', '2', '6', '4');
        case AV_CODEC_ID_HEVC:
            return MKTAG('H', 'E', 'V', 'C');
        case AV_CODEC_ID_MJPEG:
            return MKTAG('M', 'J', 'P', 'G');
        case AV_CODEC_ID_MPEG4:
            return MKTAG('F', 'M', 'P', '4');
        default:
            return 0;
    }
}

const AVCodecParameters* SourceParams(FFMpegContext* ctx, int index, AVCodecContext* dec,
                                      AVCodecParameters* scratch) {
    if (ctx->pFormatCtx != nullptr && index >= 0) {
        return ctx->pFormatCtx->streams[index]->codecpar;
    }
    // P2P: no demuxer; the decoder knows the parameters.
    if (dec != nullptr && avcodec_parameters_from_context(scratch, dec) >= 0) {
        return scratch;
    }
    return nullptr;
}

AVStream* AddAviVideoStream(FFMpegContext* ctx, AVFormatContext* oc) {
    AVCodecParameters* scratch = avcodec_parameters_alloc();
    const AVCodecParameters* src = SourceParams(ctx, ctx->nVideoStreamIndex, ctx->pVideoCodecCtx, scratch);
    AVStream* st = src != nullptr ? avformat_new_stream(oc, nullptr) : nullptr;
    bool ok = st != nullptr && avcodec_parameters_copy(st->codecpar, src) >= 0;
    if (ok && src->codec_id == AV_CODEC_ID_H264 && src->extradata_size > 0 && src->extradata[0] == 1) {
        // avcC-style source: the AVI gets Annex B start codes.
        const AVBitStreamFilter* f = av_bsf_get_by_name("h264_mp4toannexb");
        ok = f != nullptr && av_bsf_alloc(f, &ctx->pAnnexbFilter) >= 0 &&
             avcodec_parameters_copy(ctx->pAnnexbFilter->par_in, src) >= 0;
        if (ok) {
            ctx->pAnnexbFilter->time_base_in = kAviVideoTimeBase;
            ok = av_bsf_init(ctx->pAnnexbFilter) >= 0 &&
                 avcodec_parameters_copy(st->codecpar, ctx->pAnnexbFilter->par_out) >= 0;
        }
    }
    avcodec_parameters_free(&scratch);
    if (!ok) {
        return nullptr;
    }
    st->id = ctx->nVideoStreamIndex;
    st->codecpar->codec_tag = AviVideoFourCC(st->codecpar->codec_id);
    st->codecpar->bit_rate = 4000000;
    st->codecpar->width = ctx->nWidth.load();
    st->codecpar->height = ctx->nHeight.load();
    st->time_base = kAviVideoTimeBase;
    return st;
}

// Audio parameters as an AVI header must describe them.
void SetAviAudioParams(AVCodecParameters* par) {
    par->codec_tag = 0;
    if (par->codec_id == AV_CODEC_ID_AAC) {
        if (par->frame_size == 0) {
            // Without it the AVI header describes AAC as a byte stream and players split its chunks.
            par->frame_size = 1024;
        }
        // Readers give an AVI's AAC the largest frame size as block_align; written back, it becomes
        // the stream's sample size and readers then count its time in bytes, two chunks to one time
        // stamp.
        par->block_align = 0;
    } else if (par->codec_id == AV_CODEC_ID_PCM_MULAW || par->codec_id == AV_CODEC_ID_PCM_ALAW) {
        // G.711 is a byte a sample. A decoder's parameters (P2P) give the bit rate of its 16-bit
        // output; the header's clock would then run twice as fast as the sound, and readers
        // hand the sound out ahead of the picture and seek it to twice the time.
        const int channels = std::max(1, par->ch_layout.nb_channels);
        par->bits_per_coded_sample = 8;
        par->block_align = channels;
        par->bit_rate = static_cast<int64_t>(par->sample_rate) * channels * 8;
    }
}

AVStream* AddAviAudioStream(FFMpegContext* ctx, AVFormatContext* oc) {
    AVCodecParameters* scratch = avcodec_parameters_alloc();
    const AVCodecParameters* src = SourceParams(ctx, ctx->nAudioStreamIndex, ctx->pAudioCodecCtx, scratch);
    AVStream* st = src != nullptr ? avformat_new_stream(oc, nullptr) : nullptr;
    const bool ok = st != nullptr && avcodec_parameters_copy(st->codecpar, src) >= 0 && src->sample_rate > 0;
    avcodec_parameters_free(&scratch);
    if (!ok) {
        return nullptr;
    }
    st->id = ctx->nAudioStreamIndex;
    SetAviAudioParams(st->codecpar);
    st->time_base = AVRational{1, st->codecpar->sample_rate};
    return st;
}

void CloseFormat(AVFormatContext* oc) {
    if (oc != nullptr) {
        if (!(oc->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&oc->pb);
        }
        avformat_free_context(oc);
    }
}

void FreeOutput(FFMpegContext* ctx) {
    CloseFormat(ctx->pOutFormatCtx);
    ctx->pOutFormatCtx = nullptr;
    ctx->pOutVideoStream = nullptr;
    ctx->pOutAudioStream = nullptr;
    av_bsf_free(&ctx->pAnnexbFilter);
}

int AudioSampleRate(const FFMpegContext* ctx) {
    return ctx->pOutAudioStream != nullptr ? ctx->pOutAudioStream->codecpar->sample_rate : 0;
}

void PatchVideoFreq(const char* path, int freq);

// A failure of the file itself (a full disk), not a packet the muxer refused: the file ends.
void NoteWriteFailure(FFMpegContext* ctx, int error) {
    const AVIOContext* pb = ctx->pOutFormatCtx->pb;
    if (pb != nullptr && pb->error < 0 && ctx->nRecordWriteError.load() == 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(pb->error, text, sizeof text);
        OsDebugPrint("Writing %s failed (%s): the file ends", ctx->szSavePath, text);
        ctx->nRecordWriteError = pb->error;
    } else if (error < 0) {
        OsDebugPrint("av_write_frame error %s", ctx->szSavePath);
    }
}

bool WriteOne(FFMpegContext* ctx, AVPacket* out) {
    const bool picture =
        ctx->pOutVideoStream != nullptr && out->stream_index == ctx->pOutVideoStream->index && out->size > 0;
    const bool key = (out->flags & AV_PKT_FLAG_KEY) != 0;
    const int ret = av_write_frame(ctx->pOutFormatCtx, out);
    if (ret < 0) {
        NoteWriteFailure(ctx, ret);
        return false;
    }
    if (picture) {
        ctx->recordVideoKeys.push_back(key ? 1 : 0);
    }
    return true;
}

int64_t ElapsedMs(const FFMpegContext* ctx, int64_t now) {
    return now - ctx->nRecordStartTick.load();
}

int CurrentFreq(const FFMpegContext* ctx, int64_t now) {
    if (ctx->nSlotFreq > 0) {
        return ctx->nSlotFreq;
    }
    return FFMpegComputeVideoFreq(ctx->nVideoFrameCount, ElapsedMs(ctx, now), ctx->nAudioSampleCount,
                                  AudioSampleRate(ctx));
}

// A packet's source time stamp in microseconds, INT64_MIN when it has none.
int64_t StampUs(const FFMpegContext* ctx, const AVPacket* pkt, int streamIndex) {
    const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    if (ts == AV_NOPTS_VALUE || streamIndex < 0) {
        return INT64_MIN;
    }
    // P2P frames carry the device's milliseconds.
    const AVRational tb =
        ctx->pFormatCtx != nullptr ? ctx->pFormatCtx->streams[streamIndex]->time_base : AVRational{1, 1000};
    return av_rescale_q(ts, tb, AVRational{1, 1000000});
}

int64_t MaxStepUs() {
    return static_cast<int64_t>(FFMpegGetOpenTimeoutMs()) * 1000;
}

// Slots of a file are never longer than a 25 fps frame: a camera that records a still picture
// at 1 fps and then motion at 25 fps in the same file keeps every motion picture in a slot of
// its own. A faster rate the stream has shown, or states, wins.
constexpr int64_t kLongestSlotUs = 40000;
constexpr int64_t kShortestSlotUs = 1000000 / 120;

int SlotFreqAtFirstPicture(const FFMpegContext* ctx) {
    int64_t slotUs = kLongestSlotUs;
    const int64_t normal = ctx->streamIntervals.NormalUs();
    if (normal > 0) {
        slotUs = std::min(slotUs, normal);
    }
    if (ctx->pFormatCtx != nullptr) {
        const AVStream* st = ctx->pFormatCtx->streams[ctx->nVideoStreamIndex];
        const AVRational stated = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        // A stated rate past the shortest slot is a clock rate (RTP's 90 kHz), not a frame rate.
        if (stated.num > 0 && stated.den > 0 &&
            av_rescale(1000000, stated.den, stated.num) >= kShortestSlotUs) {
            slotUs = std::min(slotUs, av_rescale(1000000, stated.den, stated.num));
        }
    }
    slotUs = std::max(slotUs, kShortestSlotUs);
    return static_cast<int>((100000000 + slotUs / 2) / slotUs);
}

// The slot of a stamp by a file's clock, to the nearest.
int64_t SlotOf(int freq, int64_t baseSlot, int64_t baseTsUs, int64_t us) {
    return baseSlot + ((us - baseTsUs) * freq + 50000000) / 100000000;
}

// Microseconds from a file's first picture to a stamp, by the file's clock.
int64_t FileUs(int freq, int64_t baseSlot, int64_t baseTsUs, int64_t us) {
    return baseSlot * 100000000 / freq + (us - baseTsUs);
}

int64_t CurrentFileUs(const FFMpegContext* ctx, int64_t us) {
    return FileUs(ctx->nSlotFreq, ctx->nBaseSlot, ctx->nBaseTsUs, us);
}

void NoteStreamStamp(FFMpegContext* ctx, const AVPacket* pkt) {
    const int64_t us =
        pkt->stream_index == ctx->nVideoStreamIndex ? StampUs(ctx, pkt, ctx->nVideoStreamIndex) : INT64_MIN;
    if (us != INT64_MIN) {
        ctx->streamIntervals.AddStamp(us, MaxStepUs());
    }
}

// The slot of the picture being written: by its stamp relative to the file's base, or the next
// one when that is taken or the source has no stamps.
int64_t NextVideoSlot(FFMpegContext* ctx, const AVPacket* pkt) {
    const int64_t us = StampUs(ctx, pkt, ctx->nVideoStreamIndex);
    int64_t slot = ctx->nLastSlot + 1;
    if (us == INT64_MIN) {
        return slot;
    }
    if (ctx->nSlotFreq == 0) {
        // The clock starts at the first stamped picture (an RTSP source may send its first
        // picture without one); a source without stamps keeps counting pictures.
        ctx->nSlotFreq = SlotFreqAtFirstPicture(ctx);
        ctx->nBaseTsUs = us;
        ctx->nBaseSlot = slot;
        ctx->nFirstVideoTsUs = us;
    } else if (us < ctx->nLastVideoTsUs || us - ctx->nLastVideoTsUs > MaxStepUs()) {
        // Further than any real gap: a new clock, not minutes of empty slots.
        ctx->nBaseTsUs = us;
        ctx->nBaseSlot = slot;
    } else {
        slot = std::max(slot, SlotOf(ctx->nSlotFreq, ctx->nBaseSlot, ctx->nBaseTsUs, us));
    }
    ctx->nLastVideoTsUs = us;
    return slot;
}

// Once a second the frames reach the disk and the header gets the rate: a file cut by a crash
// or power loss then holds all but its last second, and plays at its own pace.
void FlushIfDue(FFMpegContext* ctx) {
    const int64_t now = OsGetTickCount();
    if (ctx->nVideoFrameCount == 0 || now - ctx->nLastFlushTick < 1000 || ctx->pOutFormatCtx->pb == nullptr) {
        return;
    }
    ctx->nLastFlushTick = now;
    avio_flush(ctx->pOutFormatCtx->pb);
    if (ctx->pOutFormatCtx->pb->error < 0) {
        NoteWriteFailure(ctx, ctx->pOutFormatCtx->pb->error);
        return;
    }
    ctx->bRecordOnDisk = 1;
    PatchVideoFreq(ctx->szSavePath, CurrentFreq(ctx, now));
}

// Finds the video stream header's rate field in the first bytes of an AVI file.
int FindVideoRateOffset(const uint8_t* h, int n) {
    for (int i = 0; i + 8 + 28 <= n; ++i) {
        if (std::memcmp(h + i, "strh", 4) == 0 && std::memcmp(h + i + 8, "vids", 4) == 0) {
            return i + 8 + 24;
        }
    }
    return -1;
}

// Where the video stream's rate field lies in the first n bytes of an AVI file, -1 when unknown.
int VideoRateOffset(const uint8_t* head, size_t n) {
    int off = n >= kAviHeaderBytes ? 132 : -1;
    if (off >= 0 && !(std::memcmp(head + 112 - 4, "vids", 4) == 0)) {
        // Audio first: the video stream header comes later.
        off = FindVideoRateOffset(head, static_cast<int>(n));
    }
    return off;
}

// The rate the writer stored (100 x frames per second), 0 when unknown.
int ReadVideoFreq(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return 0;
    }
    uint8_t head[1024];
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    const int off = VideoRateOffset(head, n);
    if (off < 4) {
        return 0;
    }
    const auto le32 = [&](int at) {
        return static_cast<uint32_t>(head[at] | head[at + 1] << 8 | head[at + 2] << 16) |
               static_cast<uint32_t>(head[at + 3]) << 24;
    };
    // Our writer keeps the scale at 100; other writers' files are read by their own scale.
    const uint32_t scale = le32(off - 4);
    const uint64_t freq = scale > 0 ? static_cast<uint64_t>(le32(off)) * 100 / scale : 0;
    return freq <= 300000 ? static_cast<int>(freq) : 0;
}

void PatchVideoFreq(const char* path, int freq) {
    FILE* f = std::fopen(path, "r+b");
    if (f == nullptr) {
        return;
    }
    uint8_t head[1024];
    const size_t n = std::fread(head, 1, sizeof head, f);
    const int off = VideoRateOffset(head, n);
    if (off >= 0) {
        for (int i = 0; i < 4; ++i) {
            head[off + i] = static_cast<uint8_t>(static_cast<uint32_t>(freq) >> (8 * i));
        }
        std::fseek(f, off, SEEK_SET);
        std::fwrite(head + off, 1, 4, f);
    }
    std::fclose(f);
}
// Sound stamped further than this from the pictures runs on another clock: it is written as it
// comes.
constexpr int64_t kMaxAudioSkewUs = 5000000;
// A file closed at a split waits this long (by the new file's picture stamps) for the sound of
// its last moments that the source sends after the split's key frame.
constexpr int64_t kLateSoundUs = 2000000;
// A file whose first pictures have no stamps counts its pictures.
constexpr int64_t kPicturesBeforeClock = 3;

void WriteCurrent(FFMpegContext* ctx, AVFormatContext*, AVPacket* pkt) {
    WriteOne(ctx, pkt);
}

void WritePlain(FFMpegContext*, AVFormatContext* oc, AVPacket* pkt) {
    if (av_write_frame(oc, pkt) < 0) {
        OsDebugPrint("av_write_frame error (sound of a file closed at a split)");
    }
}

AviSoundOut CurrentSound(FFMpegContext* ctx) {
    return AviSoundOut{ctx->pOutFormatCtx, ctx->pOutAudioStream, &ctx->nAudioSampleCount, &WriteCurrent};
}

int64_t SamplesAt(int rate, int64_t fileUs) {
    return av_rescale(fileUs, rate, 1000000);
}

void DropHeldAudio(FFMpegContext* ctx) {
    for (AVPacket*& p : ctx->heldAudio) {
        av_packet_free(&p);
    }
    ctx->heldAudio.clear();
}

AVRational SoundStampBase(const FFMpegContext* ctx) {
    return ctx->pFormatCtx != nullptr ? ctx->pFormatCtx->streams[ctx->nAudioStreamIndex]->time_base
                                      : AVRational{1, 1000};
}

// Places sound by its stamp relative to the file's first picture.
void PlaceAudio(FFMpegContext* ctx, const AVPacket* pkt, int64_t at) {
    ctx->bAudioPlaced = true;
    AviPlaceSound(ctx, CurrentSound(ctx), pkt, SamplesAt(AudioSampleRate(ctx), CurrentFileUs(ctx, at)));
}

int64_t SoundLengthUs(const FFMpegContext* ctx, const AVPacket* pkt) {
    return AviSoundPacketSamples(ctx, ctx->pOutAudioStream, pkt) * 1000000 / AudioSampleRate(ctx);
}

// Places sound from the file's first picture on: what is stamped before it is left out (it
// belongs to no file, or to the one closed at a split).
void PlaceFromStart(FFMpegContext* ctx, const AVPacket* pkt, int64_t at) {
    const int64_t fileUs = CurrentFileUs(ctx, at);
    if (fileUs + SoundLengthUs(ctx, pkt) <= 0) {
        return;
    }
    AVPacket* head = nullptr;
    AVPacket* tail = nullptr;
    if (fileUs < 0 && AviSplitSound(ctx->pOutAudioStream, SoundStampBase(ctx), pkt,
                                    SamplesAt(AudioSampleRate(ctx), -fileUs), &head, &tail)) {
        PlaceAudio(ctx, tail, StampUs(ctx, tail, ctx->nAudioStreamIndex));
        av_packet_free(&head);
        av_packet_free(&tail);
        return;
    }
    PlaceAudio(ctx, pkt, at);
}

// Whether the pictures written cover a sound packet to its end: the last picture stands for its
// slot. Sound beyond it may belong to the next file.
bool PicturesCover(const FFMpegContext* ctx, const AVPacket* pkt, int64_t at) {
    return at + SoundLengthUs(ctx, pkt) <= ctx->nLastVideoTsUs + 100000000 / ctx->nSlotFreq;
}

// Writes the held sound that the pictures have reached, or all of it.
void ReleaseHeldAudio(FFMpegContext* ctx, bool all = false) {
    while (!ctx->heldAudio.empty() && (all || ctx->nSlotFreq > 0)) {
        AVPacket* front = ctx->heldAudio.front();
        const int64_t at = StampUs(ctx, front, ctx->nAudioStreamIndex);
        if (!all && (at == INT64_MIN || !PicturesCover(ctx, front, at))) {
            break;
        }
        if (ctx->nSlotFreq > 0) {
            PlaceFromStart(ctx, front, at);
        } else {
            AviWriteSound(ctx, CurrentSound(ctx), front);
        }
        av_packet_free(&front);
        ctx->heldAudio.pop_front();
    }
}

// Sound that stops while the pictures go on is filled with silence as they go, up to where sound
// still counts as on their clock: the file is whole up to then, a crash loses no more, and the
// end of a file has little left to fill.
void KeepSoundWithPictures(FFMpegContext* ctx) {
    if (ctx->bAudioPlaced && ctx->nSlotFreq > 0 && ctx->heldAudio.empty()) {
        const int64_t behind = CurrentFileUs(ctx, ctx->nLastVideoTsUs) - kMaxAudioSkewUs;
        AviFillSoundTo(ctx, CurrentSound(ctx), SamplesAt(AudioSampleRate(ctx), behind));
    }
}

// Keeps the latest sound that came before the file's first picture (the first picture then
// decides what of it the file holds).
void HoldBeforeFirstPicture(FFMpegContext* ctx, const AVPacket* pkt) {
    const int64_t at = StampUs(ctx, pkt, ctx->nAudioStreamIndex);
    AVPacket* copy = at != INT64_MIN ? av_packet_clone(pkt) : nullptr;
    if (copy == nullptr) {
        return;
    }
    ctx->heldAudio.push_back(copy);
    while (StampUs(ctx, ctx->heldAudio.front(), ctx->nAudioStreamIndex) < at - kLateSoundUs) {
        av_packet_free(&ctx->heldAudio.front());
        ctx->heldAudio.pop_front();
    }
}

// Sound goes in by its source time stamps, relative to the file's first picture: a stretch
// without sound is filled with silence, so each packet plays at its own time, however the
// pictures came. Sound ahead of the last picture waits for a picture that reaches it (at a split
// it belongs to the next file). Sound without stamps, or on a clock of its own, is written as it
// comes.
void RecordAudio(FFMpegContext* ctx, const AVPacket* pkt) {
    const int64_t at = StampUs(ctx, pkt, ctx->nAudioStreamIndex);
    if (at != INT64_MIN && ctx->nSlotFreq == 0 && ctx->nVideoFrameCount < kPicturesBeforeClock) {
        // The file's clock starts at its first stamped picture, which may come second.
        HoldBeforeFirstPicture(ctx, pkt);
        return;
    }
    const bool onClock = at != INT64_MIN && ctx->nSlotFreq > 0 && ctx->nLastVideoTsUs != INT64_MIN;
    const int64_t fileUs = onClock ? CurrentFileUs(ctx, at) : 0;
    if (!onClock || fileUs < -kMaxAudioSkewUs ||
        fileUs > CurrentFileUs(ctx, ctx->nLastVideoTsUs) + kMaxAudioSkewUs) {
        ReleaseHeldAudio(ctx, true);
        AviWriteSound(ctx, CurrentSound(ctx), pkt);
        return;
    }
    if (fileUs + SoundLengthUs(ctx, pkt) <= 0) {
        return;  // before the file's first picture, and no file closed at a split takes it
    }
    if (PicturesCover(ctx, pkt, at) && ctx->heldAudio.empty()) {
        PlaceFromStart(ctx, pkt, at);
        return;
    }
    AVPacket* copy = av_packet_clone(pkt);
    if (copy != nullptr) {
        ctx->heldAudio.push_back(copy);
    }
}
}  // namespace

// A file closed at a split whose last sound may still come: its pictures are complete and named,
// its output stays open for the sound stamped before its end.
struct AviClosingFile {
    AVFormatContext* oc = nullptr;
    AVStream* audio = nullptr;
    int64_t audioSamples = 0;
    int freq = 0;
    int64_t baseSlot = 0;
    int64_t baseTsUs = 0;
    int64_t endTsUs = 0;     // the stamp its pictures end at
    int64_t endSamples = 0;  // its sound's length
};

namespace {
AviSoundOut ClosingSound(AviClosingFile* c) {
    return AviSoundOut{c->oc, c->audio, &c->audioSamples, &WritePlain};
}

// Fills the closing file's sound to the end of its pictures and finishes it.
void FinishClosing(FFMpegContext* ctx) {
    AviClosingFile* c = ctx->pClosing;
    if (c == nullptr) {
        return;
    }
    ctx->pClosing = nullptr;
    AviFillSoundTo(ctx, ClosingSound(c), c->endSamples);
    av_write_trailer(c->oc);
    CloseFormat(c->oc);
    delete c;
}

// Sound of the file closed at a split, which comes after the split's key frame: into that file,
// by its stamp. True when the packet went there whole; *rest receives the part of a packet that
// reaches past the file's end (sampled sound only).
bool RouteToClosing(FFMpegContext* ctx, const AVPacket* pkt, AVPacket** rest) {
    *rest = nullptr;
    AviClosingFile* c = ctx->pClosing;
    if (c == nullptr) {
        return false;
    }
    const int64_t at = StampUs(ctx, pkt, ctx->nAudioStreamIndex);
    if (at == INT64_MIN || at >= c->endTsUs) {
        FinishClosing(ctx);  // its sound has all come
        return false;
    }
    if (at < c->endTsUs - kMaxAudioSkewUs) {
        return false;
    }
    const AviSoundOut out = ClosingSound(c);
    const int rate = c->audio->codecpar->sample_rate;
    const int64_t target = SamplesAt(rate, FileUs(c->freq, c->baseSlot, c->baseTsUs, at));
    AVPacket* head = nullptr;
    if (AviSplitSound(c->audio, SoundStampBase(ctx), pkt, SamplesAt(rate, c->endTsUs - at), &head, rest)) {
        AviPlaceSound(ctx, out, head, target);
        av_packet_free(&head);
        FinishClosing(ctx);
        return false;
    }
    if (c->audioSamples < c->endSamples) {
        AviPlaceSound(ctx, out, pkt, target);
    }
    return true;
}

// The last slot of a file closed now: its last picture's, or at a split the one before the
// key frame that starts the next file, so the file spans the time until then.
int64_t EndSlot(const FFMpegContext* ctx) {
    const int64_t own = ctx->nLastSlot + 1;
    const int64_t key = ctx->nSplitKeyTsUs;
    if (ctx->nSlotFreq == 0 || key == INT64_MIN || ctx->nLastVideoTsUs == INT64_MIN ||
        key < ctx->nLastVideoTsUs || key - ctx->nLastVideoTsUs > MaxStepUs()) {
        return own;
    }
    return std::max(own, SlotOf(ctx->nSlotFreq, ctx->nBaseSlot, ctx->nBaseTsUs, key));
}

// Writes an empty video chunk into the last slot: the last picture is held until the end.
void PadVideoTo(FFMpegContext* ctx, int64_t endSlot) {
    if (endSlot - 1 <= ctx->nLastSlot) {
        return;
    }
    AVPacket* pad = av_packet_alloc();
    if (pad != nullptr) {
        pad->stream_index = ctx->pOutVideoStream->index;
        pad->pts = pad->dts = endSlot - 1;
        pad->duration = 1;
        WriteOne(ctx, pad);
        av_packet_free(&pad);
    }
    ctx->nLastSlot = endSlot - 1;
}

// Ends the sound of the file being closed at the end of its pictures. Held sound stamped
// before the end goes in; the rest is kept for the next file at a split, else dropped.
// Returns the sound's length in samples.
int64_t EndSound(FFMpegContext* ctx, int64_t endSlot, bool split) {
    if (ctx->pOutAudioStream == nullptr || ctx->nSlotFreq == 0) {
        if (!split) {
            DropHeldAudio(ctx);
        }
        return 0;
    }
    const int64_t endUs = endSlot * 100000000 / ctx->nSlotFreq;
    while (!ctx->heldAudio.empty()) {
        AVPacket* front = ctx->heldAudio.front();
        const int64_t at = StampUs(ctx, front, ctx->nAudioStreamIndex);
        if (CurrentFileUs(ctx, at) >= endUs) {
            break;
        }
        ctx->heldAudio.pop_front();
        AVPacket* head = nullptr;
        AVPacket* tail = nullptr;
        const int64_t endTsUs = at + endUs - CurrentFileUs(ctx, at);
        if (AviSplitSound(ctx->pOutAudioStream, SoundStampBase(ctx), front,
                          SamplesAt(AudioSampleRate(ctx), endTsUs - at), &head, &tail)) {
            PlaceAudio(ctx, head, at);
            av_packet_free(&head);
            av_packet_free(&front);
            ctx->heldAudio.push_front(tail);  // the next file's
            break;
        }
        PlaceAudio(ctx, front, at);
        av_packet_free(&front);
    }
    if (!split) {
        DropHeldAudio(ctx);
    }
    return ctx->bAudioPlaced ? SamplesAt(AudioSampleRate(ctx), endUs) : 0;
}
}  // namespace

int FFMpegComputeVideoFreq(int64_t frames, int64_t elapsedMs, int64_t audioSamples, int audioRate,
                           int64_t videoSteps, int64_t videoStepUs) {
    int64_t freq = 24;
    if (videoSteps > 0 && videoStepUs > 0) {
        // The time the frames stand for, not the time the file was open nor the sound's: a
        // source that stalls, or whose video comes in a burst or its sound with gaps, keeps its
        // own pace instead of turning into slow or fast motion.
        freq = videoSteps * 100000000 / videoStepUs;
    } else if (audioSamples > 0 && audioRate > 0) {
        freq = frames * 100 * audioRate / audioSamples;
    } else if (elapsedMs > 0) {
        freq = frames * 100000 / elapsedMs;
    }
    if (freq < 1 || freq > 300000) {
        OsDebugPrint("nVideoFreq:%d  nVideoFreq error===============", static_cast<int>(freq));
        freq = 3000;
    }
    return static_cast<int>(freq);
}

int FFMpegStartSaveAvi(FFMpegContext* ctx, const char* path) {
    if (ctx == nullptr || path == nullptr || ctx->bRecording.load()) {
        return -1;
    }
    std::lock_guard avi(AviLock());
    std::lock_guard rec(ctx->recordMutex);
    ctx->nVideoFrameCount = 0;
    ctx->bRecordHasVideo = 0;
    ctx->nAudioSampleCount = 0;
    ctx->nRecordWriteError = 0;
    ctx->bRecordOnDisk = 0;
    ctx->recordVideoKeys.clear();
    ctx->nRecordStartTick = OsGetTickCount();
    ctx->nLastFlushTick = OsGetTickCount();
    ctx->nSlotFreq = 0;
    ctx->nBaseTsUs = INT64_MIN;
    ctx->nBaseSlot = 0;
    ctx->nLastSlot = -1;
    ctx->nLastVideoTsUs = INT64_MIN;
    ctx->nFirstVideoTsUs = INT64_MIN;
    ctx->bAudioPlaced = false;
    // Sound held at a split stays for this file; a file closed at the split stays open for its own.
    OsStrncpy(ctx->szSavePath, path, sizeof ctx->szSavePath);

    const AVOutputFormat* fmt = av_guess_format(nullptr, path, nullptr);
    if (fmt == nullptr || avformat_alloc_output_context2(&ctx->pOutFormatCtx, fmt, nullptr, path) < 0) {
        ctx->pOutFormatCtx = nullptr;
        return -1;
    }
    const bool hasAudio = ctx->nAudioStreamIndex >= 0 && ctx->nAudioCodecId != AV_CODEC_ID_NONE;
    bool ok = true;
    if (ctx->nVideoStreamIndex != 0 && hasAudio) {
        ctx->pOutAudioStream = AddAviAudioStream(ctx, ctx->pOutFormatCtx);
        ctx->pOutVideoStream = AddAviVideoStream(ctx, ctx->pOutFormatCtx);
        ok = ctx->pOutAudioStream != nullptr && ctx->pOutVideoStream != nullptr;
    } else {
        ctx->pOutVideoStream = AddAviVideoStream(ctx, ctx->pOutFormatCtx);
        ok = ctx->pOutVideoStream != nullptr;
        if (ok && hasAudio) {
            // Audio the AVI cannot carry leaves a video-only recording.
            ctx->pOutAudioStream = AddAviAudioStream(ctx, ctx->pOutFormatCtx);
        }
    }
    if (ok && !(fmt->flags & AVFMT_NOFILE)) {
        ok = avio_open(&ctx->pOutFormatCtx->pb, path, AVIO_FLAG_WRITE) >= 0;
    }
    if (ok) {
        ok = avformat_write_header(ctx->pOutFormatCtx, nullptr) >= 0;
    }
    if (!ok) {
        OsDebugPrint("FFMpegStartSaveAvi fail %s", path);
        FreeOutput(ctx);
        std::remove(path);
        return -1;
    }
    ctx->bRecording = 1;
    return 0;
}

void FFMpegSetSplitKeyFrame(FFMpegContext* ctx, const AVPacket* pkt) {
    std::lock_guard rec(ctx->recordMutex);
    ctx->bSplitPending = pkt != nullptr;
    ctx->nSplitKeyTsUs = pkt != nullptr ? StampUs(ctx, pkt, ctx->nVideoStreamIndex) : INT64_MIN;
}

void FFMpegWriteRecordPacket(FFMpegContext* ctx, const AVPacket* pkt) {
    if (!ctx->bRecording.load() || ctx->pOutFormatCtx == nullptr || ctx->nRecordWriteError.load() != 0) {
        return;
    }
    const bool isVideo = pkt->stream_index == ctx->nVideoStreamIndex && ctx->pOutVideoStream != nullptr;
    const bool isAudio = pkt->stream_index == ctx->nAudioStreamIndex && ctx->pOutAudioStream != nullptr;
    if (!isVideo && !isAudio) {
        return;
    }
    AVPacket* rest = nullptr;
    if (isAudio && RouteToClosing(ctx, pkt, &rest)) {
        return;
    }
    if (rest != nullptr) {
        FFMpegWriteRecordPacket(ctx, rest);  // the part stamped from the next file's start
        av_packet_free(&rest);
        return;
    }
    if (isVideo && ctx->pClosing != nullptr) {
        const int64_t us = StampUs(ctx, pkt, ctx->nVideoStreamIndex);
        if (us == INT64_MIN || us < ctx->pClosing->endTsUs || us - ctx->pClosing->endTsUs >= kLateSoundUs) {
            FinishClosing(ctx);  // what is still missing of its sound is not coming
        }
    }
    NoteStreamStamp(ctx, pkt);
    // The file starts at a video key frame. Sound that comes before it may be stamped after it.
    if (ctx->nVideoFrameCount == 0 && !(isVideo && (pkt->flags & AV_PKT_FLAG_KEY) != 0)) {
        if (isAudio) {
            HoldBeforeFirstPicture(ctx, pkt);
        }
        return;
    }
    if (ctx->nVideoFrameCount == 0 && !ctx->bFlushingPreSave) {
        ctx->nRecordStartTick = OsGetTickCount();
    }
    if (isAudio) {
        RecordAudio(ctx, pkt);
        FlushIfDue(ctx);
        return;
    }
    AVPacket* out = av_packet_alloc();
    if (out == nullptr) {
        return;
    }
    if (ctx->nVideoCodecId == AV_CODEC_ID_MJPEG &&
        !MjpegIsWholeJpeg(pkt->data, static_cast<size_t>(pkt->size))) {
        // RFC 2435 payloads are stored as complete JPEG pictures; continuation fragments are
        // not frames of their own.
        if (pkt->size < 4 || (pkt->data[1] | pkt->data[2] | pkt->data[3]) != 0) {
            av_packet_free(&out);
            return;
        }
        const std::vector<uint8_t> jpeg = RtpJpegToJpeg(pkt->data, static_cast<size_t>(pkt->size));
        if (jpeg.empty() || av_new_packet(out, static_cast<int>(jpeg.size())) < 0) {
            av_packet_free(&out);
            return;
        }
        std::memcpy(out->data, jpeg.data(), jpeg.size());
        out->flags = AV_PKT_FLAG_KEY;
    } else if (av_packet_ref(out, pkt) < 0) {
        av_packet_free(&out);
        return;
    }
    out->pos = -1;
    // The slot is the AVI clock: the muxer fills the slots a picture skips with empty chunks,
    // which players take for the previous picture held.
    out->stream_index = ctx->pOutVideoStream->index;
    ctx->nLastSlot = NextVideoSlot(ctx, pkt);
    out->pts = out->dts = ctx->nLastSlot;
    out->duration = 1;
    ++ctx->nVideoFrameCount;
    ctx->bRecordHasVideo = 1;
    if (ctx->pAnnexbFilter != nullptr) {
        if (av_bsf_send_packet(ctx->pAnnexbFilter, out) >= 0) {
            while (av_bsf_receive_packet(ctx->pAnnexbFilter, out) >= 0) {
                out->stream_index = ctx->pOutVideoStream->index;
                WriteOne(ctx, out);
                av_packet_unref(out);
            }
        }
    } else {
        WriteOne(ctx, out);
    }
    av_packet_free(&out);
    if (ctx->nRecordWriteError.load() != 0) {
        return;  // what the file holds is read from the disk when it ends
    }
    ReleaseHeldAudio(ctx);
    KeepSoundWithPictures(ctx);
    FlushIfDue(ctx);
}

int FFMpegStopSaveAvi(FFMpegContext* ctx, int64_t* frames, int* seconds) {
    if (frames != nullptr) {
        *frames = 0;
    }
    if (seconds != nullptr) {
        *seconds = 0;
    }
    if (ctx == nullptr) {
        return -1;
    }
    std::lock_guard avi(AviLock());
    std::lock_guard rec(ctx->recordMutex);
    if (!ctx->bRecording.load()) {
        return -1;
    }
    FinishClosing(ctx);
    ctx->bRecording = 0;
    ctx->bRecordHasVideo = 0;
    int64_t written = ctx->nVideoFrameCount;
    const bool split = ctx->bSplitPending;
    // After a failed write nothing more goes into the file: it is ended from what it holds on the
    // disk, as the muxer's trailer cannot reach it.
    const bool failed = ctx->nRecordWriteError.load() != 0;
    const bool whole = written > 0 && !failed;
    const int64_t endSlot = whole ? EndSlot(ctx) : 0;
    if (whole) {
        PadVideoTo(ctx, endSlot);
    }
    const int64_t soundEnd = whole ? EndSound(ctx, endSlot, split) : 0;
    if (!whole && !split) {
        DropHeldAudio(ctx);
    }
    const int freq = CurrentFreq(ctx, OsGetTickCount());
    int64_t slots = ctx->nSlotFreq > 0 ? endSlot : written;
    if (whole && split && soundEnd > ctx->nAudioSampleCount && ctx->pOutFormatCtx->pb != nullptr) {
        // The source sends the sound of a file's last moments after the key frame that starts
        // the next: the file, complete in its pictures and rate, stays open for that sound.
        avio_flush(ctx->pOutFormatCtx->pb);
        PatchVideoFreq(ctx->szSavePath, freq);
        auto* c = new AviClosingFile;
        c->oc = ctx->pOutFormatCtx;
        c->audio = ctx->pOutAudioStream;
        c->audioSamples = ctx->nAudioSampleCount;
        c->freq = ctx->nSlotFreq;
        c->baseSlot = ctx->nBaseSlot;
        c->baseTsUs = ctx->nBaseTsUs;
        c->endTsUs = ctx->nBaseTsUs + (endSlot - ctx->nBaseSlot) * 100000000 / ctx->nSlotFreq;
        c->endSamples = soundEnd;
        ctx->pClosing = c;
        ctx->pOutFormatCtx = nullptr;
        FreeOutput(ctx);
    } else {
        if (whole) {
            AviFillSoundTo(ctx, CurrentSound(ctx), soundEnd);
        }
        av_write_trailer(ctx->pOutFormatCtx);
        FreeOutput(ctx);
    }
    if (failed) {
        AviCutEnd end;
        if (FFMpegEndFailedAvi(ctx->szSavePath, ctx->recordVideoKeys, &end)) {
            written = end.pictures;
            slots = end.videoChunks;
        } else {
            written = 0;
        }
        OsDebugPrint("%s ends after a failed write: %lld pictures%s", ctx->szSavePath,
                     static_cast<long long>(written), end.indexed || written == 0 ? "" : ", no index yet");
    }
    ctx->recordVideoKeys.clear();
    if (written == 0) {
        // A header without a picture is no recording: nothing could play it.
        std::remove(ctx->szSavePath);
        return 0;
    }
    PatchVideoFreq(ctx->szSavePath, freq);
    if (frames != nullptr) {
        *frames = written;
    }
    if (seconds != nullptr) {
        *seconds = static_cast<int>(slots * 100 / freq + 1);
    }
    return 0;
}

void FFMpegFinishClosingAvi(FFMpegContext* ctx) {
    std::lock_guard rec(ctx->recordMutex);
    FinishClosing(ctx);
    if (!ctx->bRecording.load()) {
        DropHeldAudio(ctx);
    }
}

int FFMpegSetPreSave(FFMpegContext* ctx, int seconds) {
    ctx->nPreSaveSec = seconds < 0 ? 0 : seconds;
    return 0;
}

void FFMpegPreSaveAndRecord(FFMpegContext* ctx, const AVPacket* pkt, PreSaveState* state,
                            const char* logPrefix) {
    const int len = ctx->nPreSaveSec.load();
    const bool p2p = std::strcmp(logPrefix, "P2p") == 0;
    // Read once: a recording that starts while this packet is handled must find it either in the
    // buffer it flushes or written after that flush, never written first and buffered as well.
    const bool recording = ctx->bRecording.load();
    if (!recording) {
        // The stream's rate is known when a recording starts. A file closed at a split whose
        // successor did not start gets no more sound.
        std::lock_guard rec(ctx->recordMutex);
        NoteStreamStamp(ctx, pkt);
        FFMpegFinishClosingAvi(ctx);
    }
    if (len <= 0) {
        if (state->nStartTick != 0) {
            ClearPreSaveAVPktList(ctx);
            state->nStartTick = 0;
        }
    } else if (!recording) {
        const int64_t now = OsGetTickCount();
        if (state->nStartTick == 0) {
            state->nStartTick = now;
        }
        if (now - state->nStartTick >= static_cast<int64_t>(len) * 1000) {
            state->nStartTick = now - static_cast<int64_t>(len) * 1000;
            AVPacket* oldest = PopPreSaveAVPktList(ctx);
            if (oldest != nullptr) {
                FreeAVPkt(oldest);
            }
        }
        PushPreSaveAVPktList(ctx, pkt);
    } else if (state->nStartTick != 0) {
        const int64_t now = OsGetTickCount();
        const int count = GetPreSaveAVPktListElmCount(ctx);
        OsDebugPrint(p2p ? "%s PreSave Record start %d second(s) %d nPreFrameCount:%d"
                         : "%s PreSave Record start %d second(s) %d, nPreFrameCount:%d",
                     logPrefix, len, static_cast<int>(now / 1000), count);
        {
            std::lock_guard rec(ctx->recordMutex);
            const int64_t window = static_cast<int64_t>(len) * 1000;
            ctx->nRecordStartTick = now - state->nStartTick < window ? state->nStartTick : now - window;
            ctx->bFlushingPreSave = 1;
            while (AVPacket* p = PopPreSaveAVPktList(ctx)) {
                FFMpegWriteRecordPacket(ctx, p);
                FreeAVPkt(p);
            }
            ctx->bFlushingPreSave = 0;
        }
        OsDebugPrint(p2p ? "%s PreSave Record end   %d second(s) %d nPreFrameCount:%d"
                         : "%s PreSave Record end   %d second(s) %d, nPreFrameCount:%d",
                     logPrefix, len, static_cast<int>(OsGetTickCount() / 1000), count);
        state->nStartTick = 0;
    }
    if (recording) {
        std::lock_guard rec(ctx->recordMutex);
        FFMpegWriteRecordPacket(ctx, pkt);
    }
}

namespace {
// Index of the last video frame of a file, -1 when unknown. Frames count from 0; the index
// knows the exact count where the whole-second duration does not.
int64_t LastFrameIndex(const FFMpegContext* ctx) {
    if (ctx->nVideoFrameTotal > 0) {
        return ctx->nVideoFrameTotal - 1;
    }
    return ctx->nDuration * ctx->nFrameRateNum / ctx->nFrameRateDen - 1;
}
}  // namespace

namespace {
// Posts a seek and a step to the same target; it replaces a request still pending.
void RequestFrame(FFMpegContext* ctx, int64_t target, FFMpegSeekMode mode = kSeekToTime, int64_t count = 0) {
    std::lock_guard lock(ctx->decodeList.lock);
    ctx->nStepTarget = target;
    ctx->bStepPending = 1;
    ctx->nSeekTarget = target;
    ctx->nSeekMode = mode;
    ctx->nSeekCount = count;
    ctx->bSeekPending = 1;
    ++ctx->nSeekRequest;
}

// Where steps start: the slot the player shows (inside a held stretch it lies past the last
// picture's own slot), else the last picture decoded.
int64_t StepBase(const FFMpegContext* ctx) {
    const int64_t shown = ctx->nShownSlot.load();
    return shown >= 0 ? shown : ctx->nLastVideoPts.load();
}
}  // namespace

int FFMpegSeekTime(FFMpegContext* ctx, int seconds) {
    if (ctx->nDuration < 5) {
        return 0;
    }
    int64_t target = static_cast<int64_t>(seconds) * ctx->nFrameRateNum / ctx->nFrameRateDen;
    // At or past the end no frame would ever reach the target: the last frame is shown instead.
    const int64_t lastFrame = LastFrameIndex(ctx);
    if (lastFrame >= 0 && target > lastFrame) {
        target = lastFrame;
    }
    // The decoder withholds pictures until the target, so the seek lands exactly.
    RequestFrame(ctx, target);
    return seconds;
}

int FFMpegNextStep(FFMpegContext* ctx, int amount, int inSeconds) {
    if (ctx->bStepPending.load()) {
        return -1;
    }
    const int64_t last = StepBase(ctx);
    OsDebugPrint("Next Step aaaaaaaaaaaaaaaaaaaaaaaaaaaa:%d", static_cast<int>(last));
    if (!inSeconds) {
        // A step in frames moves over pictures: in a held stretch the next one may be many
        // slots on.
        RequestFrame(ctx, last, kSeekPicturesForward, amount);
        return 1;
    }
    int64_t target = last + amount * ctx->nFrameRateNum / ctx->nFrameRateDen;
    const int64_t lastFrame = LastFrameIndex(ctx);
    if (lastFrame >= 0 && target > lastFrame) {
        target = lastFrame;
    }
    RequestFrame(ctx, target);
    return 1;
}

int FFMpegLastStep(FFMpegContext* ctx, int amount, int inSeconds) {
    if (ctx->bStepPending.load()) {
        return -1;
    }
    const int64_t last = StepBase(ctx);
    OsDebugPrint("Last Step aaaaaaaaaaaaaaaaaaaaaaaaaaaa:%d", static_cast<int>(last));
    if (!inSeconds) {
        RequestFrame(ctx, last, kSeekPicturesBack, amount);
        return 1;
    }
    RequestFrame(ctx, std::max<int64_t>(0, last - amount * ctx->nFrameRateNum / ctx->nFrameRateDen));
    return 1;
}

namespace {
struct FinishIo {
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    AVPacket* pkt = av_packet_alloc();
    ~FinishIo() {
        av_packet_free(&pkt);
        if (out != nullptr) {
            avio_closep(&out->pb);
            avformat_free_context(out);
        }
        avformat_close_input(&in);
    }
};
}  // namespace

int FFMpegFinishCutAvi(const char* path, const char* tmpPath, int* seconds) {
    FinishIo io;
    if (io.pkt == nullptr || avformat_open_input(&io.in, path, nullptr, nullptr) < 0 ||
        avformat_find_stream_info(io.in, nullptr) < 0 ||
        avformat_alloc_output_context2(&io.out, nullptr, "avi", tmpPath) < 0) {
        return -1;
    }
    // Input stream index -> output stream index, -1 for streams left out.
    std::vector<int> map(io.in->nb_streams, -1);
    int videoIn = -1;
    for (unsigned i = 0; i < io.in->nb_streams; ++i) {
        const AVStream* src = io.in->streams[i];
        const AVMediaType type = src->codecpar->codec_type;
        if ((type != AVMEDIA_TYPE_VIDEO || videoIn >= 0) && type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        AVStream* st = avformat_new_stream(io.out, nullptr);
        if (st == nullptr || avcodec_parameters_copy(st->codecpar, src->codecpar) < 0) {
            return -1;
        }
        st->id = src->id;
        if (type == AVMEDIA_TYPE_VIDEO) {
            videoIn = static_cast<int>(i);
            st->codecpar->codec_tag = AviVideoFourCC(st->codecpar->codec_id);
            st->time_base = kAviVideoTimeBase;
        } else {
            SetAviAudioParams(st->codecpar);
            st->time_base = src->time_base;
        }
        map[i] = st->index;
    }
    if (videoIn < 0 || avio_open(&io.out->pb, tmpPath, AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(io.out, nullptr) < 0) {
        return -1;
    }
    // Each picture keeps its slot: the empty chunks between pictures (a held picture) are
    // written again by the muxer, so the file keeps its length and its sound stays in step.
    int64_t slots = 0;
    double audioEnd = 0;
    bool written = false;
    while (av_read_frame(io.in, io.pkt) >= 0) {
        const int si = io.pkt->stream_index;
        // The chunk the crash cut short is left out: it would not decode.
        if (map[si] < 0 || (io.pkt->flags & AV_PKT_FLAG_CORRUPT) != 0) {
            av_packet_unref(io.pkt);
            continue;
        }
        AVStream* st = io.out->streams[map[si]];
        io.pkt->pos = -1;
        if (si == videoIn) {
            const int64_t slot = io.pkt->dts != AV_NOPTS_VALUE ? io.pkt->dts : io.pkt->pts;
            io.pkt->pts = io.pkt->dts = slot != AV_NOPTS_VALUE && slot >= slots ? slot : slots;
            io.pkt->duration = 1;
            slots = io.pkt->dts + 1;
        } else {
            const AVRational tb = io.in->streams[si]->time_base;
            if (io.pkt->pts != AV_NOPTS_VALUE) {
                audioEnd = std::max(audioEnd, (io.pkt->pts + io.pkt->duration) * av_q2d(tb));
            }
            av_packet_rescale_ts(io.pkt, tb, st->time_base);
        }
        io.pkt->stream_index = st->index;
        written = av_write_frame(io.out, io.pkt) >= 0 || written;
        av_packet_unref(io.pkt);
    }
    if (slots == 0 || !written || av_write_trailer(io.out) < 0) {
        return -1;
    }
    avio_closep(&io.out->pb);
    int freq = ReadVideoFreq(path);
    if (freq == kAviVideoTimeBase.den && audioEnd > 0) {
        // Cut before the writer first stored its rate: the audio clock gives the length.
        freq = static_cast<int>(static_cast<double>(slots) * 100 / audioEnd);
    }
    if (freq < 1 || freq > 300000) {
        freq = kAviVideoTimeBase.den;
    }
    PatchVideoFreq(tmpPath, freq);
    if (seconds != nullptr) {
        // Counted as the writer counts a closed file: whole seconds, plus one.
        *seconds = static_cast<int>(slots * 100 / freq + 1);
    }
    return 0;
}
