/*
 * Builds complete sound files in memory as byte vectors and leaves writing them to the caller.
 * Samples come as interleaved floats and become either 16-bit PCM in a RIFF file or an Ogg Vorbis
 * stream; a third function wraps ready-made format and data bytes in RIFF chunks without looking
 * into them. The functions share no state, and only the Vorbis encoder reports failure.
 */
#include "sound_files.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

// Writes the low byte first, as RIFF requires, whatever the host's byte order; bits above the
// sixteenth are dropped.
void Le16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void Le32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The array size makes the compiler insist on four characters plus the terminator, which is not
// written.
void Tag(uint8_t* at, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(tag[i]);
}

// Quality 0.1 keeps the demo's tones a few kilobytes a second.
constexpr float kVorbisQuality = 0.1f;
// Frames handed to the encoder at a time, not samples: a stereo block holds 2048 floats.
constexpr int kBlock = 1024;

// The page points into libogg's own buffers, which later calls on the stream may reuse, so its
// bytes are copied at once.
void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> EncodeWave(const std::vector<float>& samples, int rate, int channels) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> f(44 + size_t{dataBytes});
    uint8_t* p = f.data();
    Tag(p, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36.
    Le32(p + 4, 36 + dataBytes);
    Tag(p + 8, "WAVE");
    Tag(p + 12, "fmt ");
    Le32(p + 16, 16);
    Le16(p + 20, 1);  // PCM
    Le16(p + 22, static_cast<uint32_t>(channels));
    Le32(p + 24, static_cast<uint32_t>(rate));
    // Bytes per second: 44100 Hz in stereo gives 44100 * 2 * 2 = 176400.
    Le32(p + 28, static_cast<uint32_t>(rate * channels * 2));
    Le16(p + 32, static_cast<uint32_t>(channels * 2));
    Le16(p + 34, 16);
    Tag(p + 36, "data");
    Le32(p + 40, dataBytes);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Clamping keeps loud samples from wrapping round. The scale is symmetric, so -1.0 becomes
        // -32767 and -32768 does not occur; 0.5 gives 16383.5, rounded to 16384.
        const long v = std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f);
        Le16(p + 44 + 2 * i, static_cast<uint32_t>(v) & 0xFFFF);
    }
    return f;
}

std::vector<uint8_t> EncodeWaveChunks(const std::vector<uint8_t>& format, const std::vector<uint8_t>& data) {
    // RIFF chunks start at even offsets, so an odd chunk gets one zero byte after it. That byte
    // counts in the file's size but not in the chunk's own: 18 format bytes and 5 data bytes make
    // 52 bytes, with a RIFF size of 44 and a data size of 5.
    const size_t fmtPad = format.size() & 1, dataPad = data.size() & 1;
    std::vector<uint8_t> f(12 + 8 + format.size() + fmtPad + 8 + data.size() + dataPad, 0);
    uint8_t* p = f.data();
    Tag(p, "RIFF");
    Le32(p + 4, static_cast<uint32_t>(f.size() - 8));
    Tag(p + 8, "WAVE");
    Tag(p + 12, "fmt ");
    Le32(p + 16, static_cast<uint32_t>(format.size()));
    std::copy(format.begin(), format.end(), p + 20);
    uint8_t* d = p + 20 + format.size() + fmtPad;
    Tag(d, "data");
    Le32(d + 4, static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), d + 8);
    return f;
}

bool EncodeOggVorbis(const std::vector<float>& samples, int rate, int channels, uint32_t serial,
                     std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, kVorbisQuality) != 0) {
        // Only vi exists at this point, so it is all there is to release.
        vorbis_info_clear(&vi);
        error = "the Vorbis encoder takes no " + std::to_string(channels) + "-channel sound at " +
                std::to_string(rate) + " Hz";
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "torvelun-demo");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // The mask keeps the serial non-negative as an int; serials that differ only in the top bit
    // become the same.
    ogg_stream_init(&os, static_cast<int>(serial & 0x7FFFFFFF));

    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    // A Vorbis stream must open with these three packets in this order.
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // Flushing forces the headers out even on a part-filled page, so that audio starts on a fresh
    // page as Ogg Vorbis demands.
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) AppendPage(out, page);

    // Samples left over after the last whole frame are ignored.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        const size_t n = std::min<size_t>(kBlock, frames - done);
        // Writing zero frames tells the encoder that the input is over, so it releases its tail
        // and marks the last packet. 2500 frames go in as 1024, 1024, 452 and then 0; empty input
        // goes straight to the 0.
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (int ch = 0; ch < channels; ++ch) buffer[ch][i] = samples[(done + i) * channels + ch];
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        // The encoder buffers input for its overlapping windows, so one write may yield no block
        // or several.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
                ogg_stream_packetin(&os, &packet);
                // Hands out pages only once enough data has gathered; the rest waits for later
                // packets or the final flush.
                while (ogg_stream_pageout(&os, &page) != 0) {
                    AppendPage(out, page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
        // Ends the loop after the closing round even if no page with the end mark came out.
        if (n == 0) ended = true;
    }
    while (ogg_stream_flush(&os, &page) != 0) AppendPage(out, page);

    // Released in reverse order of setup, as the block and the encoder state refer to vi, which
    // therefore goes last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

}  // namespace demo
