#include "media/AviCutEnd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "media/AviLayout.h"
#include "os/Os.h"

using namespace ztx::avi;

namespace {

constexpr uint32_t kKeyFrame = 0x10;  // AVIIF_KEYFRAME

bool WriteLe32At(int fd, int64_t at, uint32_t v) {
    uint8_t b[4];
    PutLe32(b, v);
    return ::pwrite(fd, b, 4, at) == 4;
}

bool WriteAll(int fd, int64_t at, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<int64_t>(done));
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// "00dc", "01wb": the stream a chunk belongs to, -1 for anything else.
int ChunkStream(const uint8_t* id) {
    if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9') {
        return -1;
    }
    return (id[0] - '0') * 10 + (id[1] - '0');
}

struct PendingIndex {
    int fd = -1;
    int64_t at = 0;  // where the index goes: the end of the last whole chunk
    std::vector<uint8_t> index;
    int64_t riffAt = 0;  // the RIFF piece it ends
    // A later piece's indexes go inside its movi list, whose size then covers them.
    int64_t moviAt = -1;
    // Written once the index is on disk: the super index entries that point at it.
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> links;
};

std::atomic<void (*)(const char*)> g_mendHook{nullptr};
std::mutex g_pendingLock;
std::vector<PendingIndex> g_pending;  // guarded by g_pendingLock

bool HasRoom(int fd, size_t bytes) {
    struct statvfs vfs {};
    return ::fstatvfs(fd, &vfs) != 0 || static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize > bytes;
}

// Appends the index at its place and sets the file's size to hold it; on failure the file keeps
// its chunks and readable sizes without it. A try that fails leaves the file's times as they were:
// the clean-up orders files by their last write, and a file waiting for room is not a new one.
bool AppendIndex(const PendingIndex& p) {
    if (!HasRoom(p.fd, p.index.size())) {
        return false;
    }
    struct stat before {};
    const bool known = ::fstat(p.fd, &before) == 0;
    const int64_t end = p.at + static_cast<int64_t>(p.index.size());
    bool ok = WriteAll(p.fd, p.at, p.index) &&
              (p.moviAt < 0 || WriteLe32At(p.fd, p.moviAt - 4, static_cast<uint32_t>(end - p.moviAt))) &&
              WriteLe32At(p.fd, p.riffAt + 4, static_cast<uint32_t>(end - p.riffAt - 8));
    for (size_t i = 0; ok && i < p.links.size(); ++i) {
        ok = WriteAll(p.fd, p.links[i].first, p.links[i].second);
    }
    if (ok) {
        return true;
    }
    // Nothing past the chunks: what a reader scans ends where they end.
    (void)::ftruncate(p.fd, p.at);
    if (p.moviAt >= 0) {
        WriteLe32At(p.fd, p.moviAt - 4, static_cast<uint32_t>(p.at - p.moviAt));
    }
    WriteLe32At(p.fd, p.riffAt + 4, static_cast<uint32_t>(p.at - p.riffAt - 8));
    if (known) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        (void)::futimens(p.fd, times);
    }
    return false;
}

// The name a file open at fd has now (it is renamed once it is ended); empty once it is deleted.
std::string PathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    struct stat st {};
    if (n <= 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        return {};
    }
    return std::string(path, static_cast<size_t>(n));
}

