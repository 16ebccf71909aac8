/*
 * Generates a short test clip by running the ffmpeg command-line tool on its lavfi test sources,
 * then cuts the written elementary streams into per-frame and per-block buffers. MakeClip builds
 * the ffmpeg arguments for the chosen video and audio kinds, RunFfmpeg spawns it and waits, and
 * ReadAll loads the output file. One cutter per format then splits the bytes: Annex B start codes
 * for H.264 and HEVC, start codes for MPEG-4 Part 2, SOI/EOI markers for JPEG and ADTS headers for
 * AAC, while PCM audio is cut into fixed 320-byte blocks. JPEG frames are also rewritten by
 * DeviceJpeg into a fixed header layout. Video is made before audio, and any failing step prints
 * to stderr and makes MakeClip return false, leaving out only partly filled.
 */
#include "SimClip.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

// The process environment, handed to posix_spawnp so the child inherits this process's variables.
extern char** environ;

namespace ztxsim {
namespace {

// Puts quiet logging and -y (overwrite outputs) ahead of args, waits for the child, and returns
// true only for a normal exit with status 0; a spawn failure or a nonzero or signalled exit is
// reported on stderr.
bool RunFfmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> all{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, so all must outlive the spawn; data() gives the
    // non-const char* that posix_spawnp's signature requires.
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "sim: cannot start ffmpeg\n");
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "sim: ffmpeg failed\n");
        return false;
    }
    return true;
}

// A file that cannot be opened yields an empty vector, which the cutters turn into no frames.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Positions of 00 00 01 start codes (the index of the 01 byte + 1, i.e. the first NAL byte).
std::vector<size_t> StartCodes(const std::vector<uint8_t>& es) {
    std::vector<size_t> out;
    // i + 3 < size leaves room for at least one byte after the start code, so every returned
    // position indexes a valid byte.
    for (size_t i = 0; i + 3 < es.size(); ++i)
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1) {
            out.push_back(i + 3);
            // Skips past the 01 byte so the scan resumes after this code; with a four-byte code 00
            // 00 00 01 the match lands on its second zero, so both forms give the same position.
            i += 2;
        }
    return out;
}

// Exclusive end of unit k: the byte before the next 00 00 01, or the stream end for the last unit.
// Example: starts {4, 20} with bytes 16..19 being 00 00 00 01 gives end = 20 - 3 = 17; es[16] is
// 0, so the end becomes 16 and the extra zero of the four-byte code is left out.
size_t NalEnd(const std::vector<uint8_t>& es, const std::vector<size_t>& starts, size_t k) {
    if (k + 1 >= starts.size())
        return es.size();
    size_t end = starts[k + 1] - 3;
    if (end > starts[k] && es[end - 1] == 0)
        --end;  // four-byte start code of the next unit
    return end;
}

void AppendSeg(std::vector<uint8_t>& out, const uint8_t* p, size_t n) {
    out.insert(out.end(), p, p + n);
}

}  // namespace

std::vector<std::vector<uint8_t>> SplitAnnexB(const std::vector<uint8_t>& es, bool hevc) {
    // Frames are cut at access-unit delimiters; every unit is re-emitted with a four-byte start code.
    std::vector<std::vector<uint8_t>> frames;
    const auto starts = StartCodes(es);
    std::vector<uint8_t> cur;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t b = starts[k];
        const size_t e = NalEnd(es, starts, k);
        // A zero-length unit, from adjacent start codes, is dropped.
        if (b >= e)
            continue;
        // The NAL type sits in bits 1..6 of the first HEVC header byte and in the low five bits of
        // the H.264 header byte.
        const int type = hevc ? (es[b] >> 1) & 0x3F : es[b] & 0x1F;
        // Access-unit delimiters are type 35 in HEVC and 9 in H.264; MakeClip has ffmpeg insert
        // them with the aud=insert bitstream filters.
        const bool aud = hevc ? type == 35 : type == 9;
        if (aud) {
            // The delimiter itself is not kept; it only closes the frame collected so far, and an
            // empty frame, such as before the first delimiter, is not emitted.
            if (!cur.empty())
                frames.push_back(std::move(cur));
            cur.clear();
            continue;
        }
        static const uint8_t sc[4] = {0, 0, 0, 1};
        AppendSeg(cur, sc, 4);
        // head indexes the NAL header byte in the copy, so the type rewrite below changes cur and
        // never es.
        const size_t head = cur.size();
        AppendSeg(cur, es.data() + b, e - b);
        // The devices mark HEVC key frames as IDR_W_RADL; x265 writes IDR_N_LP, which differs
        // only in allowing leading pictures, and there are none here.
        if (hevc && type == 20)
            cur[head] = static_cast<uint8_t>((cur[head] & 0x81) | (19 << 1));
    }
    // The last access unit has no delimiter after it and is flushed here.
    if (!cur.empty())
        frames.push_back(std::move(cur));
    return frames;
}

