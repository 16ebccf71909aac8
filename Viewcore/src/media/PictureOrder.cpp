#include "media/PictureOrder.h"

#include <algorithm>

CPictureOrder::CPictureOrder(const AVCodecParameters* par) {
    if (par == nullptr || (par->codec_id != AV_CODEC_ID_H264 && par->codec_id != AV_CODEC_ID_HEVC)) {
        return;
    }
    m_parser = av_parser_init(par->codec_id);
    m_codec = avcodec_alloc_context3(nullptr);
    if (m_parser == nullptr || m_codec == nullptr || avcodec_parameters_to_context(m_codec, par) < 0) {
        av_parser_close(m_parser);
        avcodec_free_context(&m_codec);
        m_parser = nullptr;
        return;
    }
    // The reader joins each picture's slices before it asks.
    m_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
}

CPictureOrder::~CPictureOrder() {
    av_parser_close(m_parser);
    avcodec_free_context(&m_codec);
}

int64_t CPictureOrder::Of(const AVPacket* pkt) {
    if (m_parser == nullptr || pkt->data == nullptr || pkt->size <= 0) {
        return kUnknown;
    }
    m_parser->output_picture_number = INT_MIN;  // left so when no slice header was read
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(m_parser, m_codec, &out, &outSize, pkt->data, pkt->size, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                     0);
    const int count = m_parser->output_picture_number;
    if (count == INT_MIN) {
        return kUnknown;
    }
    const bool key = m_parser->key_frame == 1 || (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    if (key && count <= m_maxCount) {
        // An IDR picture starts the count again; it shows after everything before it.
        ++m_run;
        m_maxCount = INT_MIN;
    }
    m_maxCount = std::max(m_maxCount, count);
    return At(m_run, count);
}
