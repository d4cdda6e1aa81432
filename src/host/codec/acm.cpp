/*
 * Decodes A-law, mu-law, ADPCM and MPEG audio to 16-bit PCM, and passes PCM through, behind a
 * stream interface of open, size, prepare, convert and close. Each conversion takes in all of its
 * source: incomplete packets wait in the stream's input, and decoded PCM that does not fit the
 * destination waits in pending for the next call. FFmpeg does the decoding and is held from open
 * to close by every stream that is not PCM. A header must be prepared before it is converted.
 */
#include "host/codec/acm.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/codec/ffmpeg_api.h"
#include "host/system/little_endian.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace host {

namespace {

// Reached only through an open stream, which holds the libraries.
const FfmpegApi& Av() { return *Ffmpeg(); }

constexpr uint16_t kTagPcm = 1, kTagMsAdpcm = 2, kTagAlaw = 6, kTagMulaw = 7, kTagImaAdpcm = 0x11, kTagMp3 = 0x55;

// Bit rates in kbit/s by [MPEG-1 ? 0 : 1][layer 1..3 - 1][index].
constexpr uint16_t kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
// The MPEG-1 sample rates by header index; MpegFrameLength halves them for MPEG-2 and quarters
// them for 2.5.
constexpr uint32_t kRates[3] = {44100, 48000, 32000};

// Checks the fields that later arithmetic relies on, so a format that passes can be divided by its
// block align or byte rate without a zero.
bool FieldsAgree(const WaveFormatEx& f) {
    if (f.nChannels < 1 || f.nChannels > 2) return false;
    if (f.nSamplesPerSec < 100 || f.nSamplesPerSec > 200000) return false;
    switch (f.wFormatTag) {
    case kTagPcm:
        return IsPlayablePcm(f);
    case kTagAlaw:
    case kTagMulaw:
        return f.wBitsPerSample == 8 && f.nBlockAlign == f.nChannels;
    case kTagImaAdpcm:
        // Each ADPCM block starts with a header, 4 bytes a channel here and 7 for the other kind.
        // A block must be larger, or the subtraction in AcmStreamSize would leave no samples or
        // wrap.
        return f.wBitsPerSample == 4 && f.nBlockAlign > 4u * f.nChannels;
    case kTagMsAdpcm:
        return f.wBitsPerSample == 4 && f.nBlockAlign > 7u * f.nChannels;
    case kTagMp3:
        return f.nAvgBytesPerSec > 0;
    default:
        return false;
    }
}

}  // namespace

