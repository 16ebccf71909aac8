// Prints the AVI writer's memory per camera over a file's length: each camera's stream (H.264,
// 25 fps, a key frame a second, G.711 sound) is fed through the writer as fast as it takes it, so
// a 30-minute file takes seconds. Heap in use (mallinfo2) per camera every 5 minutes of file, after
// a split and 5 minutes into the next file; then the same packets through FFmpeg's AVI muxer with
// its index in memory, as the writer used it before, on the writer's 10 ms slots and counting
// frames (no empty chunks). Each part also prints its CPU per minute of stream per camera: what
// the 10 ms slots cost.
// Usage: writer_memory_bench [cameras] [minutes]   (16 and 30 when not given)

#include <malloc.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fixtures/MediaClips.h"
#include "media/AviOutput.h"
#include "media/FFMpegContext.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace ztx::fixtures;

namespace {

// Heap in use by malloc for the whole process, in MiB; callers subtract a baseline taken before a
// part starts, so only that part's growth is shown.
double HeapMb() {
    return static_cast<double>(mallinfo2().uordblks) / (1 << 20);
}

// CPU time of the whole process, all threads included, in milliseconds: 2 s and 500,000,000 ns
// gives 2500 ms.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Packets are clones owned by this struct and freed at the end of main; timeBases is indexed by a
// packet's stream_index, and lengthUs is the period by which each loop's stamps are shifted.
struct Clip {
    std::string path;
    std::vector<AVPacket*> packets;
    std::vector<AVRational> timeBases;
    int64_t lengthUs = 0;
};

// Builds a 10 s clip with PCMU sound in Matroska and reads every packet into memory; on any
// failure the returned clip has no packets, which main checks. lengthUs comes from the requested
// seconds, not from the container.
Clip LoadClip() {
    ClipOptions opts;
    opts.audio = ClipOptions::Audio::kPcmu;
    opts.width = 160;
    opts.height = 96;
    opts.seconds = 10;
    opts.container = "mkv";
    Clip clip;
    clip.path = MakeClip(opts);
    AVFormatContext* in = nullptr;
    if (clip.path.empty() || avformat_open_input(&in, clip.path.c_str(), nullptr, nullptr) != 0) {
        return clip;
    }
    avformat_find_stream_info(in, nullptr);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        clip.timeBases.push_back(in->streams[i]->time_base);
    }
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(in, pkt) >= 0) {
        // The clone keeps this packet's data, because pkt is unreferenced and reused for the next
        // read.
        clip.packets.push_back(av_packet_clone(pkt));
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&in);
    clip.lengthUs = static_cast<int64_t>(opts.seconds * 1000000);
    return clip;
}