std::vector<std::vector<uint8_t>> SplitSlices(const std::vector<uint8_t>& frame, bool hevc) {
    std::vector<std::vector<uint8_t>> parts;
    const auto starts = StartCodes(frame);
    size_t from = 0;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t b = starts[k];
        const int type = hevc ? (frame[b] >> 1) & 0x3F : frame[b] & 0x1F;
        // HEVC types 0..31 are slice (VCL) units; H.264 slices are types 1..5.
        const bool slice = hevc ? type <= 31 : type >= 1 && type <= 5;
        if (!slice)
            continue;
        const size_t end = NalEnd(frame, starts, k);
        // Each part runs from the end of the previous slice to the end of this one, so non-slice
        // units between slices travel with the following slice.
        parts.emplace_back(frame.begin() + from, frame.begin() + end);
        from = end;
    }
    // Units after the last slice are appended to the last part so no byte is lost.
    if (from < frame.size() && !parts.empty())
        parts.back().insert(parts.back().end(), frame.begin() + from, frame.end());
    // A frame with no slice comes back whole as a single part.
    if (parts.empty())
        parts.push_back(frame);
    return parts;
}

// Each frame gathers every start-code unit up to and including a VOP (00 00 01 B6), so headers
// before a picture ride with it; the unit after a VOP opens the next frame.
std::vector<std::vector<uint8_t>> SplitMpeg4(const std::vector<uint8_t>& es) {
    std::vector<std::vector<uint8_t>> frames;
    const auto starts = StartCodes(es);
    std::vector<uint8_t> cur;
    bool haveVop = false;
    for (size_t k = 0; k < starts.size(); ++k) {
        // b includes the three-byte start code, since these frames keep their original codes;
        // bytes before the first start code are dropped.
        const size_t b = starts[k] - 3;
        const size_t e = k + 1 < starts.size() ? starts[k + 1] - 3 : es.size();
        if (haveVop) {
            frames.push_back(std::move(cur));
            cur.clear();
            haveVop = false;
        }
        AppendSeg(cur, es.data() + b, e - b);
        if (es[starts[k]] == 0xB6)
            haveVop = true;
    }
    if (!cur.empty())
        frames.push_back(std::move(cur));
    return frames;
}

// Cuts from each SOI (FF D8) through the next EOI (FF D9) inclusive; bytes outside such pairs are
// skipped, and an image with no EOI ends the scan.
std::vector<std::vector<uint8_t>> SplitJpegs(const std::vector<uint8_t>& es) {
    std::vector<std::vector<uint8_t>> frames;
    size_t i = 0;
    while (i + 1 < es.size()) {
        if (es[i] != 0xFF || es[i + 1] != 0xD8) {
            ++i;
            continue;
        }
        size_t j = i + 2;
        while (j + 1 < es.size() && !(es[j] == 0xFF && es[j + 1] == 0xD9))
            ++j;
        if (j + 1 >= es.size())
            break;
        frames.emplace_back(es.begin() + i, es.begin() + j + 2);
        i = j + 2;
    }
    return frames;
}

// Walks ADTS frames back to back using the 13-bit frame length, which counts the 7-byte header. It
// stops at the first position without the FFF sync, at a length below 7, or at a frame running
// past the end.
std::vector<std::vector<uint8_t>> SplitAdts(const std::vector<uint8_t>& es) {
    std::vector<std::vector<uint8_t>> frames;
    size_t i = 0;
    while (i + 7 <= es.size()) {
        if (es[i] != 0xFF || (es[i + 1] & 0xF0) != 0xF0)
            break;
        // Example: bytes 3..5 of 0x00, 0x1E, 0x20 give (0 << 11) | (0x1E << 3) | (0x20 >> 5) = 240
        // + 1 = 241.
        const size_t len = ((es[i + 3] & 0x03) << 11) | (es[i + 4] << 3) | (es[i + 5] >> 5);
        if (len < 7 || i + len > es.size())
            break;
        frames.emplace_back(es.begin() + i, es.begin() + i + len);
        i += len;
    }
    return frames;
}