// Gives the length in bytes of the frame whose header starts at p, or 0 when it is no usable
// header. Three bytes must be readable. FF FB 90 is MPEG-1 layer 3 at 128 kbit/s and 44,100 Hz:
// 144 * 128000 / 44100 gives 417, and the padding bit would make it 418.
uint32_t MpegFrameLength(const uint8_t* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    const int version = (p[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    // The field counts backwards: 3 is layer 1 and 1 is layer 3. The reserved 0 becomes 4 and is
    // refused below.
    const int layer = 4 - ((p[1] >> 1) & 3);
    const int bitIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    // Index 0 names no bit rate, so no length could be computed from it; the other refused values
    // are reserved. This also keeps the table lookups in range.
    if (version == 1 || layer == 4 || bitIndex == 0 || bitIndex == 15 || rateIndex == 3) return 0;
    uint32_t rate = kRates[rateIndex];
    if (version == 2) rate /= 2;
    if (version == 0) rate /= 4;
    const uint32_t bitRate = kBitRates[version == 3 ? 0 : 1][layer - 1][bitIndex] * 1000u;
    const uint32_t pad = (p[2] >> 1) & 1;
    // Layer 1 counts in 4-byte slots, so its padding adds four bytes and the division is rounded
    // before the multiplication.
    if (layer == 1) return (12 * bitRate / rate + pad) * 4;
    // Layer 3 below MPEG-1 carries half as many samples a frame, hence half the factor.
    if (layer == 3 && version != 3) return 72 * bitRate / rate + pad;
    return 144 * bitRate / rate + pad;
}

// One open conversion. Its decoder and converter keep their state between calls, so source data
// must arrive in order.
struct AcmStream {
    WaveFormatEx src{};
    // The bytes that followed the source format's header, given to the decoder and read by
    // AcmStreamSize.
    std::vector<uint8_t> extra;
    WaveFormatEx dst{};
    // Stays null in an MPEG stream until its first frame shows which layer to open.
    AVCodecContext* ctx = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<uint8_t> input;    // source bytes not yet made into a packet
    std::vector<uint8_t> pending;  // PCM produced that did not fit yet
    // Set when a decoder or converter cannot be set up. From then on Decode does nothing, while
    // PCM already in pending is still delivered.
    bool failed = false;
    // What the converter was set up for.
    int swrFormat = -1;
    int swrRate = 0;
    AVChannelLayout swrLayout{};

    // PCM is copied as it is; every other format holds the libraries while
    // its stream lives.
    bool holdsFfmpeg = false;

    ~AcmStream() {
        // A PCM stream made none of these objects and does not hold the libraries, so Av() must
        // not be used for it.
        if (!holdsFfmpeg) return;
        Av().swr_free(&swr);
        Av().av_channel_layout_uninit(&swrLayout);
        Av().avcodec_free_context(&ctx);
        Av().av_packet_free(&packet);
        Av().av_frame_free(&frame);
        FlushFfmpegLog(true);
        // Last, because every call above goes through the libraries this lets go of.
        ReleaseFfmpeg();
    }

    // On failure whatever was already allocated stays in the members, and the destructor frees it.
    bool OpenDecoder(AVCodecID id) {
        const AVCodec* codec = Av().avcodec_find_decoder(id);
        if (!codec) return false;
        ctx = Av().avcodec_alloc_context3(codec);
        if (!ctx) return false;
        Av().av_channel_layout_default(&ctx->ch_layout, src.nChannels);
        // These codecs' packets need not state rate, channels or block size, so the decoder is
        // told them from the source format.
        ctx->sample_rate = static_cast<int>(src.nSamplesPerSec);
        ctx->block_align = src.nBlockAlign;
        ctx->bits_per_coded_sample = src.wBitsPerSample;
        if (!extra.empty()) {
            // libavcodec may read past the end of the extra data and requires zeroed padding
            // there. The block must come from its own allocator, as the context frees it.
            ctx->extradata = static_cast<uint8_t*>(Av().av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!ctx->extradata) return false;
            std::memcpy(ctx->extradata, extra.data(), extra.size());
            ctx->extradata_size = static_cast<int>(extra.size());
        }
        if (Av().avcodec_open2(ctx, codec, nullptr) < 0) return false;
        packet = Av().av_packet_alloc();
        frame = Av().av_frame_alloc();
        return packet && frame;
    }

    // Turns every decoded frame into interleaved 16-bit PCM at the stream's
    // own rate and channels.
    void Drain() {
        // One packet may give several frames or none yet, so this reads until the decoder has no
        // more to give.
        while (Av().avcodec_receive_frame(ctx, frame) == 0) {
            // A damaged or spliced stream may change its channels, rate or
            // sample format between frames; the converter is made anew for
            // the frame in hand, as one set up for other planes would read
            // past them.
            if (swr && (frame->format != swrFormat || frame->sample_rate != swrRate ||
                        Av().av_channel_layout_compare(&frame->ch_layout, &swrLayout) != 0)) {
                Av().swr_free(&swr);
            }
            // Made from the first frame rather than at open, because the decoder's actual sample
            // format and layout are known only then.
            if (!swr) {
                AVChannelLayout out{};
                Av().av_channel_layout_default(&out, dst.nChannels);
                if (Av().swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, static_cast<int>(dst.nSamplesPerSec),
                                        &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                                        frame->sample_rate, 0, nullptr) < 0 ||
                    Av().swr_init(swr) < 0) {
                    failed = true;
                    Av().av_frame_unref(frame);
                    return;
                }
                swrFormat = frame->format;
                swrRate = frame->sample_rate;
                // The old layout may own memory, so it is released before the copy replaces it.
                Av().av_channel_layout_uninit(&swrLayout);
                if (Av().av_channel_layout_copy(&swrLayout, &frame->ch_layout) < 0) {
                    failed = true;
                    Av().av_frame_unref(frame);
                    return;
                }
            }
            // An upper bound on the output, including samples the converter still holds. pending
            // grows by that much and is cut back below to what was really written.
            const int outMax = Av().swr_get_out_samples(swr, frame->nb_samples);
            if (outMax > 0) {
                const size_t at = pending.size();
                pending.resize(at + static_cast<size_t>(outMax) * dst.nBlockAlign);
                uint8_t* o = pending.data() + at;
                const int got = Av().swr_convert(swr, &o, outMax, const_cast<const uint8_t**>(frame->extended_data),
                                            frame->nb_samples);
                // A failed conversion returns a negative count, which leaves pending at its
                // earlier size.
                pending.resize(at + static_cast<size_t>(std::max(got, 0)) * dst.nBlockAlign);
            }
            Av().av_frame_unref(frame);
        }
    }

    void Decode(const uint8_t* data, size_t size) {
        if (size == 0 || failed) return;
        // The packet gets its own padded copy, so the caller may erase or move its bytes as soon
        // as this returns.
        if (Av().av_new_packet(packet, static_cast<int>(size)) < 0) return;
        std::memcpy(packet->data, data, size);
        // A packet the decoder refuses is dropped and the stream goes on, so one damaged frame
        // costs only its own sound.
        if (Av().avcodec_send_packet(ctx, packet) == 0) Drain();
        Av().av_packet_unref(packet);
    }

    // Takes in source bytes of any length and cuts them into the packets the codec expects, adding
    // the resulting PCM to pending.
    void Feed(const uint8_t* data, uint32_t size) {
        if (src.wFormatTag == kTagPcm) {
            pending.insert(pending.end(), data, data + size);
            return;
        }
        if (src.wFormatTag == kTagAlaw || src.wFormatTag == kTagMulaw) {
            // Only whole sample frames are decoded: 101 bytes of stereo give 100.
            Decode(data, size - size % src.nBlockAlign);
            return;
        }
        input.insert(input.end(), data, data + size);
        size_t at = 0;
        if (src.wFormatTag == kTagMp3) {
            // Whole frames only; bytes before a sync are skipped.
            while (input.size() - at >= 4) {
                // Four bytes must be present before a header is read.
                const uint32_t len = MpegFrameLength(input.data() + at);
                // A sync pattern can occur by chance, so a header counts only if another follows
                // it, or a 'T' as at the start of a trailing tag. With a 417-byte frame that takes
                // 421 bytes; when fewer have arrived the header is accepted unconfirmed.
                if (len == 0 || (at + len + 4 <= input.size() && !MpegFrameLength(input.data() + at + len) &&
                                 input[at + len] != 'T')) {
                    ++at;
                    continue;
                }
                // The frame is not complete yet. Its bytes stay in input and the next call
                // continues from them.
                if (at + len > input.size()) break;
                // The format tag is the same for all three layers, so the first frame's header
                // chooses the decoder.
                if (!ctx) {
                    const int layer = 4 - ((input[at + 1] >> 1) & 3);
                    const AVCodecID id = layer == 1 ? AV_CODEC_ID_MP1 : layer == 2 ? AV_CODEC_ID_MP2 : AV_CODEC_ID_MP3;
                    if (!OpenDecoder(id)) {
                        failed = true;
                        break;
                    }
                }
                Decode(input.data() + at, len);
                at += len;
            }
        } else {
            const size_t block = src.nBlockAlign;
            // ADPCM has no sync to search for: blocks are counted from the start of the stream,
            // and a partial one waits for more data.
            while (input.size() - at >= block) {
                Decode(input.data() + at, block);
                at += block;
            }
        }
        // Erased once after the loop, so the bytes are moved a single time however many packets
        // were taken.
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(at));
    }
};

