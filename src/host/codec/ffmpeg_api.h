// FFmpeg's functions, looked up when a sound needs a converter or a movie
// opens rather than linked: the libraries and the hundred others they pull in
// would otherwise be loaded, relocated and held in memory at every start-up,
// by a game that may never play an MP3 or a movie. They are unloaded again
// when the last converter or movie goes. FFmpeg's own messages go to the
// game's log, a few at a time.
#pragma once

#include <string>

#include "host/codec/ffmpeg_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavformat/avio.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace host {

// What a sound converter calls: libavutil, libswresample and libavcodec.
#define TOV_FFMPEG_CODEC_FUNCTIONS(X)                                                                              \
    X(av_channel_layout_compare) X(av_channel_layout_copy) X(av_channel_layout_default) X(av_channel_layout_uninit) \
    X(av_dict_free) X(av_dict_set) X(av_frame_alloc) X(av_frame_free) X(av_frame_move_ref) X(av_frame_unref)      \
    X(av_mallocz) X(av_rescale) X(av_rescale_q) X(av_new_packet) X(av_packet_alloc) X(av_packet_clone)            \
    X(av_packet_free) X(av_packet_unref) X(avcodec_alloc_context3) X(avcodec_find_decoder)                        \
    X(avcodec_flush_buffers) X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_to_context)            \
    X(avcodec_receive_frame) X(avcodec_send_packet) X(swr_alloc_set_opts2) X(swr_convert) X(swr_free)             \
    X(swr_get_out_samples) X(swr_init) X(av_log_set_callback) X(av_log_format_line2) X(av_malloc) X(av_freep)

// What only a movie calls besides: libswscale and libavformat.
#define TOV_FFMPEG_MOVIE_FUNCTIONS(X)                                                                              \
    X(av_find_best_stream) X(av_read_frame) X(av_seek_frame) X(avformat_close_input) X(avformat_find_stream_info) \
    X(avformat_open_input) X(sws_freeContext) X(sws_getCachedContext) X(sws_scale) X(avformat_alloc_context)      \
    X(avio_alloc_context) X(avio_context_free)

#define TOV_FFMPEG_FUNCTIONS(X) TOV_FFMPEG_CODEC_FUNCTIONS(X) TOV_FFMPEG_MOVIE_FUNCTIONS(X)

struct FfmpegApi {
#define TOV_FFMPEG_POINTER(name) decltype(&::name) name;
    TOV_FFMPEG_FUNCTIONS(TOV_FFMPEG_POINTER)
#undef TOV_FFMPEG_POINTER
};

// Takes a hold on the libraries, loading them when nothing holds them; null,
// and no hold taken, when a library or a function is missing (the caller then
// refuses as for an unknown format; one line on standard error says why).
// Safe from any thread. A movie needs all five libraries.
const FfmpegApi* AcquireFfmpeg();
// The same for a sound converter, which needs only the first three: the
// other two and what they pull in take as long again to load, in the frame
// that starts the sound. Until a movie loads them, their functions are null.
const FfmpegApi* AcquireFfmpegCodecs();
// The functions, for code that holds them.
const FfmpegApi* Ffmpeg();
// Keeps one of FFmpeg's lines for the log (ffmpeg_log.cpp): at warning level
// and above, within the budget. Safe from any thread.
void KeepFfmpegLogLine(int level, const std::string& line);

}  // namespace host
