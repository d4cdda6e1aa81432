#include "host/codec/ffmpeg_api.h"

#include <dlfcn.h>

#include <cstdio>

namespace host {

namespace {

#define TOV_STR2(x) #x
#define TOV_STR(x) TOV_STR2(x)

// The major versions the headers were built for: another major has another
// ABI.
constexpr const char* kLibraries[] = {
    "libavutil.so." TOV_STR(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." TOV_STR(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." TOV_STR(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." TOV_STR(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." TOV_STR(LIBAVFORMAT_VERSION_MAJOR),
};

void* Find(void* const* handles, const char* name) {
    for (size_t i = 0; i < sizeof kLibraries / sizeof *kLibraries; ++i)
        if (void* f = dlsym(handles[i], name)) return f;
    return nullptr;
}

const FfmpegApi* Load() {
    static FfmpegApi api;
    void* handles[sizeof kLibraries / sizeof *kLibraries] = {};
    for (size_t i = 0; i < sizeof kLibraries / sizeof *kLibraries; ++i) {
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            std::fprintf(stderr, "codec: %s cannot be loaded (%s); no MP3, ADPCM or movies\n", kLibraries[i],
                         dlerror());
            return nullptr;
        }
    }
    bool complete = true;
#define TOV_FFMPEG_LOOKUP(name)                                                                 \
    api.name = reinterpret_cast<decltype(api.name)>(Find(handles, #name));                      \
    if (!api.name) {                                                                            \
        std::fprintf(stderr, "codec: FFmpeg has no %s; no MP3, ADPCM or movies\n", #name);      \
        complete = false;                                                                       \
    }
    TOV_FFMPEG_FUNCTIONS(TOV_FFMPEG_LOOKUP)
#undef TOV_FFMPEG_LOOKUP
    // The libraries stay loaded for the rest of the run.
    return complete ? &api : nullptr;
}

}  // namespace

const FfmpegApi* Ffmpeg() {
    static const FfmpegApi* api = Load();
    return api;
}

}  // namespace host