// Offers PCM with the source's rate and channels. PCM keeps its sample width and everything else
// becomes 16-bit, so stereo at 44,100 Hz gets block align 4 and 176,400 bytes a second.
uint32_t AcmFormatSuggest(const WaveFormatEx* source, WaveFormatEx* dest, uint32_t destSize, uint32_t) {
    if (!source || !dest || destSize < sizeof(WaveFormatEx) - 2) return kAcmErrInvalParam;
    if (!FieldsAgree(*source)) return kAcmErrNotPossible;
    WaveFormatEx d{};
    d.wFormatTag = kTagPcm;
    d.nChannels = source->nChannels;
    d.nSamplesPerSec = source->nSamplesPerSec;
    d.wBitsPerSample = source->wFormatTag == kTagPcm ? source->wBitsPerSample : 16;
    d.nBlockAlign = static_cast<uint16_t>(d.nChannels * d.wBitsPerSample / 8);
    d.nAvgBytesPerSec = d.nSamplesPerSec * d.nBlockAlign;
    // A 16-byte destination is accepted and gets everything except cbSize.
    std::memcpy(dest, &d, std::min<size_t>(destSize, sizeof d));
    return kAcmOk;
}

uint32_t AcmStreamOpen(HACMSTREAM* out, const WaveFormatEx* source, const WaveFormatEx* dest, uint32_t) {
    if (!out) return kAcmErrInvalParam;
    *out = nullptr;
    if (!source || !dest || !FieldsAgree(*source)) return kAcmErrNotPossible;
    WaveFormatEx want{};
    // The suggestion is the one output supported, so a destination that asks for another rate,
    // width or channel count is refused. The source has passed FieldsAgree, so this call succeeds.
    AcmFormatSuggest(source, &want, sizeof want, 0);
    if (dest->wFormatTag != kTagPcm || dest->nChannels != want.nChannels ||
        dest->nSamplesPerSec != want.nSamplesPerSec || dest->wBitsPerSample != want.wBitsPerSample)
        return kAcmErrNotPossible;
    const bool pcm = source->wFormatTag == kTagPcm;
    if (!pcm) {
        if (!AcquireFfmpegCodecs()) return kAcmErrNotPossible;
        StartFfmpegLogBudget();
    }
    auto* s = new AcmStream;
    // Set straight after the allocation, so that deleting the stream on a later failure also gives
    // the libraries back.
    s->holdsFfmpeg = !pcm;
    s->src = *source;
    s->dst = want;
    // The caller must supply cbSize bytes directly after the 18-byte header.
    if (source->wFormatTag != kTagPcm && source->cbSize)
        s->extra.assign(reinterpret_cast<const uint8_t*>(source) + sizeof(WaveFormatEx),
                        reinterpret_cast<const uint8_t*>(source) + sizeof(WaveFormatEx) + source->cbSize);
    const uint16_t tag = source->wFormatTag;
    // These tags each name one decoder, so a missing one is reported by the open itself. For MPEG
    // a failure shows only during conversion.
    if (tag == kTagAlaw || tag == kTagMulaw || tag == kTagImaAdpcm || tag == kTagMsAdpcm) {
        const AVCodecID id = tag == kTagAlaw      ? AV_CODEC_ID_PCM_ALAW
                             : tag == kTagMulaw   ? AV_CODEC_ID_PCM_MULAW
                             : tag == kTagImaAdpcm ? AV_CODEC_ID_ADPCM_IMA_WAV
                                                  : AV_CODEC_ID_ADPCM_MS;
        if (!s->OpenDecoder(id)) {
            delete s;
            return kAcmErrNotPossible;
        }
    }
    *out = s;
    return kAcmOk;
}