// The last piece's index chunks, one per stream as the muxer writes them, and the super index
// entries that point at them. False when a stream's super index has no entry left for the piece.
bool PieceIndexes(const AviLayout& layout, int riffs, int64_t riffAt, int64_t moviAt, PendingIndex* p) {
    p->index.clear();
    p->riffAt = riffAt;
    p->moviAt = moviAt;
    for (size_t i = 0; i < layout.streams.size(); ++i) {
        const StreamHeader& s = layout.streams[i];
        const int64_t entryAt = s.superAt + 8 + kSuperIndexHead + int64_t{kSuperIndexEntry} * (riffs - 1);
        if (s.superAt < 0 || entryAt + kSuperIndexEntry > s.superAt + 8 + s.superSize || i > 9) {
            return false;
        }
        uint8_t chunkId[4];
        if (!ReadAt(p->fd, s.superAt + 8 + 8, chunkId, 4)) {
            return false;
        }
        const int64_t ixAt = p->at + static_cast<int64_t>(p->index.size());
        const auto body = static_cast<uint32_t>(kPieceIndexHead + s.pieceIndex.size());
        uint8_t head[8 + kPieceIndexHead] = {'i', 'x', '0', static_cast<uint8_t>('0' + i)};
        PutLe32(head + 4, body);
        head[8] = 2;   // wLongsPerEntry
        head[11] = 1;  // bIndexType: an index of chunks
        PutLe32(head + 12, static_cast<uint32_t>(s.pieceChunks));
        std::memcpy(head + 16, chunkId, 4);
        PutLe32(head + 20, static_cast<uint32_t>(moviAt));  // qwBaseOffset
        PutLe32(head + 24, static_cast<uint32_t>(static_cast<uint64_t>(moviAt) >> 32));
        p->index.insert(p->index.end(), head, head + sizeof head);
        p->index.insert(p->index.end(), s.pieceIndex.begin(), s.pieceIndex.end());

        const int64_t duration = !s.video && s.sampleSize > 0 ? s.pieceBytes / s.sampleSize : s.pieceChunks;
        std::vector<uint8_t> entry(kSuperIndexEntry);
        PutLe32(entry.data(), static_cast<uint32_t>(ixAt));
        PutLe32(entry.data() + 4, static_cast<uint32_t>(static_cast<uint64_t>(ixAt) >> 32));
        PutLe32(entry.data() + 8, 8 + body);
        PutLe32(entry.data() + 12, static_cast<uint32_t>(duration));
        std::vector<uint8_t> inUse(4);
        PutLe32(inUse.data(), static_cast<uint32_t>(riffs));
        p->links.push_back({entryAt, std::move(entry)});
        p->links.push_back({s.superAt + 8 + 4, std::move(inUse)});
        p->links.push_back({s.superAt, {'i', 'n', 'd', 'x'}});
    }
    return true;
}

bool EndFailedAvi(int fd, int openError, const char* path, const std::vector<uint8_t>& videoKeys,
                  const std::function<bool(const uint8_t*, size_t)>& isKey, AviCutEnd* out);

int OpenForMend(const char* path, int* error) {
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    *error = fd < 0 ? errno : 0;
    return fd;
}

// Zeroed bytes after a picture read for the parser, which may read past its end.
constexpr size_t kReadPadding = 64;

}  // namespace

bool FFMpegEndFailedAvi(const char* path, const std::vector<uint8_t>& videoKeys, AviCutEnd* out) {
    int error = 0;
    const int fd = OpenForMend(path, &error);
    return EndFailedAvi(fd, error, path, videoKeys, nullptr, out);
}

bool FFMpegEndFailedAviKeyedBy(const char* path, const std::function<bool(const uint8_t*, size_t)>& isKey,
                               AviCutEnd* out) {
    int error = 0;
    const int fd = OpenForMend(path, &error);
    return EndFailedAvi(fd, error, path, {}, isKey, out);
}

void FFMpegSetAviMendHook(void (*hook)(const char* path)) {
    g_mendHook = hook;
}

bool FFMpegEndFailedAviFd(int fd, const char* path, const std::vector<uint8_t>& videoKeys, AviCutEnd* out) {
    return EndFailedAvi(fd, fd < 0 ? EBADF : 0, path, videoKeys, nullptr, out);
}