// A camera's stream as the writer takes it from a camera's context.
std::unique_ptr<FFMpegContext> OpenCamera(const Clip& clip) {
    // Fills only the fields the writer reads from a camera's context. The input stays open:
    // BenchWriter closes it after its run, BenchMuxer as soon as its streams are added.
    auto ctx = std::make_unique<FFMpegContext>();
    if (avformat_open_input(&ctx->pFormatCtx, clip.path.c_str(), nullptr, nullptr) != 0) {
        return nullptr;
    }
    avformat_find_stream_info(ctx->pFormatCtx, nullptr);
    ctx->nVideoStreamIndex = av_find_best_stream(ctx->pFormatCtx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ctx->nAudioStreamIndex = av_find_best_stream(ctx->pFormatCtx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodecParameters* par = ctx->pFormatCtx->streams[ctx->nVideoStreamIndex]->codecpar;
    ctx->nVideoCodecId = par->codec_id;
    ctx->nWidth = par->width;
    ctx->nHeight = par->height;
    ctx->nAudioCodecId = ctx->pFormatCtx->streams[ctx->nAudioStreamIndex]->codecpar->codec_id;
    return ctx;
}

// Calls write(packet, loop) for each packet of `seconds` of stream, the clip looped on its stamps.
template <class Write>
void Feed(const Clip& clip, int64_t fromLoop, int loops, Write&& write) {
    // Each loop shifts the stamps by loop × lengthUs in the stream's own time base, e.g. loop 3 of
    // a 10 s clip in a 1/1000 base adds 30000. The clone is freed right after write, so write must
    // not keep the packet.
    for (int64_t loop = fromLoop; loop < fromLoop + loops; ++loop) {
        for (const AVPacket* src : clip.packets) {
            AVPacket* p = av_packet_clone(src);
            const int64_t shift =
                av_rescale_q(loop * clip.lengthUs, AVRational{1, 1000000}, clip.timeBases[p->stream_index]);
            p->pts += shift;
            p->dts += shift;
            write(p, loop);
            av_packet_free(&p);
        }
    }
}

void BenchWriter(const Clip& clip, int cameras, int minutes, const std::string& dir) {
    std::vector<std::unique_ptr<FFMpegContext>> ctxs;
    for (int c = 0; c < cameras; ++c) {
        ctxs.push_back(OpenCamera(clip));
        if (!ctxs.back()) {
            std::printf("(a) no clip\n");
            return;
        }
    }
    // 300 s over a 10 s clip gives 30 loops per 5-minute step; a clip length that does not divide
    // 300 s rounds down.
    const int loopsPerStep = static_cast<int>(300 * 1000000 / clip.lengthUs);  // 5 minutes
    // Taken before the files are opened, so each figure includes what starting the writer
    // allocates.
    const double before = HeapMb();
    for (int c = 0; c < cameras; ++c) {
        FFMpegStartSaveAvi(ctxs[c].get(), (dir + "/cam" + std::to_string(c) + "_1.avi").c_str());
    }
    std::printf("(a) the writer, %d cameras (heap in use per camera, MB):\n", cameras);
    int64_t loop = 0;
    double cpu = 0;
    const auto step = [&](const char* what, int minute) {
        const double c0 = CpuMs();
        for (auto& ctx : ctxs) {
            Feed(clip, loop, loopsPerStep, [&](AVPacket* p, int64_t) {
                // Each write is made under the camera context's recordMutex.
                std::lock_guard lock(ctx->recordMutex);
                FFMpegWriteRecordPacket(ctx.get(), p);
            });
        }
        loop += loopsPerStep;
        cpu += CpuMs() - c0;
        std::printf("  %-18s min %3d: %7.3f\n", what, minute, (HeapMb() - before) / cameras);
    };
    // With 30 minutes this runs 6 steps; loop keeps growing between steps, so stamps continue
    // without a jump.
    for (int m = 5; m <= minutes; m += 5) {
        step("first file", m);
    }
    // Every camera's file is stopped and a new one started; the heap printed next shows what the
    // stopped files left behind.
    for (int c = 0; c < cameras; ++c) {
        FFMpegStopSaveAvi(ctxs[c].get());
        FFMpegStartSaveAvi(ctxs[c].get(), (dir + "/cam" + std::to_string(c) + "_2.avi").c_str());
    }
    std::printf("  %-18s        %7.3f\n", "after the split", (HeapMb() - before) / cameras);
    // One more 5-minute step into the second file; loop goes on from where the first file ended,
    // so its stamps continue too.
    step("second file", minutes + 5);
    for (auto& ctx : ctxs) {
        FFMpegStopSaveAvi(ctx.get());
        avformat_close_input(&ctx->pFormatCtx);
    }
    // The steps cover minutes + 5 minutes of stream, e.g. 7 steps or 35 minutes when minutes is
    // 30.
    std::printf("  CPU: %.1f ms per minute of stream per camera\n", cpu / (minutes + 5) / cameras);
}

// The same packets through FFmpeg's muxer alone, pictures on the writer's 10 ms slots or counted.
void BenchMuxer(const Clip& clip, int cameras, int minutes, const std::string& dir, bool slots) {
    std::vector<AVFormatContext*> outs;
    // Each context is kept only for its Annex B filter; its input is closed once the output
    // streams exist.
    std::vector<std::unique_ptr<FFMpegContext>> sources;  // their Annex B filters
    for (int c = 0; c < cameras; ++c) {
        auto ctx = OpenCamera(clip);
        AVFormatContext* oc = nullptr;
        avformat_alloc_output_context2(&oc, nullptr, "avi", nullptr);
        AVStream* v = ztx::avi::AddAviVideoStream(ctx.get(), oc);
        AVStream* a = ztx::avi::AddAviAudioStream(ctx.get(), oc);
        const std::string path = dir + "/mux" + std::to_string(c) + (slots ? "s" : "f") + ".avi";
        if (v == nullptr || a == nullptr || avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
            avformat_write_header(oc, nullptr) < 0) {
            std::printf("(b) no output\n");
            return;
        }
        avformat_close_input(&ctx->pFormatCtx);
        sources.push_back(std::move(ctx));
        outs.push_back(oc);
    }
    const double before = HeapMb();
    std::printf("(%c) FFmpeg's muxer with its own index, %s, %d cameras (heap in use per camera, MB):\n",
                slots ? 'b' : 'c', slots ? "10 ms slots" : "frames counted", cameras);
    const int loopsPerStep = static_cast<int>(300 * 1000000 / clip.lengthUs);
    std::vector<int64_t> sound(outs.size(), 0);
    std::vector<int64_t> frames(outs.size(), 0);
    double cpu = 0;
    for (int m = 5; m <= minutes; m += 5) {
        const double c0 = CpuMs();
        for (size_t c = 0; c < outs.size(); ++c) {
            AVFormatContext* oc = outs[c];
            // The first loop of step m is (m/5 - 1) × loopsPerStep, e.g. 30 for m = 10, so stamps
            // run on from the step before.
            Feed(clip, (m / 5 - 1) * loopsPerStep, loopsPerStep, [&](AVPacket* p, int64_t) {
                const AVRational tb = clip.timeBases[p->stream_index];
                // The output has two streams; an input index past them is written to stream 0.
                AVStream* st = oc->streams[p->stream_index < 2 ? p->stream_index : 0];
                if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                    // In slot mode a picture's stamp is rescaled to 1/100 s, so a frame at 40 ms
                    // lands in slot 4; otherwise pictures are simply numbered 0, 1, 2 and so on,
                    // one unit long each.
                    p->pts = p->dts = slots ? av_rescale_q(p->pts, tb, AVRational{1, 100}) : frames[c]++;
                    p->duration = 1;
                    AVBSFContext* annexb = sources[c]->pAnnexbFilter;
                    // When the filter takes the packet, each filtered packet is written and the
                    // unfiltered write below is skipped. With no filter, or a refused send, the
                    // packet is written as it is.
                    if (annexb != nullptr && av_bsf_send_packet(annexb, p) >= 0) {
                        while (av_bsf_receive_packet(annexb, p) >= 0) {
                            av_write_frame(oc, p);
                            av_packet_unref(p);
                        }
                        return;
                    }
                } else {
                    // Sound is stamped with the running byte count, e.g. a packet after 320 bytes
                    // gets 320 whatever its own size.
                    p->pts = p->dts = sound[c];
                    sound[c] += p->size;
                }
                av_write_frame(oc, p);
            });
        }
        cpu += CpuMs() - c0;
        std::printf("  %-18s min %3d: %7.3f\n", "one file", m, (HeapMb() - before) / cameras);
    }
    for (size_t c = 0; c < outs.size(); ++c) {
        // The trailer writes the index the muxer kept in memory before the output is closed; the
        // filter is freed here because its context outlived the input.
        av_write_trailer(outs[c]);
        ztx::avi::CloseFormat(outs[c]);
        av_bsf_free(&sources[c]->pAnnexbFilter);
    }
    // This part feeds only minutes of stream, with no second file, so it divides by minutes.
    std::printf("  CPU: %.1f ms per minute of stream per camera\n", cpu / minutes / cameras);
}

}  // namespace

// Runs the three parts one after another in the same process, each against its own heap baseline;
// the shared clip's packets are freed only after all three.
int main(int argc, char** argv) {
    const int cameras = argc > 1 ? std::atoi(argv[1]) : 16;
    const int minutes = argc > 2 ? std::atoi(argv[2]) : 30;
    av_log_set_level(AV_LOG_QUIET);
    Clip clip = LoadClip();
    if (clip.packets.empty()) {
        std::printf("no clip\n");
        return 1;
    }
    const std::string dir = MakeTempDir("writer_memory_bench");
    BenchWriter(clip, cameras, minutes, dir);
    BenchMuxer(clip, cameras, minutes, dir, true);
    BenchMuxer(clip, cameras, minutes, dir, false);
    for (AVPacket*& p : clip.packets) {
        av_packet_free(&p);
    }
    return 0;
}