// Estimates the destination bytes needed for srcBytes of source. It counts this input alone and
// not what pending already holds.
uint32_t AcmStreamSize(HACMSTREAM s, uint32_t srcBytes, uint32_t* dstBytes, uint32_t) {
    if (!s) return kAcmErrInvalHandle;
    if (!dstBytes) return kAcmErrInvalParam;
    const WaveFormatEx& f = s->src;
    const uint64_t outFrame = s->dst.nBlockAlign;
    uint64_t size = 0;
    if (srcBytes == 0) {
        size = 0;
    } else if (f.wFormatTag == kTagPcm) {
        size = srcBytes;
    } else if (f.wFormatTag == kTagAlaw || f.wFormatTag == kTagMulaw) {
        // Each coded byte becomes one 16-bit sample.
        size = static_cast<uint64_t>(srcBytes) * 2;
    } else if (f.wFormatTag == kTagImaAdpcm || f.wFormatTag == kTagMsAdpcm) {
        // Rounds up, so a partial block is given the room of a full one.
        const uint64_t blocks = (static_cast<uint64_t>(srcBytes) + f.nBlockAlign - 1) / f.nBlockAlign;
        // Two samples come from each byte after the header, plus those the header holds, one or
        // two a channel. A 1024-byte stereo block of the first kind gives 1016 + 1 = 1017 frames,
        // which is 4068 bytes.
        const uint64_t perBlock = f.wFormatTag == kTagImaAdpcm
                                      ? (f.nBlockAlign - 4u * f.nChannels) * 2u / f.nChannels + 1
                                      : (f.nBlockAlign - 7u * f.nChannels) * 2u / f.nChannels + 2;
        size = blocks * perBlock * outFrame;
    } else {
        // MP3: by the frame size when the format gives it, else by the byte rate.
        uint64_t frames;
        // The size is a 16-bit value at offset 4 of the extra bytes, so at least six must be
        // there.
        const uint16_t blockSize = s->extra.size() >= 6 ? LoadLe16(s->extra.data() + 4) : 0;
        if (blockSize > 0)
            frames = srcBytes / blockSize + 2;
        else
            frames = static_cast<uint64_t>(srcBytes) * f.nSamplesPerSec / (static_cast<uint64_t>(f.nAvgBytesPerSec) * 1152) + 2;
        // 1152 is the most samples a frame holds, and the two extra frames counted above leave
        // room for partial ones at either end. 16,000 bytes at 16,000 bytes a second and 44,100 Hz
        // count as 38 + 2 frames, or 184,320 bytes in stereo.
        size = frames * 1152 * outFrame;
    }
    if (size > 0xFFFFFFFFu) return kAcmErrNotPossible;
    *dstBytes = static_cast<uint32_t>(size);
    return kAcmOk;
}