namespace {
// Left as it was: the file could not be opened or read.
bool Unreadable(int fd, int error, const char* path, AviCutEnd* out) {
    OsDebugPrint("AVI end: %s cannot be read (%s), left as it is", path, std::strerror(error));
    if (fd >= 0) {
        ::close(fd);
    }
    *out = AviCutEnd{};
    out->error = -error;
    return false;
}

bool EndFailedAvi(int fd, int openError, const char* path, const std::vector<uint8_t>& videoKeys,
                  const std::function<bool(const uint8_t*, size_t)>& isKey, AviCutEnd* out) {
    *out = AviCutEnd{};
    if (auto* hook = g_mendHook.load()) {
        hook(path);
    }
    if (fd < 0) {
        return Unreadable(fd, openError != 0 ? openError : EBADF, path, out);
    }
    t_readError = 0;
    struct stat st {};
    AviLayout layout;
    if (::fstat(fd, &st) != 0) {
        return Unreadable(fd, errno, path, out);
    }
    if (!ReadAviLayout(fd, st.st_size, &layout)) {
        if (t_readError != 0) {
            return Unreadable(fd, t_readError, path, out);
        }
        ::close(fd);
        return false;
    }
    // The chunks wholly on disk; the one the failure cut short goes. A file past 1 GB goes on in
    // further RIFF pieces, each with its own chunk list and its own index.
    PendingIndex p;
    p.fd = fd;
    p.index = {'i', 'd', 'x', '1', 0, 0, 0, 0};
    int64_t riffAt = 0;
    int64_t moviAt = layout.moviAt;
    int64_t pieceIndexAt = -1;  // where the muxer began the last piece's indexes, if it did
    int riffs = 1;
    bool unknown = false;
    std::vector<uint8_t> picture;
    int64_t at = layout.moviAt + 4;
    uint8_t h[12];
    while (at + 8 <= st.st_size && ReadAt(fd, at, h, 8)) {
        const uint32_t size = Le32(h + 4);
        const int64_t next = at + 8 + size + (size & 1);
        if (std::memcmp(h, "RIFF", 4) == 0 || std::memcmp(h, "LIST", 4) == 0) {
            if (at + 12 > st.st_size || !ReadAt(fd, at + 8, h + 8, 4)) {
                break;
            }
            if (std::memcmp(h, "RIFF", 4) == 0) {
                riffAt = at;
                ++riffs;
                pieceIndexAt = -1;
                for (StreamHeader& s : layout.streams) {
                    s.pieceIndex.clear();
                    s.pieceChunks = 0;
                    s.pieceBytes = 0;
                }
            } else if (std::memcmp(h + 8, "movi", 4) == 0) {
                moviAt = at + 8;
            }
            at += 12;
            continue;
        }
        if (std::memcmp(h, "idx1", 4) == 0 || std::memcmp(h, "ix", 2) == 0 ||
            std::memcmp(h, "JUNK", 4) == 0) {
            if (std::memcmp(h, "ix", 2) == 0 && pieceIndexAt < 0) {
                pieceIndexAt = at;
            }
            if (next > st.st_size) {
                break;
            }
            at = next;
            continue;
        }
        const int stream = ChunkStream(h);
        if (stream < 0 || stream >= static_cast<int>(layout.streams.size())) {
            unknown = true;
            break;
        }
        if (next > st.st_size) {
            break;
        }
        StreamHeader& s = layout.streams[static_cast<size_t>(stream)];
        uint32_t flags = kKeyFrame;
        if (s.video) {
            if (size > 0 && isKey) {
                ++out->pictures;
                picture.assign(size + kReadPadding, 0);
                flags =
                    ReadAt(fd, at + 8, picture.data(), size) && isKey(picture.data(), size) ? kKeyFrame : 0;
            } else if (size > 0) {
                const auto n = static_cast<size_t>(out->pictures++);
                flags = n < videoKeys.size() && videoKeys[n] != 0 ? kKeyFrame : 0;
            } else {
                flags = 0;
            }
            ++out->videoChunks;
        }
        ++s.chunks;
        s.bytes += size;
        if (riffs == 1) {
            uint8_t entry[16];
            std::memcpy(entry, h, 4);
            PutLe32(entry + 4, flags);
            PutLe32(entry + 8, static_cast<uint32_t>(at - moviAt));
            PutLe32(entry + 12, size);
            p.index.insert(p.index.end(), entry, entry + 16);
        } else {
            // A piece's own index points at the chunk's data; the top bit marks a non-key frame.
            uint8_t entry[8];
            PutLe32(entry, static_cast<uint32_t>(at - moviAt + 8));
            PutLe32(entry + 4, size | ((flags & kKeyFrame) != 0 ? 0 : 0x80000000u));
            s.pieceIndex.insert(s.pieceIndex.end(), entry, entry + 8);
            ++s.pieceChunks;
            s.pieceBytes += size;
        }
        at = next;
    }
    if (t_readError != 0) {
        // Where the chunks end is not known: cutting there could take what follows.
        return Unreadable(fd, t_readError, path, out);
    }
    if (unknown) {
        // Not a layout this writer makes: left as it is.
        OsDebugPrint("AVI end: %s holds an unknown chunk at %lld, left as it is", path,
                     static_cast<long long>(at));
        ::close(fd);
        return true;
    }
    if (riffs > 1 && pieceIndexAt >= 0) {
        at = pieceIndexAt;  // the muxer was ending this piece: its indexes are made anew, whole
    }
    p.at = at;
    PutLe32(p.index.data() + 4, static_cast<uint32_t>(p.index.size() - 8));
    if (::ftruncate(fd, at) != 0) {
        OsDebugPrint("AVI end: cannot cut %s at %lld", path, static_cast<long long>(at));
    }
    // Sizes and counts are written in place: they need no room.
    WriteLe32At(fd, moviAt - 4, static_cast<uint32_t>(at - moviAt));
    for (const StreamHeader& s : layout.streams) {
        const int64_t length = s.video || s.sampleSize == 0 ? s.chunks : s.bytes / s.sampleSize;
        WriteLe32At(fd, s.lengthAt, static_cast<uint32_t>(length));
    }
    if (riffs > 1) {
        WriteLe32At(fd, riffAt + 4, static_cast<uint32_t>(at - riffAt - 8));
        if (layout.odmlAt >= 0) {
            // What the muxer's trailer marks: an OpenDML file of this many frames.
            WriteAll(fd, layout.odmlAt, {'L', 'I', 'S', 'T'});
            WriteLe32At(fd, layout.odmlAt + 20, static_cast<uint32_t>(out->videoChunks));
        }
        if (!PieceIndexes(layout, riffs, riffAt, moviAt, &p)) {
            // The earlier pieces carry their own indexes; the last one is read by a scan.
            OsDebugPrint("AVI end: %s has no room in its header for the index of piece %d", path, riffs);
            ::close(fd);
            return true;
        }
    } else {
        WriteLe32At(fd, layout.totalFramesAt, static_cast<uint32_t>(out->videoChunks));
        WriteLe32At(fd, 4, static_cast<uint32_t>(at - 8));  // readable by a scan until the index comes
    }
    out->indexed = AppendIndex(p);
    if (out->indexed || out->pictures == 0) {
        ::close(fd);
    } else {
        out->waitsForRoom = true;
        OsDebugPrint("AVI end: no room for the index of %s yet", path);
        std::lock_guard lock(g_pendingLock);
        g_pending.push_back(std::move(p));
    }
    return true;
}

}  // namespace

