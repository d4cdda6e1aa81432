#include "host/movie/movie.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "host/audio/audio.h"
#include "host/movie/movie_parts.h"
#include "host/system/system.h"
#include "host/timer/clock.h"

#include "host/codec/ffmpeg_api.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace host {

namespace {

// Reached only through a movie, which holds the libraries.
const FfmpegApi& Av() { return *Ffmpeg(); }

int ReadFd(void* opaque, uint8_t* buf, int size) {
    const int fd = *static_cast<int*>(opaque);
    for (;;) {
        const ssize_t n = read(fd, buf, static_cast<size_t>(size));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

int64_t SeekFd(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

// A movie reads its one file: nothing it names (a reference to another file,
// a playlist, a picture sequence) is opened.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// The largest video side opened: far above the game's own movies, and a
// frame buffer of at most 64 MiB.
constexpr int kMaxMovieSide = 4096;
// Sound decoded ahead of the mix, in output frames.
constexpr size_t kAudioAhead = kOutputRate / 3;
// The sound rates a movie's sound is converted from: the rate comes from the
// file, and one far off the mix's makes the resampler's work and output (or,
// far above it, its filter) without bound.
constexpr int kMinSoundRate = 1000;
constexpr int kMaxSoundRate = 384000;
// The most output one decoded sound frame may make, in output frames.
constexpr int64_t kMaxFrameOutput = int64_t{kOutputRate} * 10;

AVPixelFormat PixFmtOf(PresentFormat layout) {
    switch (layout) {
    case PresentFormat::Xrgb8888: return AV_PIX_FMT_BGR0;
    case PresentFormat::Bgr24: return AV_PIX_FMT_BGR24;
    case PresentFormat::Rgb565: return AV_PIX_FMT_RGB565LE;
    case PresentFormat::Rgb555: return AV_PIX_FMT_RGB555LE;
    }
    return AV_PIX_FMT_BGR0;
}

// ---- the real one ----

// The movie's sound, drawn by the mixer under its lock.
class MovieSound : public MixSource {
public:
    void MixInto(int32_t* acc, int frames) override {
        const size_t n = std::min(queue.size() / 2, static_cast<size_t>(frames));
        for (size_t i = 0; i < n * 2; ++i) acc[i] += queue[i];
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n * 2));
        played += n;
    }
    // Guarded by the mixer's lock.
    std::deque<int16_t> queue;
    uint64_t played = 0;
};

// Made with a hold on the libraries, which it gives back when it goes.
class FfMovie : public Movie {
public:
    ~FfMovie() override {
        if (m_bAttached) DetachMixSource(&m_Sound);
        Av().sws_freeContext(m_pSws);
        Av().swr_free(&m_pSwr);
        Av().av_channel_layout_uninit(&m_SwrLayout);
        Av().avcodec_free_context(&m_pVideo);
        Av().avcodec_free_context(&m_pAudio);
        Av().av_frame_free(&m_pFrame);
        Av().av_frame_free(&m_pShown);
        Av().av_packet_free(&m_pPacket);
        for (AVPacket* p : m_VideoPackets) Av().av_packet_free(&p);
        Av().avformat_close_input(&m_pFormat);
        if (m_pIo) Av().av_freep(&m_pIo->buffer);
        Av().avio_context_free(&m_pIo);
        if (m_fd >= 0) close(m_fd);
        FlushFfmpegLog(true);
        ReleaseFfmpeg(true);
    }

    bool Open(const std::string& path) {
        m_fd = OpenRegular(path);
        if (m_fd < 0) return false;
        constexpr int kIoBuffer = 64 * 1024;
        auto* buffer = static_cast<unsigned char*>(Av().av_malloc(kIoBuffer));
        if (!buffer) return false;
        m_pIo = Av().avio_alloc_context(buffer, kIoBuffer, 0, &m_fd, ReadFd, nullptr, SeekFd);
        if (!m_pIo) {
            Av().av_freep(&buffer);
            return false;
        }
        m_pFormat = Av().avformat_alloc_context();
        if (!m_pFormat) return false;
        m_pFormat->pb = m_pIo;
        m_pFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
        m_pFormat->io_open = RefuseNestedOpen;
        AVDictionary* options = nullptr;
        Av().av_dict_set(&options, "protocol_whitelist", "file", 0);
        // The name only hints at the format; the data comes from the descriptor.
        const int r = Av().avformat_open_input(&m_pFormat, path.c_str(), nullptr, &options);
        Av().av_dict_free(&options);
        if (r < 0) return false;
        if (Av().avformat_find_stream_info(m_pFormat, nullptr) < 0) return false;
        m_nVideo = Av().av_find_best_stream(m_pFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_nVideo < 0 || !OpenDecoder(m_nVideo, &m_pVideo)) return false;
        if (m_pVideo->width <= 0 || m_pVideo->height <= 0 || m_pVideo->width > kMaxMovieSide ||
            m_pVideo->height > kMaxMovieSide)
            return false;
        m_nAudio = Av().av_find_best_stream(m_pFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (m_nAudio >= 0 && !OpenDecoder(m_nAudio, &m_pAudio)) m_nAudio = -1;
        m_pFrame = Av().av_frame_alloc();
        m_pShown = Av().av_frame_alloc();
        m_pPacket = Av().av_packet_alloc();
        if (!m_pFrame || !m_pShown || !m_pPacket) return false;
        if (m_pFormat->duration > 0) {
            const int64_t d = Av().av_rescale(m_pFormat->duration, kUnitsPerSecond, AV_TIME_BASE);
            if (d > 0) m_nDuration = d;  // a rescale that overflows gives a negative value
        }
        return true;
    }

    int Width() const override { return m_pVideo->width; }
    int Height() const override { return m_pVideo->height; }
    int64_t Duration() const override { return m_nDuration; }

    int64_t Time() override {
        if (m_bEnded) return m_nDuration;
        return Clock();
    }

    void Seek(int64_t time) override {
        if (time >= m_nDuration) {
            End();
            return;
        }
        const int64_t ts = Av().av_rescale(std::max<int64_t>(time, 0), AV_TIME_BASE, kUnitsPerSecond);
        Av().av_seek_frame(m_pFormat, -1, ts, AVSEEK_FLAG_BACKWARD);
        Av().avcodec_flush_buffers(m_pVideo);
        if (m_pAudio) Av().avcodec_flush_buffers(m_pAudio);
        for (AVPacket* p : m_VideoPackets) Av().av_packet_free(&p);
        m_VideoPackets.clear();
        m_bHavePending = false;
        m_bEof = false;
        m_bVideoToldEnd = false;
        LockMixer();
        m_Sound.queue.clear();
        const uint64_t played = m_Sound.played;
        UnlockMixer();
        m_nClockBase = std::max<int64_t>(time, 0);
        m_uPlayedAtBase = m_uLastPlayed = played;
        m_uStartMs = m_uLastPlayedMs = TimeMs();
    }

    void Run() override {
        m_bRunning = true;
        m_uStartMs = m_uLastPlayedMs = TimeMs();
        if (m_pAudio && DeviceOpen() && !m_bAttached) {
            AttachMixSource(&m_Sound);
            m_bAttached = true;
        }
    }

    void Pause() override {
        if (!m_bRunning || m_bEnded) return;
        const int64_t now = Clock();
        if (m_bAttached) {
            DetachMixSource(&m_Sound);
            m_bAttached = false;
        }
        LockMixer();
        const uint64_t played = m_Sound.played;
        UnlockMixer();
        m_bRunning = false;
        m_nClockBase = now;
        m_uPlayedAtBase = m_uLastPlayed = played;
    }

    uint64_t Advance() override {
        FlushFfmpegLog();
        if (m_bEnded) return m_uShown;
        const int64_t now = Clock();
        // Frames up to now: the last of them is shown.
        for (;;) {
            if (!m_bHavePending && !NextVideoFrame()) break;
            if (m_nPendingTime > now && m_bShownValid) break;
            Av().av_frame_unref(m_pShown);
            Av().av_frame_move_ref(m_pShown, m_pFrame);
            m_bShownValid = true;
            m_bHavePending = false;
            ++m_uShown;
        }
        FeedAudio();
        if (m_bEof && !m_bHavePending && AudioDrained()) End();
        return m_uShown;
    }

    bool Update(uint8_t* bits, int pitch, int w, int h, PresentFormat layout) override {
        Advance();
        if (m_bShownValid) Convert(bits, pitch, w, h, layout);
        return !m_bEnded;
    }

private:
    bool OpenDecoder(int index, AVCodecContext** out) {
        const AVCodecParameters* par = m_pFormat->streams[index]->codecpar;
        const AVCodec* codec = Av().avcodec_find_decoder(par->codec_id);
        if (!codec) return false;
        *out = Av().avcodec_alloc_context3(codec);
        // A context its decoder would not open is no context: flushing one
        // (at a seek) reads state that only opening makes.
        if (*out && Av().avcodec_parameters_to_context(*out, par) >= 0 && Av().avcodec_open2(*out, codec, nullptr) >= 0)
            return true;
        Av().avcodec_free_context(out);
        return false;
    }

    int64_t Clock() {
        if (!m_bRunning) return m_nClockBase;
        if (m_bAttached) {
            LockMixer();
            const uint64_t played = m_Sound.played;
            const bool starved = m_Sound.queue.empty();
            UnlockMixer();
            const uint32_t ms = TimeMs();
            if (played != m_uLastPlayed || !starved) {
                m_uLastPlayed = played;
                m_uLastPlayedMs = ms;
                return m_nClockBase + static_cast<int64_t>((played - m_uPlayedAtBase) * kUnitsPerSecond / kOutputRate);
            }
            // Without sound to play (a gap, or its end) the clock runs on the millisecond clock.
            return m_nClockBase + static_cast<int64_t>((played - m_uPlayedAtBase) * kUnitsPerSecond / kOutputRate) +
                   static_cast<int64_t>(static_cast<uint32_t>(ms - m_uLastPlayedMs)) * 10000;
        }
        return m_nClockBase + static_cast<int64_t>(static_cast<uint32_t>(TimeMs() - m_uStartMs)) * 10000;
    }

    void End() {
        m_bEnded = true;
        LockMixer();
        m_Sound.queue.clear();
        UnlockMixer();
        if (m_bAttached) {
            DetachMixSource(&m_Sound);
            m_bAttached = false;
        }
    }

    bool AudioDrained() {
        if (!m_bAttached) return true;
        LockMixer();
        const bool empty = m_Sound.queue.empty();
        UnlockMixer();
        return empty;
    }

    // Reads one packet: video packets wait for the decoder, audio is decoded
    // into the mix at once. False at the end of the file.
    bool ReadPacket() {
        if (m_bEof) return false;
        if (Av().av_read_frame(m_pFormat, m_pPacket) < 0) {
            // The picture decoder hears of the end once it has every packet
            // still waiting (NextVideoFrame): told now, it would refuse them.
            m_bEof = true;
            return false;
        }
        if (m_pPacket->stream_index == m_nVideo) {
            m_VideoPackets.push_back(Av().av_packet_clone(m_pPacket));
        } else if (m_pPacket->stream_index == m_nAudio && m_bAttached) {
            if (Av().avcodec_send_packet(m_pAudio, m_pPacket) == 0) DrainAudio();
        }
        Av().av_packet_unref(m_pPacket);
        return true;
    }

    void DrainAudio() {
        AVFrame* f = Av().av_frame_alloc();
        if (!f) return;
        while (Av().avcodec_receive_frame(m_pAudio, f) == 0) {
            if (!SoundFrameFits(*f)) {
                Av().av_frame_unref(f);
                continue;
            }
            // The resampler reads a frame as the kind it was made for (a mono
            // frame has no second plane): a stream whose rate, sample format
            // or channels change on the way gets a new one.
            if (m_pSwr && (f->sample_rate != m_nSwrRate || f->format != m_nSwrFormat ||
                           Av().av_channel_layout_compare(&f->ch_layout, &m_SwrLayout) != 0))
                Av().swr_free(&m_pSwr);
            if (!m_pSwr) {
                AVChannelLayout stereo{};
                Av().av_channel_layout_default(&stereo, 2);
                Av().av_channel_layout_uninit(&m_SwrLayout);
                if (Av().swr_alloc_set_opts2(&m_pSwr, &stereo, AV_SAMPLE_FMT_S16, kOutputRate, &f->ch_layout,
                                        static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
                    Av().swr_init(m_pSwr) < 0 || Av().av_channel_layout_copy(&m_SwrLayout, &f->ch_layout) < 0) {
                    Av().swr_free(&m_pSwr);
                    break;
                }
                m_nSwrRate = f->sample_rate;
                m_nSwrFormat = f->format;
            }
            const int max = Av().swr_get_out_samples(m_pSwr, f->nb_samples);
            if (max > 0) {
                std::vector<int16_t> out(static_cast<size_t>(max) * 2);
                uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
                const int got = Av().swr_convert(m_pSwr, &o, max, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
                if (got > 0) {
                    LockMixer();
                    m_Sound.queue.insert(m_Sound.queue.end(), out.begin(), out.begin() + got * 2);
                    UnlockMixer();
                }
            }
            Av().av_frame_unref(f);
        }
        Av().av_frame_free(&f);
    }

    // Whether a decoded sound frame is one the mix takes: a rate in range and
    // no more output than a few seconds. The first refused frame of a movie
    // is logged.
    bool SoundFrameFits(const AVFrame& f) {
        const bool fits = f.sample_rate >= kMinSoundRate && f.sample_rate <= kMaxSoundRate && f.nb_samples > 0 &&
                          int64_t{f.nb_samples} * kOutputRate / f.sample_rate <= kMaxFrameOutput;
        if (!fits && !m_bSoundRefused) {
            m_bSoundRefused = true;
            DiagLine("movie: sound of " + std::to_string(f.nb_samples) + " samples at " +
                     std::to_string(f.sample_rate) + " Hz is out of range and not played");
        }
        return fits;
    }

    void FeedAudio() {
        if (!m_bAttached) return;
        for (;;) {
            LockMixer();
            const size_t queued = m_Sound.queue.size() / 2;
            UnlockMixer();
            if (queued >= kAudioAhead || m_VideoPackets.size() > 256) return;
            if (!ReadPacket()) return;
        }
    }

    bool NextVideoFrame() {
        for (;;) {
            const int r = Av().avcodec_receive_frame(m_pVideo, m_pFrame);
            if (r == 0) {
                const AVRational tb = m_pFormat->streams[m_nVideo]->time_base;
                const int64_t pts = m_pFrame->best_effort_timestamp != AV_NOPTS_VALUE ? m_pFrame->best_effort_timestamp : 0;
                const int64_t start = m_pFormat->streams[m_nVideo]->start_time != AV_NOPTS_VALUE
                                          ? m_pFormat->streams[m_nVideo]->start_time
                                          : 0;
                // Times come from the file: keep them where the arithmetic cannot overflow.
                constexpr int64_t kLimit = int64_t{1} << 60;
                const bool sane = tb.num > 0 && tb.den > 0 && pts > -kLimit && pts < kLimit && start > -kLimit &&
                                  start < kLimit;
                m_nPendingTime =
                    sane ? Av().av_rescale_q(pts - start, tb, AVRational{1, static_cast<int>(kUnitsPerSecond)}) : 0;
                m_bHavePending = true;
                return true;
            }
            if (r == AVERROR_EOF) return false;
            if (!m_VideoPackets.empty()) {
                AVPacket* p = m_VideoPackets.front();
                m_VideoPackets.pop_front();
                Av().avcodec_send_packet(m_pVideo, p);
                Av().av_packet_free(&p);
                continue;
            }
            if (!ReadPacket() && m_VideoPackets.empty()) {
                if (!m_bEof || m_bVideoToldEnd) return false;
                // Every packet is with the decoder: told the end, it gives
                // what it still holds.
                m_bVideoToldEnd = true;
                Av().avcodec_send_packet(m_pVideo, nullptr);
            }
        }
    }

    void Convert(uint8_t* bits, int pitch, int w, int h, PresentFormat layout) {
        const AVPixelFormat dst = PixFmtOf(layout);
        m_pSws = Av().sws_getCachedContext(m_pSws, m_pShown->width, m_pShown->height,
                                      static_cast<AVPixelFormat>(m_pShown->format), w, h, dst, SWS_BILINEAR, nullptr,
                                      nullptr, nullptr);
        if (!m_pSws) return;
        uint8_t* planes[4] = {bits, nullptr, nullptr, nullptr};
        int pitches[4] = {pitch, 0, 0, 0};
        Av().sws_scale(m_pSws, m_pShown->data, m_pShown->linesize, 0, m_pShown->height, planes, pitches);
    }

    int m_fd = -1;
    AVIOContext* m_pIo = nullptr;
    AVFormatContext* m_pFormat = nullptr;
    AVCodecContext* m_pVideo = nullptr;
    AVCodecContext* m_pAudio = nullptr;
    SwsContext* m_pSws = nullptr;
    SwrContext* m_pSwr = nullptr;
    // What m_pSwr converts from.
    int m_nSwrRate = 0;
    int m_nSwrFormat = -1;
    AVChannelLayout m_SwrLayout{};
    bool m_bSoundRefused = false;
    AVFrame* m_pFrame = nullptr;  // the next frame, once decoded
    AVFrame* m_pShown = nullptr;
    AVPacket* m_pPacket = nullptr;
    std::deque<AVPacket*> m_VideoPackets;
    int m_nVideo = -1;
    int m_nAudio = -1;
    int64_t m_nDuration = kMovieUnknownDuration;
    int64_t m_nPendingTime = 0;
    bool m_bHavePending = false;
    bool m_bShownValid = false;
    bool m_bEof = false;
    bool m_bVideoToldEnd = false;  // the picture decoder was sent the end
    bool m_bEnded = false;
    bool m_bRunning = false;
    bool m_bAttached = false;
    int64_t m_nClockBase = 0;
    uint64_t m_uPlayedAtBase = 0;
    uint32_t m_uStartMs = 0;
    uint64_t m_uLastPlayed = 0;
    uint32_t m_uLastPlayedMs = 0;
    uint64_t m_uShown = 0;
    MovieSound m_Sound;
};

}  // namespace

std::unique_ptr<Movie> OpenMovie(const std::string& hostPath) {
    if (FakeMovies* fake = ActiveFakeMovies()) {
        if (hostPath == fake->failPath) return nullptr;
        ++fake->opened;
        return MakeFakeMovie(*fake);
    }
    if (!AcquireFfmpeg()) return nullptr;
    StartFfmpegLogBudget();
    auto m = std::make_unique<FfMovie>();
    const bool opened = m->Open(hostPath);
    FlushFfmpegLog();
    if (!opened) return nullptr;
    return m;
}

}  // namespace host