// Keeps the DQT and DHT table bodies without marker and length, and the whole SOF0 and SOS
// segments, dropping every other segment. It then writes them in a fixed order with a fixed JFIF
// APP0 and a DRI of interval 0. The size checks pin the input layout: 130 is two 65-byte
// quantisation tables, 416 is the bodies of the four default Huffman tables, 19 is SOF0 with three
// components and 14 is SOS with three.
std::vector<uint8_t> DeviceJpeg(const std::vector<uint8_t>& jpeg) {
    std::vector<uint8_t> dqtTables, dht, sof, sos;
    size_t i = 2, scan = 0;
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return {};
    while (i + 4 <= jpeg.size()) {
        if (jpeg[i] != 0xFF)
            return {};
        const uint8_t m = jpeg[i + 1];
        // len counts its own two bytes but not the marker, so each segment occupies 2 + len bytes.
        const size_t len = (jpeg[i + 2] << 8) | jpeg[i + 3];
        if (len < 2 || i + 2 + len > jpeg.size())
            return {};
        const uint8_t* body = jpeg.data() + i + 4;
        if (m == 0xDB) {
            AppendSeg(dqtTables, body, len - 2);
        } else if (m == 0xC4) {
            AppendSeg(dht, body, len - 2);
        } else if (m == 0xC0) {
            AppendSeg(sof, jpeg.data() + i, len + 2);
        } else if (m == 0xDA) {
            AppendSeg(sos, jpeg.data() + i, len + 2);
            // scan is the first byte after the SOS header, where the entropy-coded data starts;
            // the walk stops there because segment lengths do not describe scan data.
            scan = i + 2 + len;
            break;
        }
        i += 2 + len;
    }
    if (dqtTables.size() != 130 || dht.size() != 416 || sof.size() != 19 || sos.size() != 14 || !scan)
        return {};
    static const uint8_t jfif[18] = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    static const uint8_t dri[6] = {0xFF, 0xDD, 0, 4, 0, 0};
    std::vector<uint8_t> out{0xFF, 0xD8};
    AppendSeg(out, jfif, sizeof(jfif));
    // 132 is the 130 table bytes plus the 2 length bytes; likewise 0x01A2 = 418 = 416 + 2 for the
    // DHT below.
    const uint8_t dqtHead[4] = {0xFF, 0xDB, 0, 132};
    AppendSeg(out, dqtHead, 4);
    AppendSeg(out, dqtTables.data(), dqtTables.size());
    const uint8_t dhtHead[4] = {0xFF, 0xC4, 0x01, 0xA2};
    AppendSeg(out, dhtHead, 4);
    AppendSeg(out, dht.data(), dht.size());
    AppendSeg(out, sof.data(), sof.size());
    AppendSeg(out, dri, sizeof(dri));
    AppendSeg(out, sos.data(), sos.size());
    // 2 SOI + 18 JFIF + 4 + 130 DQT + 4 + 416 DHT + 19 SOF0 + 6 DRI + 14 SOS = 613.
    if (out.size() != 613)
        return {};
    // The scan and everything after it, including EOI, is copied unchanged.
    AppendSeg(out, jpeg.data() + scan, jpeg.size() - scan);
    return out;
}

