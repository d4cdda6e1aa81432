/*
 * Turns 16-bit PCM into ADPCM, A-law, µ-law or MPEG audio bytes in memory, and drawn pictures with
 * an optional sine tone into a movie file, through FFmpeg's encoders. The two sound functions
 * share Encoder: Open has to succeed before Run, which feeds the samples in frames and drains the
 * packets after each one. The movie function keeps encoder contexts of its own and passes their
 * packets through WritePackets to the muxer. Failures come back as false with a text in error.
 */
#include "host/codec/encoder.h"

#include <algorithm>
#include <cstring>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace host {

namespace {

// Owns the three FFmpeg objects. The free calls accept null pointers, so a return halfway through
// Open or Run needs no cleanup of its own.
struct Encoder {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Encoder() {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    // A zero bitRate or blockAlign leaves the codec's default in place. All settings have to be
    // made before avcodec_open2, which fixes frame_size and extradata for the later steps.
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

    // Appends every packet that is ready. The loop ends at any nonzero result, which includes
    // "needs more input" and "end of stream".
    void Take(std::vector<uint8_t>& out) {
        while (avcodec_receive_packet(ctx, packet) == 0) {
            out.insert(out.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    }

    // Expects interleaved samples and a nonzero channel count; samples that do not fill all
    // channels at the end are ignored. Appends to out without clearing it. It ends by draining the
    // encoder, so an Encoder serves one Run.
    bool Run(const std::vector<int16_t>& pcm, int channels, std::vector<uint8_t>& out, std::string& error) {
        const int perFrame = ctx->frame_size > 0 ? ctx->frame_size : 1024;
        const size_t frames = pcm.size() / static_cast<size_t>(channels);
        for (size_t done = 0; done < frames;) {
            const int n = static_cast<int>(std::min<size_t>(perFrame, frames - done));
            // An encoder with a fixed frame size gets its last frame filled up with silence,
            // others get just what is left. With 2500 samples per channel and a frame size of
            // 1152, the third frame holds 196 samples and 956 zeros; with frame_size 0 the frames
            // are 1024, 1024 and 452 long.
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
                    // Packed formats interleave the channels in data[0]; the planar ones, ending
                    // in P, have one plane per channel.
                    switch (ctx->sample_fmt) {
                    case AV_SAMPLE_FMT_S16:
                        reinterpret_cast<int16_t*>(frame->data[0])[i * channels + ch] = s;
                        break;
                    case AV_SAMPLE_FMT_S16P:
                        reinterpret_cast<int16_t*>(frame->data[ch])[i] = s;
                        break;
                    case AV_SAMPLE_FMT_S32P:
                        // Moves the sample into the upper 16 bits; -32768 becomes -2147483648,
                        // which still fits.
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
            // The encoder keeps its own reference to the samples, so the frame can be emptied
            // here; av_frame_get_buffer needs it empty for the next round.
            av_frame_unref(frame);
            Take(out);
            done += static_cast<size_t>(n);
        }
        // A null frame starts draining: the encoder then hands out the packets it was still
        // holding back.
        avcodec_send_frame(ctx, nullptr);
        Take(out);
        return true;
    }
};

// Little-endian, in place: the vector must already reach past the bytes written. 0x1234 is stored
// as 34 12, and higher bits are dropped.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

}  // namespace

// An unknown tag or a refused format leaves format and data untouched. format is built only after
// encoding, because its values come from the opened encoder.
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
    // Read back from the context rather than taken from the request, since the block size the
    // encoder settled on is what the data follows.
    const int blockAlign = adpcm ? e.ctx->block_align : channels;
    const int bits = adpcm ? 4 : 8;
    const size_t extra = static_cast<size_t>(e.ctx->extradata_size);
    // 18 bytes reach through the extra-size field at offset 16, which stays 0 for A-law and µ-law.
    // ADPCM needs at least two more, for the samples per block.
    format.assign(18 + (adpcm ? std::max<size_t>(extra, 2) : 0), 0);
    Put16(format, 0, tag);
    Put16(format, 2, static_cast<uint32_t>(channels));
    Put32(format, 4, static_cast<uint32_t>(rate));
    const int perBlock = adpcm ? e.ctx->frame_size : 1;
    // Average bytes per second, widened to 64 bits before multiplying. Stereo A-law at 8000 Hz
    // gives 8000 * 2 / 1 = 16000; a mono ADPCM block of 1024 bytes holding 2041 samples at 22050
    // Hz gives 11062.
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

// out is cleared only once the encoder has opened, and then receives the packets back to back,
// with no container around them.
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

namespace {

// Encoder ticks become stream ticks, since writing the header may change the stream's time base:
// tick 25 of 1/25 s becomes 1000 in milliseconds. av_interleaved_write_frame takes over the
// packet's reference, so the packet is blank again for the next round.
bool WritePackets(AVCodecContext* ctx, AVFormatContext* fmt, AVStream* st, AVPacket* pkt) {
    while (avcodec_receive_packet(ctx, pkt) == 0) {
        av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
        pkt->stream_index = st->index;
        if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
    }
    return true;
}

}  // namespace

// Every step depends on ok, so a failure falls through to the one cleanup at the end. fps must not
// be zero, as it divides the sample rate.
bool EncodeMovie(const std::string& hostPath, int width, int height, int fps, int frames,
                 const MovieFrameDrawer& draw, double freq, std::string& error) {
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, "matroska", hostPath.c_str()) < 0 || !fmt) {
        error = "no Matroska muxer";
        return false;
    }
    const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    AVCodecContext* v = vc ? avcodec_alloc_context3(vc) : nullptr;
    AVCodecContext* a = ac ? avcodec_alloc_context3(ac) : nullptr;
    AVStream* vs = avformat_new_stream(fmt, nullptr);
    // A null as means a silent movie, and each sound step tests it.
    AVStream* as = freq > 0 ? avformat_new_stream(fmt, nullptr) : nullptr;
    AVFrame* f = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    bool ok = v && a && vs && f && pkt;
    if (ok) {
        v->width = width;
        v->height = height;
        v->time_base = AVRational{1, fps};
        v->framerate = AVRational{fps, 1};
        v->pix_fmt = AV_PIX_FMT_YUV420P;
        v->gop_size = fps;
        // One quantiser for every frame rather than a bit rate: busy frames
        // (grain, falling snow) keep their detail, still ones stay small.
        v->flags |= AV_CODEC_FLAG_QSCALE;
        v->global_quality = FF_QP2LAMBDA * 6;
        // Has to be set before opening: the codec's headers then go into extradata, which is
        // copied to the stream's parameters for the container.
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(v, vc, nullptr) >= 0 && avcodec_parameters_from_context(vs->codecpar, v) >= 0;
        vs->time_base = v->time_base;
    }
    if (ok && as) {
        a->sample_rate = 44100;
        av_channel_layout_default(&a->ch_layout, 2);
        a->sample_fmt = AV_SAMPLE_FMT_S16;
        a->time_base = AVRational{1, 44100};
        ok = avcodec_open2(a, ac, nullptr) >= 0 && avcodec_parameters_from_context(as->codecpar, a) >= 0;
        as->time_base = a->time_base;
    }
    if (ok) ok = avio_open(&fmt->pb, hostPath.c_str(), AVIO_FLAG_WRITE) >= 0;
    if (ok) ok = avformat_write_header(fmt, nullptr) >= 0;
    // BGR0 names the bytes in memory order: on a little-endian machine the pixel 0x00112233 lies
    // as 33 22 11 00.
    SwsContext* sws = ok ? sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_YUV420P,
                                          SWS_BILINEAR, nullptr, nullptr, nullptr)
                         : nullptr;
    ok = ok && sws;
    std::vector<uint32_t> rgb(static_cast<size_t>(width) * height, 0);
    const int perFrame = 44100 / fps;
    for (int n = 0; ok && n < frames; ++n) {
        // The same buffer is passed each time, so pixels that draw leaves alone keep the previous
        // picture; the first starts black.
        draw(n, rgb);
        av_frame_unref(f);
        f->format = AV_PIX_FMT_YUV420P;
        f->width = width;
        f->height = height;
        ok = av_frame_get_buffer(f, 0) >= 0;
        if (!ok) break;
        const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(rgb.data())};
        const int srcPitch[1] = {width * 4};
        sws_scale(sws, src, srcPitch, 0, height, f->data, f->linesize);
        f->pts = n;
        // Unreferencing the frame resets its fields, so the fixed quantiser is set again for each
        // picture.
        f->quality = v->global_quality;
        ok = avcodec_send_frame(v, f) >= 0 && WritePackets(v, fmt, vs, pkt);
        if (ok && as) {
            // The picture's frame object is reused for the sound, so it is emptied first.
            av_frame_unref(f);
            f->format = AV_SAMPLE_FMT_S16;
            f->nb_samples = perFrame;
            f->sample_rate = 44100;
            av_channel_layout_default(&f->ch_layout, 2);
            ok = av_frame_get_buffer(f, 0) >= 0;
            auto* s = reinterpret_cast<int16_t*>(f->data[0]);
            for (int i = 0; ok && i < perFrame; ++i) {
                // Counted from the movie's start, which keeps the sine continuous across frames.
                // At 25 fps perFrame is 1764, so frame 2 starts at sample 3528.
                const int t = n * perFrame + i;
                s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * freq * t / 44100));
            }
            f->pts = static_cast<int64_t>(n) * perFrame;
            ok = ok && avcodec_send_frame(a, f) >= 0 && WritePackets(a, fmt, as, pkt);
        }
    }
    if (ok) {
        // Both encoders have to be drained before the trailer is written, or their last packets
        // would be missing from the file.
        avcodec_send_frame(v, nullptr);
        ok = WritePackets(v, fmt, vs, pkt);
        if (as) {
            avcodec_send_frame(a, nullptr);
            ok = ok && WritePackets(a, fmt, as, pkt);
        }
        ok = ok && av_write_trailer(fmt) >= 0;
    }
    if (!ok) error = "the movie could not be written";
    sws_freeContext(sws);
    // The file is closed before the context that holds its pointer is freed; pb is null if it was
    // never opened.
    if (fmt->pb) avio_closep(&fmt->pb);
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&v);
    avcodec_free_context(&a);
    avformat_free_context(fmt);
    return ok;
}

}  // namespace host
