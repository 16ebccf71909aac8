#include "media/AviSoundPlacement.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <vector>

#include "media/AviOutput.h"
#include "media/AviSlotClock.h"
#include "media/FFMpegContext.h"
#include "media/SenderSync.h"

namespace ztx::avi {

namespace {
// A file whose first pictures have no stamps counts its pictures.
constexpr int64_t kPicturesBeforeClock = 3;

void WriteCurrent(FFMpegContext* ctx, AVFormatContext*, AVPacket* pkt) {
    WriteOne(ctx, pkt);
}

// Whether a coded frame whose stamp lies behind samples before the end of the sound written still
// goes in: when late by no more than half of it, as the silence before a frame counts half a frame
// as a whole one (a stream stamped half a frame off the file's start would else lose every other
// frame to silence).
bool TakesLateFrame(int rate, int64_t samples, int64_t behind) {
    return behind <= rate / 50 || behind <= samples / 2;
}
}  // namespace

bool StartTakesFrame(int rate, int64_t startUs, int64_t at, int64_t samples) {
    return TakesLateFrame(rate, samples, -SamplesAt(rate, at - startUs));
}

AviSoundOut CurrentSound(FFMpegContext* ctx) {
    return AviSoundOut{ctx->pOutFormatCtx, ctx->pOutAudioStream, &ctx->nAudioSampleCount, &WriteCurrent};
}

bool WriteWhatIsNotPast(FFMpegContext* ctx, const AviSoundOut& out, const AVPacket* pkt, int64_t behind) {
    AVPacket* head = nullptr;
    AVPacket* tail = nullptr;
    if (AviSplitSound(out.st, SoundStampBase(ctx), pkt, behind, &head, &tail)) {
        AviWriteSound(ctx, out, tail);
        av_packet_free(&head);
        av_packet_free(&tail);
        return true;
    }
    const int rate = out.st->codecpar->sample_rate;
    if (TakesLateFrame(rate, AviSoundPacketSamples(ctx, out.st, pkt), behind)) {
        AviWriteSound(ctx, out, pkt);  // a coded frame, late by no more than half of it
        return true;
    }
    return false;
}

int64_t SamplesAt(int rate, int64_t fileUs) {
    return av_rescale(fileUs, rate, 1000000);
}

void DropHeldAudio(FFMpegContext* ctx) {
    for (AVPacket*& p : ctx->heldAudio) {
        av_packet_free(&p);
    }
    ctx->heldAudio.clear();
    for (AVPacket*& p : ctx->soundOnNextClock) {
        av_packet_free(&p);
    }
    ctx->soundOnNextClock.clear();
    ctx->nLastSoundTsUs = INT64_MIN;
    ctx->nClockMovedToUs = INT64_MIN;
    ctx->nSoundMovedFromUs = INT64_MIN;
    ctx->nFarSoundPictureUs = INT64_MIN;
    ctx->nSoundLeapUs = 0;
    ctx->nPictureAtSoundUs = INT64_MIN;
}

bool SoundAwaitsReports(const FFMpegContext* ctx) {
    return !ctx->bAudioPlaced && ctx->pSenderSync != nullptr && ctx->pSenderSync->HoldsSound();
}

AVRational SoundStampBase(const FFMpegContext* ctx) {
    return ctx->pFormatCtx != nullptr ? ctx->pFormatCtx->streams[ctx->nAudioStreamIndex]->time_base
                                      : AVRational{1, 1000};
}

namespace {
// Where a sound stamp sits in the file: by the pictures' clock, moved by the sound's own shift
// while its stamps run on a clock of their own.
int64_t SoundFileUs(const FFMpegContext* ctx, int64_t at) {
    return CurrentFileUs(ctx, at) + ctx->nAudioShiftUs;
}

int64_t SoundLengthUs(const FFMpegContext* ctx, const AVPacket* pkt) {
    return AviSoundPacketSamples(ctx, ctx->pOutAudioStream, pkt) * 1000000 / AudioSampleRate(ctx);
}

// Places sound by its stamp relative to the file's first picture. Sound whose place was passed
// already (its stamps moved back: a sender report re-syncing the sound) is not written late: what
// of it falls where sound is written already is left out, so the rest sits at its place.
void PlaceAudio(FFMpegContext* ctx, const AVPacket* pkt, int64_t at) {
    ctx->bAudioPlaced = true;
    const int rate = AudioSampleRate(ctx);
    const int64_t fileUs = SoundFileUs(ctx, at);
    const int64_t target = SamplesAt(rate, fileUs);
    const int64_t behind = ctx->nAudioSampleCount - target;
    const AviSoundOut out = CurrentSound(ctx);
    const int64_t samples = AviSoundPacketSamples(ctx, ctx->pOutAudioStream, pkt);
    const int64_t lengthUs = samples * 1000000 / rate;
    // A coded frame sits up to half of it off its stamp: there a stamp that wanders by a sample
    // would add a frame of silence or leave one out. One that goes on from the frame before
    // goes on in the file while it stays within that half and a quarter.
    const bool goesOn = ctx->pOutAudioStream->codecpar->codec_id == AV_CODEC_ID_AAC &&
                        ctx->nPlacedSoundEndSamples == ctx->nAudioSampleCount &&
                        std::llabs(fileUs - ctx->nPlacedSoundEndUs) < lengthUs / 4 &&
                        std::llabs(behind) < samples * 3 / 4;
    ctx->nPlacedSoundEndUs = fileUs + lengthUs;
    if (goesOn) {
        AviWriteSound(ctx, out, pkt);
        ctx->nPlacedSoundEndSamples = ctx->nAudioSampleCount;
        return;
    }
    if (behind <= rate / 50) {
        AviPlaceSound(ctx, out, pkt, target);
        ctx->nPlacedSoundEndSamples = ctx->nAudioSampleCount;
        return;
    }
    // Left out: what comes next is judged by its stamp.
    ctx->nPlacedSoundEndSamples = WriteWhatIsNotPast(ctx, out, pkt, behind) ? ctx->nAudioSampleCount : -1;
}

// Places sound from the file's first picture on: what is stamped before it is left out (it
// belongs to no file, or to the one closed at a split).
void PlaceFromStart(FFMpegContext* ctx, const AVPacket* pkt, int64_t at) {
    const int64_t fileUs = SoundFileUs(ctx, at);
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

// The sound runs on a clock of its own from sound stamped at fileUs: it goes on from the sound
// written so far.
void GoOnFromWritten(FFMpegContext* ctx, int64_t fileUs) {
    const int64_t goOnUs = ctx->nAudioSampleCount * 1000000 / AudioSampleRate(ctx);
    ctx->nAudioShiftUs += goOnUs - fileUs;
}

// Whether the pictures written cover a sound packet to its end: the last picture stands for its
// slot. Sound beyond it may belong to the next file.
bool PicturesCover(const FFMpegContext* ctx, const AVPacket* pkt, int64_t at) {
    return SoundFileUs(ctx, at) + SoundLengthUs(ctx, pkt) <=
           CurrentFileUs(ctx, ctx->nLastVideoTsUs) + SlotUs();
}
}  // namespace

// Writes the held sound that the pictures have reached, or all of it.
void ReleaseHeldAudio(FFMpegContext* ctx, bool all) {
    if (ctx->nFarSoundPictureUs != INT64_MIN && (all || ctx->nFarSoundPictureUs != ctx->nLastVideoTsUs)) {
        // Sound held far ahead of the pictures that a new picture did not come near: it runs on
        // a clock of its own.
        ctx->nFarSoundPictureUs = INT64_MIN;
        if (!ctx->heldAudio.empty() && ctx->nSlotFreq > 0 && ctx->nLastVideoTsUs != INT64_MIN) {
            const int64_t fileUs =
                SoundFileUs(ctx, StampUs(ctx, ctx->heldAudio.front(), ctx->nAudioStreamIndex));
            if (fileUs > CurrentFileUs(ctx, ctx->nLastVideoTsUs) + kMaxAudioSkewUs) {
                GoOnFromWritten(ctx, fileUs);
            }
        }
    }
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

// Sound that stops while the pictures go on is filled with silence as they go, up to where late
// sound may still come for: the file is whole up to then, a crash loses no more, and the end of a
// file has little left to fill.
void KeepSoundWithPictures(FFMpegContext* ctx) {
    if (ctx->bAudioPlaced && ctx->nSlotFreq > 0 && ctx->heldAudio.empty()) {
        const int64_t behind = CurrentFileUs(ctx, ctx->nLastVideoTsUs) - kSoundLateUs;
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
// it belongs to the next file), so a file's sound never runs past its pictures. Sound stamped
// further than kMaxAudioSkewUs from the pictures runs on a clock of its own: it goes on from the
// sound written so far, shifted by as much, until its stamps jump again. Sound without stamps is
// written as it comes.
void RecordAudio(FFMpegContext* ctx, const AVPacket* pkt) {
    const int64_t at = StampUs(ctx, pkt, ctx->nAudioStreamIndex);
    if (at != INT64_MIN && ctx->nSlotFreq == 0 && ctx->nVideoFrameCount < kPicturesBeforeClock) {
        // The file's clock starts at its first stamped picture, which may come second.
        HoldBeforeFirstPicture(ctx, pkt);
        return;
    }
    const bool onClock = at != INT64_MIN && ctx->nSlotFreq > 0 && ctx->nLastVideoTsUs != INT64_MIN;
    if (!onClock) {
        ReleaseHeldAudio(ctx, true);
        AviWriteSound(ctx, CurrentSound(ctx), pkt);
        return;
    }
    const int64_t pictures = CurrentFileUs(ctx, ctx->nLastVideoTsUs);
    const auto offClock = [&](int64_t us) {
        return us < pictures - kMaxAudioSkewUs || us > pictures + kMaxAudioSkewUs;
    };
    int64_t fileUs = SoundFileUs(ctx, at);
    // Sound far behind the pictures that goes on from where the sound written so far ends came
    // late (a starved sender or reader, a link that held it): it is on their clock and goes in at
    // its place, which no silence has taken yet; so does the file's first sound after the wait
    // for the sender reports. (Shifted sound whose own stamps are back on the pictures' clock
    // goes back to it first.)
    const int64_t writtenUs = ctx->nAudioSampleCount * 1000000 / AudioSampleRate(ctx);
    const bool late = fileUs < pictures - kMaxAudioSkewUs && fileUs >= pictures - kSoundLateUs &&
                      (ctx->bAudioPlaced ? fileUs >= writtenUs - kStampJitterUs : SoundAwaitsReports(ctx));
    if (offClock(fileUs) && !offClock(CurrentFileUs(ctx, at))) {
        ctx->nAudioShiftUs = 0;  // back on the pictures' clock
        fileUs = CurrentFileUs(ctx, at);
    } else if (offClock(fileUs) && fileUs > pictures &&
               (ctx->nFarSoundPictureUs == INT64_MIN || ctx->nFarSoundPictureUs == ctx->nLastVideoTsUs)) {
        // Far ahead: the sound may come back from a stretch without data before the pictures.
        // The next picture tells (see ReleaseHeldAudio).
        ctx->nFarSoundPictureUs = ctx->nLastVideoTsUs;
        AVPacket* copy = av_packet_clone(pkt);
        if (copy != nullptr) {
            ctx->heldAudio.push_back(copy);
        }
        return;
    } else if (!late && offClock(fileUs)) {
        ReleaseHeldAudio(ctx, true);  // by the clock it was held on
        GoOnFromWritten(ctx, fileUs);
        fileUs = SoundFileUs(ctx, at);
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

// Ends the sound of the file closed at slot endSlot: of the sound held ahead of the pictures, what
// is stamped before the end goes in; the rest is kept for the next file at a split, else dropped.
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
        if (SoundFileUs(ctx, at) >= endUs) {
            break;
        }
        ctx->heldAudio.pop_front();
        AVPacket* head = nullptr;
        AVPacket* tail = nullptr;
        const int64_t endTsUs = at + endUs - SoundFileUs(ctx, at);
        if (AviSplitSound(ctx->pOutAudioStream, SoundStampBase(ctx), front,
                          SamplesAt(AudioSampleRate(ctx), endTsUs - at), &head, &tail)) {
            PlaceAudio(ctx, head, at);
            av_packet_free(&head);
            av_packet_free(&front);
            ctx->heldAudio.push_front(tail);  // the next file's
            break;
        }
        // A coded frame that would run past the end by more than half of it is the next file's,
        // when that file takes it: it starts at the split's key frame and judges by the stamp,
        // while this one writes from where its sound has come to. One it would not take stays
        // here (it runs past the end by less than a frame): no file would hold it else.
        const int rate = AudioSampleRate(ctx);
        const int64_t samples = AviSoundPacketSamples(ctx, ctx->pOutAudioStream, front);
        const int64_t from = std::max(ctx->nAudioSampleCount, SamplesAt(rate, SoundFileUs(ctx, at)));
        const int64_t shifted = at + ctx->nAudioShiftUs;
        const int64_t nextStartUs = split && ctx->nSplitKeyTsUs != INT64_MIN
                                        ? ctx->nSplitKeyTsUs
                                        : shifted - (SoundFileUs(ctx, at) - endUs);
        if (from + samples > SamplesAt(rate, endUs) + samples / 2 &&
            StartTakesFrame(rate, nextStartUs, shifted, samples)) {
            ctx->heldAudio.push_front(front);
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

namespace {
AVPacket* Restamped(const FFMpegContext* ctx, const AVPacket* pkt, int64_t shiftUs) {
    AVPacket* copy = av_packet_clone(pkt);
    if (copy == nullptr) {
        return nullptr;
    }
    const int64_t by = av_rescale_q(shiftUs, AVRational{1, 1000000}, SoundStampBase(ctx));
    copy->pts = copy->pts != AV_NOPTS_VALUE ? copy->pts + by : copy->pts;
    copy->dts = copy->dts != AV_NOPTS_VALUE ? copy->dts + by : copy->dts;
    return copy;
}

void Keep(std::deque<AVPacket*>& queue, const AVPacket* pkt) {
    AVPacket* copy = av_packet_clone(pkt);
    if (copy != nullptr) {
        queue.push_back(copy);
    }
}

// The sound kept at a move of a clock, restamped by shiftUs.
std::vector<AVPacket*> TakeWaiting(FFMpegContext* ctx, int64_t shiftUs) {
    std::vector<AVPacket*> out;
    for (AVPacket*& p : ctx->soundOnNextClock) {
        AVPacket* moved = shiftUs != 0 ? Restamped(ctx, p, shiftUs) : nullptr;
        out.push_back(moved != nullptr ? moved : p);
        if (moved != nullptr) {
            av_packet_free(&p);
        }
    }
    ctx->soundOnNextClock.clear();
    ctx->nSoundMovedFromUs = INT64_MIN;
    ctx->nClockMovedToUs = INT64_MIN;
    ctx->nSoundLeapUs = 0;
    return out;
}

// A move of the sound's stamps this large (either way) while its pictures go on steadily is its
// clock set anew (a shared source re-basing it when another client joins), not time passing; a
// smaller one is a sender report re-syncing it, and the sound keeps the place its new stamps give.
constexpr int64_t kSoundRebaseUs = 1000000;

// Whether the sound's stamps moved by `move` while its pictures went on by only `pictures`: its
// clock was set anew, and it goes on from the sound before it. A move as far as the pictures'
// last one is the camera's clock, which moved both.
bool SoundClockSetAnew(const FFMpegContext* ctx, int64_t move, int64_t pictures) {
    const int64_t size = std::llabs(move);
    const int64_t shift = ctx->nSoundClockShiftUs;
    return size >= kSoundRebaseUs && pictures >= 0 && pictures < size / 2 &&
           (shift == 0 || std::llabs(move - shift) >= std::llabs(shift) / 2);
}

// The sound's clock set anew by `move`: from now on it goes on from the sound before it.
std::vector<AVPacket*> Rebase(FFMpegContext* ctx, int64_t move) {
    ctx->nSoundRebaseUs -= move;
    ctx->nLastSoundTsUs -= move;
    return TakeWaiting(ctx, -move);
}

// Sound that waited for the pictures' move this long after it is on their clock (the pictures
// were re-synced alone); less than a file closed at a split waits for its sound.
constexpr int64_t kWaitForSoundMoveUs = kLateSoundUs / 2;
// Sound and pictures that go on this close to each other (arrival jitter, a sound packet) go on
// in step.
constexpr int64_t kSoundInStepUs = 500000;

// Whether the sound stayed on the clock the pictures left (they were re-synced alone): what came
// of it since their move spans kWaitForSoundMoveUs without a move of its own. Sound that does not
// come (held back by a link or a starved sender) is waited for as long as sound may come late:
// its own move may still be on its way.
bool SoundStayedOnOldClock(const FFMpegContext* ctx) {
    if (ctx->nLastVideoTsUs - ctx->nClockMovedToUs > kSoundLateUs) {
        return true;
    }
    if (ctx->soundOnNextClock.empty()) {
        return false;
    }
    const int64_t first = StampUs(ctx, ctx->soundOnNextClock.front(), ctx->nAudioStreamIndex);
    return first != INT64_MIN && ctx->nLastSoundTsUs - first > kWaitForSoundMoveUs;
}
}  // namespace

void MoveHeldSound(FFMpegContext* ctx, int64_t shiftUs) {
    for (AVPacket*& p : ctx->heldAudio) {
        if (AVPacket* moved = Restamped(ctx, p, shiftUs); moved != nullptr) {
            av_packet_free(&p);
            p = moved;
        }
    }
}

int64_t PicturesOriginUs(const FFMpegContext* ctx) {
    return ctx->nBaseTsUs - ctx->nBaseSlot * SlotUs();
}

namespace {
std::vector<AVPacket*> OnPicturesClock(FFMpegContext* ctx, const AVPacket* pkt);
}  // namespace

// The sound's own clock set anew while it and its pictures go on is a new base for its stamps, not
// time passing (it would else push the sound off its pictures by the leap and fill it with
// silence). A move of 1 s or more waits while the pictures go on:
// - forward, pictures that reach half of it (a stretch without data, the sound back first) leave
//   it at its stamps;
// - back, a move of the pictures' clock (the camera's clock set back, the sound first) puts it on
//   the new clock as it stands;
// - pictures that go on steadily without either (a quarter of the leap, at most a second) re-base
//   it. Pictures that come late with older stamps (B-frames, one taken before the leap) do not
//   count.
std::vector<AVPacket*> SoundOnPicturesClock(FFMpegContext* ctx, const AVPacket* pkt) {
    AVPacket* own = Restamped(ctx, pkt, ctx->nSoundRebaseUs);
    if (own == nullptr) {
        return {};
    }
    const int64_t at = StampUs(ctx, own, ctx->nAudioStreamIndex);
    const int64_t last = ctx->nLastSoundTsUs;
    const int64_t picturesBefore = ctx->nPictureAtSoundUs;
    const int64_t pictures = ctx->nLastVideoTsUs;
    if (ctx->nSoundLeapUs == 0) {
        ctx->nPictureAtSoundUs = pictures;
    }
    std::vector<AVPacket*> out;
    if (at != INT64_MIN && last != INT64_MIN && pictures != INT64_MIN && ctx->nClockMovedToUs == INT64_MIN &&
        ctx->soundOnNextClock.empty()) {
        const int64_t move = at - (last + SoundLengthUs(ctx, own));
        // (A leap forward to stamps the pictures have passed already is time that passed for both:
        // sound held back over a stretch without data comes after the pictures crossed it.)
        const bool leap = move > 0 ? picturesBefore != INT64_MIN && at > pictures &&
                                         SoundClockSetAnew(ctx, move, pictures - picturesBefore)
                                   : at < last && SoundClockSetAnew(ctx, move, 0);
        if (leap) {
            ctx->nLastSoundTsUs = at;
            ctx->nSoundLeapUs = move;
            ctx->nPictureAtLeapUs = pictures;
            ctx->nSoundAtLeapUs = at;
            ctx->nPictureAtSoundUs = move > 0 ? picturesBefore : pictures;
            Keep(ctx->soundOnNextClock, own);
            av_packet_free(&own);
            return out;
        }
    }
    out = OnPicturesClock(ctx, own);
    av_packet_free(&own);
    return out;
}

namespace {
// A camera's clock set back (or anew) moves the sound's stamps as it moves the pictures', each
// stream at its own moment, and the sound comes later or sooner than its pictures:
// - after the pictures' clock moved, the sound waits until its own stamps move as far (what
//   waited was stamped by the old clock: it gets the pictures' move; a sender report re-syncing
//   the sound meanwhile by far less does not end the wait), or until the pictures are
//   kWaitForSoundMoveUs on (the pictures were re-synced alone: it goes in as it stands);
// - sound whose stamps moved back first waits for the pictures' move, or, when the pictures pass
//   the old sound's end without one (the sound was re-synced alone), goes in as it stands.
std::vector<AVPacket*> OnPicturesClock(FFMpegContext* ctx, const AVPacket* pkt) {
    const int64_t at = StampUs(ctx, pkt, ctx->nAudioStreamIndex);
    std::vector<AVPacket*> out;
    const int64_t last = ctx->nLastSoundTsUs;
    if (at != INT64_MIN) {
        ctx->nLastSoundTsUs = at;
    }
    if (ctx->nClockMovedToUs != INT64_MIN && at != INT64_MIN && last != INT64_MIN) {
        const int64_t shift = ctx->nSoundClockShiftUs;
        if (std::llabs(at - last - shift) < std::llabs(shift) / 2) {
            out = TakeWaiting(ctx, shift);  // the sound's own move: what waited was on the old clock
            if (AVPacket* copy = av_packet_clone(pkt); copy != nullptr) {
                out.push_back(copy);
            }
            return out;
        } else if (at >= last || std::llabs(at - last) < std::llabs(shift) / 2) {
            // Going on, or a re-sync of the sound alone by far less than the pictures' move: the
            // sound's move is still to come.
            Keep(ctx->soundOnNextClock, pkt);
            return out;
        } else {
            out = TakeWaiting(ctx, 0);  // a move of the sound's alone
        }
    } else if (!ctx->soundOnNextClock.empty()) {
        Keep(ctx->soundOnNextClock, pkt);
        return out;
    }
    if (ctx->nClockMovedToUs == INT64_MIN && at != INT64_MIN && last != INT64_MIN && at < last &&
        ctx->pOutAudioStream != nullptr && ctx->nLastVideoTsUs != INT64_MIN &&
        ctx->nLastVideoTsUs < last + SoundLengthUs(ctx, pkt) && ctx->soundOnNextClock.empty()) {
        ctx->nSoundMovedFromUs = last + SoundLengthUs(ctx, pkt);
        Keep(ctx->soundOnNextClock, pkt);
        return out;
    }
    AVPacket* copy = av_packet_clone(pkt);
    if (copy != nullptr) {
        out.push_back(copy);
    }
    return out;
}
}  // namespace

namespace {
// Whether the sound went on with its pictures since its stamps leapt forward (the pictures on by
// `pictures`): a leap judged while the pictures were held up (a sender or link that lets them
// through late, in a burst) is no sign of the sound's clock set anew, as pictures that come in a
// burst, or sound that came on while they were held, are not in step with it. Such a leap is
// judged by the pictures' stamps (see SoundAfterPicture).
bool InStep(const FFMpegContext* ctx, int64_t pictures, int64_t wait) {
    const int64_t sound = ctx->nLastSoundTsUs - ctx->nSoundAtLeapUs;
    return sound >= wait / 2 && std::llabs(sound - pictures) <= std::max(wait, kSoundInStepUs);
}

// Whether the pictures reached where the sound stood before its stamps leapt: one stamped before
// was taken before the leap, however late it comes (the reader passes a picture on when the next
// one starts), and shows nothing of the pictures going on past it. (Sound stamped more than
// kMaxAudioSkewUs ahead of the pictures runs on a clock of its own: its stamps tell nothing here.)
bool PicturesPastLeap(const FFMpegContext* ctx) {
    const int64_t soundBefore = ctx->nSoundAtLeapUs - ctx->nSoundLeapUs;
    return ctx->nLastVideoTsUs >= soundBefore || soundBefore - ctx->nPictureAtLeapUs > kMaxAudioSkewUs;
}
}  // namespace

std::vector<AVPacket*> SoundAfterPicture(FFMpegContext* ctx, bool clockMoved, int64_t originUs) {
    const bool pending = ctx->nClockMovedToUs != INT64_MIN;
    if (clockMoved && !pending && !ctx->soundOnNextClock.empty()) {
        return TakeWaiting(ctx, 0);  // the sound moved first: on the new clock already
    } else if (clockMoved) {
        // Sound still waiting for an earlier move (the pictures moved alone then) is stamped by
        // the clock this move leaves: it gets this move.
        const int64_t shift = PicturesOriginUs(ctx) - originUs;
        std::vector<AVPacket*> out = TakeWaiting(ctx, pending ? shift : 0);
        ctx->nSoundClockShiftUs = shift;
        ctx->nClockMovedToUs = ctx->nLastVideoTsUs;
        return out;
    } else if (ctx->nSoundLeapUs != 0) {
        const int64_t leap = ctx->nSoundLeapUs;
        if (leap > 0 && ctx->nLastVideoTsUs - ctx->nPictureAtSoundUs >= leap / 2) {
            return TakeWaiting(ctx, 0);  // a stretch without data
        }
        const int64_t wait = leap > 0 ? std::min(leap / 4, kWaitForSoundMoveUs) : kWaitForSoundMoveUs;
        const int64_t pictures = ctx->nLastVideoTsUs - ctx->nPictureAtLeapUs;
        if (pictures >= wait && PicturesPastLeap(ctx) && (leap < 0 || InStep(ctx, pictures, wait))) {
            return Rebase(ctx, leap);
        }
        return {};
    } else if (pending && (ctx->nLastVideoTsUs < ctx->nClockMovedToUs || SoundStayedOnOldClock(ctx))) {
        return TakeWaiting(ctx, 0);
    } else if (!pending && !ctx->soundOnNextClock.empty() && ctx->nLastVideoTsUs >= ctx->nSoundMovedFromUs) {
        return TakeWaiting(ctx, 0);
    }
    return {};
}

}  // namespace ztx::avi
