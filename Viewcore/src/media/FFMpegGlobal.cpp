#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "media/FFMpegContext.h"
#include "media/MediaUrl.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {
// The media library's own lines can carry a URL with its password; they are dropped, or with
// ZTX_FFMPEG_LOG set, printed with credentials removed.
void FFMpegLogCallback(void* avcl, int level, const char* fmt, va_list vl) {
    static const bool enabled = std::getenv("ZTX_FFMPEG_LOG") != nullptr;
    if (!enabled || level > av_log_get_level()) {
        return;
    }
    char line[1024];
    int prefix = 1;
    av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &prefix);
    const std::string text = SanitizeLogLine(line);
    std::fputs(text.c_str(), stderr);
}
}  // namespace

void FFMpegGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        avformat_network_init();
        av_log_set_callback(FFMpegLogCallback);
    });
}