void FFMpegRetryPendingAviIndexes() {
    std::lock_guard lock(g_pendingLock);
    for (auto it = g_pending.begin(); it != g_pending.end();) {
        struct stat st {};
        // A file deleted or changed since is left as it is.
        const bool gone = ::fstat(it->fd, &st) != 0 || st.st_nlink == 0 || st.st_size != it->at;
        if (gone || AppendIndex(*it)) {
            ::close(it->fd);
            it = g_pending.erase(it);
        } else {
            ++it;
        }
    }
}

int FFMpegPendingAviIndexes() {
    std::lock_guard lock(g_pendingLock);
    return static_cast<int>(g_pending.size());
}

std::vector<std::string> FFMpegPendingAviIndexPaths() {
    std::lock_guard lock(g_pendingLock);
    std::vector<std::string> paths;
    for (const PendingIndex& p : g_pending) {
        if (std::string path = PathOf(p.fd); !path.empty()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

namespace {
constexpr uint32_t kSizeUnset = 0xFFFFFFFFu;  // what the muxer writes until its trailer

// Reads of a file's start served from one read of its first pages (the headers of the first RIFF
// piece lie there: one request to the disk for a file not in the cache), the rest read apart.
class HeadReader {
public:
    explicit HeadReader(int fd) : m_fd(fd) {
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);  // no read-ahead past what is asked
        const ssize_t n = ::pread(fd, m_head, sizeof m_head, 0);
        if (n < 0) {
            t_readError = errno;
        }
        m_size = n > 0 ? n : 0;
    }
    bool Read(int64_t at, uint8_t* buf, size_t n) const {
        if (at >= 0 && at + static_cast<int64_t>(n) <= m_size) {
            std::memcpy(buf, m_head + at, n);
            return true;
        }
        return ReadAt(m_fd, at, buf, n);
    }

private:
    int m_fd;
    uint8_t m_head[16384];
    int64_t m_size = 0;
};

AviWholeness Unread() {
    return t_readError != 0 ? AviWholeness::kUnreadable : AviWholeness::kNotWhole;
}

// A RIFF piece from `at`: its sizes set and its chunk list, with something after it inside the
// piece (the first piece's index). *end receives where the piece ends.
AviWholeness PieceWholeness(const HeadReader& r, int64_t at, int64_t fileSize, bool first, int64_t* end) {
    uint8_t h[12];
    if (!r.Read(at, h, 12)) {
        return first && t_readError == 0 ? AviWholeness::kNotAvi : Unread();
    }
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, first ? "AVI " : "AVIX", 4) != 0) {
        return first ? AviWholeness::kNotAvi : AviWholeness::kNotWhole;
    }
    const uint32_t size = Le32(h + 4);
    *end = at + 8 + size + (size & 1);
    if (size == kSizeUnset || *end > fileSize) {
        return AviWholeness::kNotWhole;
    }
    for (int64_t c = at + 12; c + 12 <= *end;) {
        if (!r.Read(c, h, 12)) {
            return Unread();
        }
        const uint32_t csize = Le32(h + 4);
        const int64_t next = c + 8 + csize + (csize & 1);
        if (std::memcmp(h, "LIST", 4) == 0 && std::memcmp(h + 8, "movi", 4) == 0) {
            // The first piece's index follows its chunks; a later piece's lie inside them.
            return csize != kSizeUnset && next <= *end && (!first || next + 8 <= *end)
                       ? AviWholeness::kWhole
                       : AviWholeness::kNotWhole;
        }
        c = next;
    }
    return AviWholeness::kNotWhole;
}
}  // namespace