// Only marks the header; no memory is allocated or pinned. AcmStreamConvert refuses a header
// without this mark.
uint32_t AcmStreamPrepareHeader(HACMSTREAM s, AcmStreamHeader* h, uint32_t) {
    if (!s) return kAcmErrInvalHandle;
    if (!h || h->cbStruct < 84) return kAcmErrInvalParam;
    h->fdwStatus |= 0x20000;  // prepared
    return kAcmOk;
}

// Decodes the source, then hands out as much PCM as fits. It succeeds even when nothing was
// decoded, so callers must go by cbDstLengthUsed.
uint32_t AcmStreamConvert(HACMSTREAM s, AcmStreamHeader* h, uint32_t) {
    if (!s) return kAcmErrInvalHandle;
    if (!h || !(h->fdwStatus & 0x20000) || (h->cbSrcLength && !h->pbSrc) || (h->cbDstLength && !h->pbDst))
        return kAcmErrInvalParam;
    // With no source the call only collects PCM left over from earlier ones.
    if (h->cbSrcLength) {
        s->Feed(h->pbSrc, h->cbSrcLength);
        FlushFfmpegLog();
    }
    // All of the source counts as used even if a partial frame is still waiting, so the caller
    // must not send those bytes again.
    h->cbSrcLengthUsed = h->cbSrcLength;
    // With 4608 bytes pending and room for 4000, this call returns 4000 and the next begins with
    // the remaining 608.
    const size_t n = std::min<size_t>(s->pending.size(), h->cbDstLength);
    if (n) std::memcpy(h->pbDst, s->pending.data(), n);
    s->pending.erase(s->pending.begin(), s->pending.begin() + static_cast<std::ptrdiff_t>(n));
    h->cbDstLengthUsed = static_cast<uint32_t>(n);
    h->fdwStatus |= 0x10000;  // done
    return kAcmOk;
}

uint32_t AcmStreamUnprepareHeader(HACMSTREAM s, AcmStreamHeader* h, uint32_t) {
    if (!s) return kAcmErrInvalHandle;
    if (!h) return kAcmErrInvalParam;
    // Clears only the prepared mark and leaves the done mark set.
    h->fdwStatus &= ~0x20000u;
    return kAcmOk;
}

// Discards PCM that was not collected and source bytes that did not complete a packet, so leftover
// output must be fetched first.
uint32_t AcmStreamClose(HACMSTREAM s, uint32_t) {
    if (!s) return kAcmErrInvalHandle;
    delete s;
    return kAcmOk;
}

}  // namespace host