bool MakeClip(const ClipOptions& want, Clip& out) {
    const std::string size = std::to_string(want.width) + "x" + std::to_string(want.height);
    const std::string rate = std::to_string(want.fps);
    const std::string secs = std::to_string(want.seconds);
    const std::string src = "testsrc2=size=" + size + ":rate=" + rate;
    // One key frame per second: the GOP length equals the frame rate, which the videoKey marking
    // below relies on.
    const std::string gop = rate;
    const std::string base = want.workDir + "/clip";
    // out is reset first, so a failure partway leaves only what was filled before it.
    out = Clip{};
    if (want.video != "none") {
        std::vector<std::string> a{"-f", "lavfi", "-i", src, "-t", secs};
        std::string file;
        if (want.video == "h264") {
            file = base + ".h264";
            // No B-frames keeps frames in output order; h264_metadata=aud=insert adds the
            // delimiters that SplitAnnexB cuts at.
            a.insert(a.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", gop,
                               "-bf", "0", "-slices", std::to_string(want.slices), "-pix_fmt", "yuv420p",
                               "-bsf:v", "h264_metadata=aud=insert"});
            // slice-max-size lets x264 add slices as pictures grow, on top of the -slices count.
            if (want.sliceBytes > 0)
                a.insert(a.end(), {"-x264-params", "slice-max-size=" + std::to_string(want.sliceBytes)});
            a.insert(a.end(), {"-f", "h264", file});
        } else if (want.video == "hevc") {
            file = base + ".hevc";
            // open-gop=0 and bframes=0 give closed GOPs in output order; the inserted delimiters
            // again mark frame boundaries for SplitAnnexB.
            a.insert(a.end(),
                     {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                      "keyint=" + gop +
                          ":bframes=0:open-gop=0:log-level=none:slices=" + std::to_string(want.slices),
                      "-pix_fmt", "yuv420p", "-bsf:v", "hevc_metadata=aud=insert", "-f", "hevc", file});
        } else if (want.video == "mpeg4") {
            file = base + ".m4v";
            a.insert(a.end(), {"-c:v", "mpeg4", "-g", gop, "-bf", "0", "-q:v", "5", "-f", "m4v", file});
        } else if (want.video == "mjpeg") {
            file = base + ".mjpeg";
            // Default Huffman tables and a duplicated quantisation matrix keep the tables at the
            // sizes that DeviceJpeg checks for.
            a.insert(a.end(), {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-huffman", "default",
                               "-force_duplicated_matrix", "1", "-q:v", "5", "-f", "mjpeg", file});
        } else {
            std::fprintf(stderr, "sim: unknown video kind %s\n", want.video.c_str());
            return false;
        }
        if (!RunFfmpeg(a))
            return false;
        const auto es = ReadAll(file);
        if (want.video == "h264" || want.video == "hevc") {
            out.video = SplitAnnexB(es, want.video == "hevc");
        } else if (want.video == "mpeg4") {
            out.video = SplitMpeg4(es);
        } else {
            // Every JPEG must fit DeviceJpeg; one that does not fails the whole clip.
            for (auto& j : SplitJpegs(es)) {
                auto d = DeviceJpeg(j);
                if (d.empty()) {
                    std::fprintf(stderr, "sim: unexpected JPEG layout from ffmpeg\n");
                    return false;
                }
                out.video.push_back(std::move(d));
            }
        }
        if (out.video.empty()) {
            std::fprintf(stderr, "sim: no video frames\n");
            return false;
        }
        // Frame k is key when k is a multiple of fps, matching the gop setting, and every MJPEG
        // frame is key. Example: at 25 fps, frames 0, 25 and 50 are key.
        const size_t gopN = static_cast<size_t>(want.fps);
        for (size_t k = 0; k < out.video.size(); ++k)
            out.videoKey.push_back(want.video == "mjpeg" || k % gopN == 0);
    }
    if (want.audio != "none") {
        // An 8 kHz mono 440 Hz sine is the source for every audio kind.
        std::vector<std::string> a{"-f", "lavfi", "-i",  "sine=frequency=440:sample_rate=8000",
                                   "-t", secs,    "-ac", "1"};
        std::string file;
        if (want.audio == "pcmu") {
            file = base + ".ul";
            a.insert(a.end(), {"-c:a", "pcm_mulaw", "-f", "mulaw", file});
        } else if (want.audio == "pcma") {
            file = base + ".al";
            a.insert(a.end(), {"-c:a", "pcm_alaw", "-f", "alaw", file});
        } else if (want.audio == "aac") {
            file = base + ".aac";
            a.insert(a.end(), {"-c:a", "aac", "-b:a", "16k", "-f", "adts", file});
        } else {
            std::fprintf(stderr, "sim: unknown audio kind %s\n", want.audio.c_str());
            return false;
        }
        if (!RunFfmpeg(a))
            return false;
        const auto es = ReadAll(file);
        if (want.audio == "aac") {
            out.audio = SplitAdts(es);
            out.audioBlockMs = 128;  // 1024 samples at 8 kHz
        } else {
            // G.711 is one byte per sample at 8 kHz, so 320 bytes last 40 ms; a trailing partial
            // block is dropped.
            for (size_t k = 0; k + 320 <= es.size(); k += 320)
                out.audio.emplace_back(es.begin() + k, es.begin() + k + 320);
            out.audioBlockMs = 40;
        }
        if (out.audio.empty()) {
            std::fprintf(stderr, "sim: no audio blocks\n");
            return false;
        }
    }
    return true;
}

}  // namespace ztxsim
