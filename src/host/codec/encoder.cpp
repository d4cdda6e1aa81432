#include "host/codec/encoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace host {

namespace {

struct Encoder {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Encoder() {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    bool Open(const AVCodec* codec, int rate, int channels, int64_t bitRate, int blockAlign, std::string& error) {
        ctx = avcodec_alloc_context3(codec);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!ctx || !frame || !packet) {
            error = "out of memory";
            return false;
        }
        ctx->sample_rate = rate;
        av_channel_layout_default(&ctx->ch_layout, channels);
        ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        if (bitRate) ctx->bit_rate = bitRate;
        if (blockAlign) ctx->block_align = blockAlign;
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            error = std::string("the encoder ") + codec->name + " refuses the format";
            return false;
        }
        return true;
    }

    void Take(std::vector<uint8_t>& out) {
        while (avcodec_receive_packet(ctx, packet) == 0) {
            out.insert(out.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    }

    bool Run(const std::vector<int16_t>& pcm, int channels, std::vector<uint8_t>& out, std::string& error) {
        const int perFrame = ctx->frame_size > 0 ? ctx->frame_size : 1024;
        const size_t frames = pcm.size() / static_cast<size_t>(channels);
        for (size_t done = 0; done < frames;) {
            const int n = static_cast<int>(std::min<size_t>(perFrame, frames - done));
            frame->nb_samples = (ctx->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || ctx->frame_size == 0
                                    ? n
                                    : perFrame;
            frame->format = ctx->sample_fmt;
            av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
            frame->sample_rate = ctx->sample_rate;
            if (av_frame_get_buffer(frame, 0) < 0) {
                error = "out of memory";
                return false;
            }
            for (int i = 0; i < frame->nb_samples; ++i) {
                for (int ch = 0; ch < channels; ++ch) {
                    const int16_t s = i < n ? pcm[(done + static_cast<size_t>(i)) * channels + ch] : 0;
                    switch (ctx->sample_fmt) {
                    case AV_SAMPLE_FMT_S16:
                        reinterpret_cast<int16_t*>(frame->data[0])[i * channels + ch] = s;
                        break;
                    case AV_SAMPLE_FMT_S16P:
                        reinterpret_cast<int16_t*>(frame->data[ch])[i] = s;
                        break;
                    case AV_SAMPLE_FMT_S32P:
                        reinterpret_cast<int32_t*>(frame->data[ch])[i] = s * 65536;
                        break;
                    case AV_SAMPLE_FMT_FLTP:
                        reinterpret_cast<float*>(frame->data[ch])[i] = s / 32768.0f;
                        break;
                    default:
                        error = "the encoder wants an unexpected sample format";
                        return false;
                    }
                }
            }
            if (avcodec_send_frame(ctx, frame) < 0) {
                error = "the encoder refused a frame";
                return false;
            }
            av_frame_unref(frame);
            Take(out);
            done += static_cast<size_t>(n);
        }
        avcodec_send_frame(ctx, nullptr);
        Take(out);
        return true;
    }
};

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

}  // namespace

bool EncodeWaveCodec(uint16_t tag, const std::vector<int16_t>& pcm, int rate, int channels,
                     std::vector<uint8_t>& format, std::vector<uint8_t>& data, std::string& error) {
    AVCodecID id;
    switch (tag) {
    case 0x11: id = AV_CODEC_ID_ADPCM_IMA_WAV; break;
    case 2: id = AV_CODEC_ID_ADPCM_MS; break;
    case 6: id = AV_CODEC_ID_PCM_ALAW; break;
    case 7: id = AV_CODEC_ID_PCM_MULAW; break;
    default: error = "no encoder for this tag"; return false;
    }
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) {
        error = "the encoder is missing";
        return false;
    }
    Encoder e;
    const bool adpcm = tag == 0x11 || tag == 2;
    if (!e.Open(codec, rate, channels, 0, adpcm ? 512 * channels : 0, error)) return false;
    data.clear();
    if (!e.Run(pcm, channels, data, error)) return false;
    const int blockAlign = adpcm ? e.ctx->block_align : channels;
    const int bits = adpcm ? 4 : 8;
    const size_t extra = static_cast<size_t>(e.ctx->extradata_size);
    format.assign(18 + (adpcm ? std::max<size_t>(extra, 2) : 0), 0);
    Put16(format, 0, tag);
    Put16(format, 2, static_cast<uint32_t>(channels));
    Put32(format, 4, static_cast<uint32_t>(rate));
    const int perBlock = adpcm ? e.ctx->frame_size : 1;
    Put32(format, 8, static_cast<uint32_t>(static_cast<int64_t>(rate) * blockAlign / perBlock));
    Put16(format, 12, static_cast<uint32_t>(blockAlign));
    Put16(format, 14, static_cast<uint32_t>(bits));
    if (adpcm) {
        if (extra >= 2) {
            std::memcpy(format.data() + 18, e.ctx->extradata, extra);
        } else {
            Put16(format, 18, static_cast<uint32_t>(perBlock));
        }
        Put16(format, 16, static_cast<uint32_t>(format.size() - 18));
    }
    return true;
}

bool EncodeMpegAudio(const std::vector<int16_t>& pcm, int rate, int channels, int kbps, std::vector<uint8_t>& out,
                     std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!codec) {
        error = "no MPEG audio encoder";
        return false;
    }
    Encoder e;
    if (!e.Open(codec, rate, channels, static_cast<int64_t>(kbps) * 1000, 0, error)) return false;
    out.clear();
    return e.Run(pcm, channels, out, error);
}

}  // namespace host