AviWholeness FFMpegAviWholeness(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return AviWholeness::kUnreadable;
    }
    t_readError = 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return AviWholeness::kUnreadable;
    }
    const auto reader = std::make_unique<HeadReader>(fd);
    int64_t end = 0;
    AviWholeness w = PieceWholeness(*reader, 0, st.st_size, true, &end);
    int pieces = 1;
    while (w == AviWholeness::kWhole && end + 12 <= st.st_size) {
        ++pieces;
        w = PieceWholeness(*reader, end, st.st_size, false, &end);
    }
    if (w == AviWholeness::kWhole && pieces > 1) {
        // Each later piece's index is linked from every stream's super index once it is written.
        AviLayout layout;
        if (!ReadAviLayout(fd, st.st_size, &layout)) {
            w = t_readError != 0 ? AviWholeness::kUnreadable : AviWholeness::kNotWhole;
        }
        for (const StreamHeader& s : layout.streams) {
            uint8_t inUse[4];
            if (w == AviWholeness::kWhole && (s.superAt < 0 || !ReadAt(fd, s.superAt + 8 + 4, inUse, 4) ||
                                              Le32(inUse) < uint32_t(pieces))) {
                w = t_readError != 0 ? AviWholeness::kUnreadable : AviWholeness::kNotWhole;
            }
        }
    }
    ::close(fd);
    return w;
}
