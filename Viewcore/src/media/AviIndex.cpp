#include "media/AviIndex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/AviLayout.h"

namespace ztx::avi {

namespace {

constexpr size_t kEntryBytes = 16;           // an idx1 entry: chunk id, flags, offset, size
constexpr size_t kPendingBytes = 32768;      // entries kept in memory before they go to the file
constexpr int64_t kMaxRiffBytes = 1 << 30;   // where the muxer begins a new RIFF piece
constexpr uint32_t kKeyFrame = 0x10;         // AVIIF_KEYFRAME
constexpr int64_t kMaxSkippedSlots = 60000;  // what the muxer fills at most

std::atomic<void (*)(const char*)> g_trailerHook{nullptr};

struct IndexStream {
    uint8_t tag[4] = {};
    bool video = false;
    bool audio = false;
    int blockAlign = 0;  // the header's sample size: sound counted in bytes / blockAlign
    int64_t lengthAt = -1;
    int64_t superAt = -1;
    uint32_t superSize = 0;
    int64_t chunks = 0;  // the muxer's packet count
    int64_t pieceChunks = 0;
    int64_t bytes = 0;  // sound bytes
    int64_t pieceBytesFrom = 0;
    uint32_t maxSize = 0;
    int64_t lastDts = AV_NOPTS_VALUE;  // where the stream's time ends
};

struct OwnIndex {
    int spill = -1;  // an unnamed file beside the recording; -1: entries stay in memory
    int64_t spilled = 0;
    std::vector<uint8_t> pending;
    bool lost = false;  // an entry did not reach the spill file
    int64_t riffStart = 8;
    int64_t moviList = 0;
    int riffs = 1;
    int64_t totalFramesAt = -1;
    int64_t odmlAt = -1;
    std::vector<IndexStream> streams;
};

OwnIndex* Own(AVFormatContext* oc) {
    return static_cast<OwnIndex*>(oc->opaque);
}

// An unnamed file in the recording's folder; where the file system makes none at once, a named one
// unlinked as soon as it is open.
int OpenSpill(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, std::max<size_t>(slash, 1));
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = path + ".index-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0 && ::unlink(name.c_str()) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    return fd;
}

void Spill(OwnIndex* ix) {
    if (ix->spill < 0) {
        return;  // no file for it: the entries stay in memory, as the muxer keeps them
    }
    size_t done = 0;
    while (done < ix->pending.size()) {
        const ssize_t n = ::pwrite(ix->spill, ix->pending.data() + done, ix->pending.size() - done,
                                   ix->spilled + static_cast<int64_t>(done));
        if (n <= 0) {
            ix->lost = true;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ix->spilled += static_cast<int64_t>(done);
    ix->pending.clear();
}

void Note(OwnIndex* ix, int stream, uint32_t flags, int64_t at, uint32_t size) {
    IndexStream& s = ix->streams[static_cast<size_t>(stream)];
    uint8_t e[kEntryBytes];
    std::memcpy(e, s.tag, 4);
    PutLe32(e + 4, flags);
    PutLe32(e + 8, static_cast<uint32_t>(at - ix->moviList));
    PutLe32(e + 12, size);
    ix->pending.insert(ix->pending.end(), e, e + kEntryBytes);
    ++s.chunks;
    ++s.pieceChunks;
    s.maxSize = std::max(s.maxSize, size);
    if (s.audio) {
        s.bytes += size;
    }
    if (ix->pending.size() >= kPendingBytes) {
        Spill(ix);
    }
}

// Every entry of the piece being written, in the order written.
template <class Fn>
void ForEachEntry(OwnIndex* ix, Fn&& fn) {
    std::vector<uint8_t> block(kPendingBytes);
    for (int64_t at = 0; at < ix->spilled;) {
        const auto n =
            static_cast<size_t>(std::min<int64_t>(ix->spilled - at, static_cast<int64_t>(block.size())));
        if (!ReadAt(ix->spill, at, block.data(), n)) {
            ix->lost = true;
            return;
        }
        for (size_t i = 0; i + kEntryBytes <= n; i += kEntryBytes) {
            fn(block.data() + i);
        }
        at += static_cast<int64_t>(n);
    }
    for (size_t i = 0; i + kEntryBytes <= ix->pending.size(); i += kEntryBytes) {
        fn(ix->pending.data() + i);
    }
}

int64_t StartTag(AVIOContext* pb, const char* tag) {
    avio_write(pb, reinterpret_cast<const unsigned char*>(tag), 4);
    avio_wl32(pb, 0);
    return avio_tell(pb);
}

void EndTag(AVIOContext* pb, int64_t start) {
    const int64_t pos = avio_tell(pb);
    if (pos & 1) {
        avio_w8(pb, 0);
    }
    avio_seek(pb, start - 4, SEEK_SET);
    avio_wl32(pb, static_cast<uint32_t>(pos - start));
    avio_seek(pb, (pos + 1) & ~int64_t{1}, SEEK_SET);
}

void WriteLe32At(AVIOContext* pb, int64_t at, uint32_t v) {
    avio_seek(pb, at, SEEK_SET);
    avio_wl32(pb, v);
}

// The piece's own index per stream ("ix##"), linked from the stream's super index.
void WritePieceIndexes(OwnIndex* ix, AVIOContext* pb) {
    for (size_t i = 0; i < ix->streams.size(); ++i) {
        IndexStream& s = ix->streams[i];
        const int64_t entryAt = s.superAt + 8 + kSuperIndexHead + int64_t{kSuperIndexEntry} * (ix->riffs - 1);
        if (s.superAt < 0 || i > 9 || entryAt + kSuperIndexEntry > s.superAt + 8 + s.superSize) {
            ix->lost = true;
            continue;
        }
        const int64_t ixAt = avio_tell(pb);
        const char ixTag[4] = {'i', 'x', '0', static_cast<char>('0' + i)};
        avio_write(pb, reinterpret_cast<const unsigned char*>(ixTag), 4);
        avio_wl32(pb, static_cast<uint32_t>(s.pieceChunks * 8 + kPieceIndexHead));
        avio_wl16(pb, 2);  // wLongsPerEntry
        avio_w8(pb, 0);
        avio_w8(pb, 1);  // an index of chunks
        avio_wl32(pb, static_cast<uint32_t>(s.pieceChunks));
        avio_write(pb, s.tag, 4);
        avio_wl64(pb, static_cast<uint64_t>(ix->moviList));
        avio_wl32(pb, 0);
        ForEachEntry(ix, [&](const uint8_t* e) {
            if (std::memcmp(e, s.tag, 4) == 0) {
                // Offsets point at the data; the top bit marks a chunk that is no key frame.
                avio_wl32(pb, Le32(e + 8) + 8);
                avio_wl32(pb,
                          (Le32(e + 12) & ~0x80000000u) | ((Le32(e + 4) & kKeyFrame) != 0 ? 0 : 0x80000000u));
            }
        });
        const int64_t end = avio_tell(pb);
        const int64_t duration =
            s.audio && s.blockAlign > 0 ? (s.bytes - s.pieceBytesFrom) / s.blockAlign : s.pieceChunks;
        avio_seek(pb, s.superAt, SEEK_SET);
        avio_write(pb, reinterpret_cast<const unsigned char*>("indx"), 4);
        WriteLe32At(pb, s.superAt + 8 + 4, static_cast<uint32_t>(ix->riffs));
        avio_seek(pb, entryAt, SEEK_SET);
        avio_wl64(pb, static_cast<uint64_t>(ixAt));
        avio_wl32(pb, static_cast<uint32_t>(end - ixAt));
        avio_wl32(pb, static_cast<uint32_t>(duration));
        avio_seek(pb, end, SEEK_SET);
    }
}

int64_t VideoChunks(const OwnIndex* ix) {
    int64_t n = 0;
    for (const IndexStream& s : ix->streams) {
        if (s.video) {
            n = std::max(n, s.chunks);
        }
    }
    return n;
}

// Each stream's length; the main header's frame count while the file is one piece.
void WriteCounts(const OwnIndex* ix, AVIOContext* pb, bool firstPiece) {
    const int64_t end = avio_tell(pb);
    for (const IndexStream& s : ix->streams) {
        WriteLe32At(pb, s.lengthAt,
                    static_cast<uint32_t>(s.blockAlign == 0 ? s.chunks : s.bytes / s.blockAlign));
    }
    if (firstPiece) {
        WriteLe32At(pb, ix->totalFramesAt, static_cast<uint32_t>(VideoChunks(ix)));
    }
    avio_seek(pb, end, SEEK_SET);
}

void WriteIdx1(OwnIndex* ix, AVIOContext* pb) {
    const int64_t start = StartTag(pb, "idx1");
    ForEachEntry(ix, [&](const uint8_t* e) { avio_write(pb, e, kEntryBytes); });
    EndTag(pb, start);
}

// Ends the piece past 1 GB and begins the next, as the muxer does before it writes the chunk of
// stream `next` (which it counts already in the first piece's header).
void NewPiece(OwnIndex* ix, AVIOContext* pb, int next) {
    WritePieceIndexes(ix, pb);
    EndTag(pb, ix->moviList);
    if (ix->riffs == 1) {
        WriteIdx1(ix, pb);
        ++ix->streams[static_cast<size_t>(next)].chunks;
        WriteCounts(ix, pb, true);
        --ix->streams[static_cast<size_t>(next)].chunks;
    }
    EndTag(pb, ix->riffStart);
    ++ix->riffs;
    ix->pending.clear();
    ix->spilled = 0;
    if (ix->spill >= 0 && ::ftruncate(ix->spill, 0) != 0) {
        ix->lost = true;
    }
    for (IndexStream& s : ix->streams) {
        s.pieceChunks = 0;
        s.pieceBytesFrom = s.bytes;
    }
    ix->riffStart = StartTag(pb, "RIFF");
    avio_write(pb, reinterpret_cast<const unsigned char*>("AVIX"), 4);
    ix->moviList = StartTag(pb, "LIST");
    avio_write(pb, reinterpret_cast<const unsigned char*>("movi"), 4);
}

// Index writes seek back into the file: the output is seekable for them alone.
template <class Fn>
void Seekable(AVIOContext* pb, Fn&& fn) {
    pb->seekable = AVIO_SEEKABLE_NORMAL;
    fn();
    pb->seekable = 0;
}

void NewPieceIfDue(OwnIndex* ix, AVIOContext* pb, int next) {
    if (avio_tell(pb) - ix->riffStart > kMaxRiffBytes) {
        Seekable(pb, [&] { NewPiece(ix, pb, next); });
    }
}

}  // namespace

bool BeginOwnIndex(AVFormatContext* oc) {
    AVIOContext* pb = oc->pb;
    if (pb == nullptr || oc->url == nullptr || (pb->seekable & AVIO_SEEKABLE_NORMAL) == 0) {
        return false;
    }
    avio_flush(pb);
    const int fd = ::open(oc->url, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    AviLayout layout;
    const bool read = fd >= 0 && ::fstat(fd, &st) == 0 && ReadAviLayout(fd, st.st_size, &layout);
    if (fd >= 0) {
        ::close(fd);
    }
    if (!read || pb->error < 0 || layout.moviAt != avio_tell(pb) - 4 || layout.odmlAt < 0 ||
        layout.streams.size() != oc->nb_streams) {
        return false;
    }
    auto* ix = new OwnIndex;
    ix->moviList = layout.moviAt;
    ix->totalFramesAt = layout.totalFramesAt;
    ix->odmlAt = layout.odmlAt;
    for (unsigned i = 0; i < oc->nb_streams; ++i) {
        const AVCodecParameters* par = oc->streams[i]->codecpar;
        const StreamHeader& h = layout.streams[i];
        IndexStream s;
        s.video = par->codec_type == AVMEDIA_TYPE_VIDEO;
        s.audio = par->codec_type == AVMEDIA_TYPE_AUDIO;
        s.tag[0] = static_cast<uint8_t>('0' + i / 10);
        s.tag[1] = static_cast<uint8_t>('0' + i % 10);
        s.tag[2] = s.video ? 'd' : 'w';
        s.tag[3] = s.video ? 'c' : 'b';
        s.blockAlign = par->block_align;
        s.lengthAt = h.lengthAt;
        s.superAt = h.superAt;
        s.superSize = h.superSize;
        ix->streams.push_back(s);
    }
    ix->spill = OpenSpill(oc->url);
    ix->pending.reserve(kPendingBytes);
    oc->opaque = ix;
    pb->seekable = 0;  // the muxer writes chunks only; their index is this one
    return true;
}

int WriteIndexedFrame(AVFormatContext* oc, AVPacket* pkt) {
    OwnIndex* ix = Own(oc);
    if (ix == nullptr || pkt->stream_index < 0 || pkt->stream_index >= static_cast<int>(ix->streams.size())) {
        return av_write_frame(oc, pkt);
    }
    AVIOContext* pb = oc->pb;
    const int stream = pkt->stream_index;
    NewPieceIfDue(ix, pb, stream);
    const int64_t before = avio_tell(pb);
    const auto size = static_cast<uint32_t>(pkt->size);
    const uint32_t flags = (pkt->flags & AV_PKT_FLAG_KEY) != 0 ? kKeyFrame : 0;
    const int64_t dts = pkt->dts;
    const int64_t duration = pkt->duration;
    const int ret = av_write_frame(oc, pkt);
    const int64_t after = avio_tell(pb);
    if (after == before) {
        return ret;  // refused whole
    }
    if (dts != AV_NOPTS_VALUE) {
        ix->streams[static_cast<size_t>(stream)].lastDts = dts + duration;
    }
    // The muxer filled the slots the packet skipped with empty chunks, then wrote the packet.
    const int64_t skipped = after - before - (8 + size + (size & 1));
    if (skipped < 0 || skipped % 8 != 0) {
        ix->lost = true;
        return ret;
    }
    for (int64_t at = before; at < before + skipped; at += 8) {
        Note(ix, stream, 0, at, 0);
    }
    Note(ix, stream, flags, before + skipped, size);
    return ret;
}

int WriteIndexedTrailer(AVFormatContext* oc) {
    if (auto* hook = g_trailerHook.load()) {
        hook(oc->url);
    }
    OwnIndex* ix = Own(oc);
    if (ix == nullptr) {
        return av_write_trailer(oc);
    }
    AVIOContext* pb = oc->pb;
    // As the muxer's trailer: each stream filled with empty chunks to where its time ends.
    for (size_t i = 0; i < ix->streams.size(); ++i) {
        IndexStream& s = ix->streams[i];
        if (s.blockAlign != 0 || s.lastDts == AV_NOPTS_VALUE || s.chunks == 0 ||
            s.lastDts - s.chunks > kMaxSkippedSlots) {
            continue;
        }
        while (s.lastDts > s.chunks) {
            NewPieceIfDue(ix, pb, static_cast<int>(i));
            const int64_t at = avio_tell(pb);
            avio_write(pb, s.tag, 4);
            avio_wl32(pb, 0);
            Note(ix, static_cast<int>(i), 0, at, 0);
        }
    }
    if (ix->lost) {
        avio_flush(pb);
        return AVERROR(EIO);  // ended from its chunks instead
    }
    Seekable(pb, [&] {
        if (ix->riffs == 1) {
            EndTag(pb, ix->moviList);
            WriteIdx1(ix, pb);
            WriteCounts(ix, pb, true);
            EndTag(pb, ix->riffStart);
        } else {
            WritePieceIndexes(ix, pb);
            EndTag(pb, ix->moviList);
            EndTag(pb, ix->riffStart);
            const int64_t end = avio_tell(pb);
            // An OpenDML file of this many frames.
            avio_seek(pb, ix->odmlAt, SEEK_SET);
            avio_write(pb, reinterpret_cast<const unsigned char*>("LIST"), 4);
            WriteLe32At(pb, ix->odmlAt + 20, static_cast<uint32_t>(VideoChunks(ix)));
            avio_seek(pb, end, SEEK_SET);
            WriteCounts(ix, pb, false);
        }
        const int64_t end = avio_tell(pb);
        for (const IndexStream& s : ix->streams) {
            WriteLe32At(pb, s.lengthAt + 4, s.maxSize);  // dwSuggestedBufferSize: the largest chunk
        }
        avio_seek(pb, end, SEEK_SET);
        avio_flush(pb);
    });
    if (ix->lost) {
        return AVERROR(EIO);
    }
    return pb->error < 0 ? pb->error : 0;
}

void EndOwnIndex(AVFormatContext* oc) {
    OwnIndex* ix = Own(oc);
    if (ix != nullptr) {
        if (ix->spill >= 0) {
            ::close(ix->spill);
        }
        delete ix;
        oc->opaque = nullptr;
    }
}

}  // namespace ztx::avi

void FFMpegSetAviTrailerHook(void (*hook)(const char* path)) {
    ztx::avi::g_trailerHook = hook;
}
