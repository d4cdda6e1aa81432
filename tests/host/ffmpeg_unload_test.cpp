// The movie libraries, loaded when a movie or a sound needs them, go again
// when it ends: what stays loaded of what they brought holds no page of its
// files, what a prefetch loaded goes with the rest, and a hold taken while
// they are being closed gets them whole. Only a program that links no FFmpeg
// of its own sees them come and go, so these tests are a program of their
// own, linked with the host alone.
#include <link.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/codec/ffmpeg_api.h"
#include "host/display/presenter.h"
#include "host/movie/movie.h"
#include "host/system/resident.h"
#include "host/timer/clock.h"

namespace {

constexpr size_t kPage = 4096;

// ThreadSanitizer reads every library's program headers at each dlopen and
// dlclose, the closing's own among them, and the kernel maps the pages
// around them back in: there, what stays resident tells nothing.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOV_PAGES_READ_BACK 1
#endif
#endif
#if defined(TOV_PAGES_READ_BACK)
constexpr bool kPagesTell = false;
#else
constexpr bool kPagesTell = true;
#endif

// Pages of the libraries named that are in the page table and still the
// file's own: what giving pages back leaves none of. The program headers are
// read from the files, as reading the mapped ones would bring pages back.
// touch: each page is read first, as running the library's code would.
int FilePagesResident(const std::set<std::string>& names, bool touch = false) {
    struct Found {
        std::string name;
        uintptr_t base;
    };
    struct Search {
        const std::set<std::string>* names;
        std::vector<Found> found;
    } search{&names, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* p) {
            auto* s = static_cast<Search*>(p);
            if (info->dlpi_name && s->names->count(info->dlpi_name)) s->found.push_back({info->dlpi_name, info->dlpi_addr});
            return 0;
        },
        &search);
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    int pages = 0;
    for (const Found& f : search.found) {
        const int fd = open(f.name.c_str(), O_RDONLY | O_CLOEXEC);
        ElfW(Ehdr) eh{};
        if (fd < 0 || pread(fd, &eh, sizeof eh, 0) != static_cast<ssize_t>(sizeof eh)) {
            ADD_FAILURE() << "cannot read " << f.name;
            if (fd >= 0) close(fd);
            continue;
        }
        std::vector<ElfW(Phdr)> ph(eh.e_phnum);
        const auto bytes = static_cast<ssize_t>(ph.size() * sizeof(ElfW(Phdr)));
        const bool read = pread(fd, ph.data(), static_cast<size_t>(bytes), static_cast<off_t>(eh.e_phoff)) == bytes;
        close(fd);
        if (!read) continue;
        for (const ElfW(Phdr)& h : ph) {
            if (h.p_type != PT_LOAD || (h.p_flags & PF_W)) continue;
            for (uintptr_t page = (f.base + h.p_vaddr) / kPage; page < (f.base + h.p_vaddr + h.p_memsz + kPage - 1) / kPage;
                 ++page) {
                if (touch) (void)*reinterpret_cast<volatile const uint8_t*>(page * kPage);
                uint64_t e = 0;
                if (pread(pagemap, &e, sizeof e, static_cast<off_t>(page * sizeof e)) == static_cast<ssize_t>(sizeof e))
                    pages += (e >> 63) && ((e >> 61) & 1);
            }
        }
    }
    if (pagemap >= 0) close(pagemap);
    return pages;
}

bool AnyNamed(const std::set<std::string>& names, const char* part) {
    for (const std::string& n : names)
        if (n.find(part) != std::string::npos) return true;
    return false;
}

std::set<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> out;
    for (const std::string& n : a)
        if (!b.count(n)) out.insert(n);
    return out;
}

// Whether any of FFmpeg's libraries is among those named. Loaded before the
// first hold, they were linked with the program, and none of them would go.
bool AnyFfmpeg(const std::set<std::string>& loaded) {
    return AnyNamed(loaded, "libav") || AnyNamed(loaded, "libsw");
}

constexpr const char* kLinked = "this program is linked with FFmpeg, whose libraries then never unload";

// What is loaded before anything of FFmpeg: what stays of a load is all that
// is loaded after, whichever earlier test of the program loaded it first.
const std::set<std::string> g_atStart = host::LoadedLibraries();

// A movie that ends while the decoders are held for sounds leaves just the
// decoders; what a movie's load brought and cannot be unloaded holds none of
// its files' pages once the movie is over, the first time and every time
// after, loaded ahead or not.
TEST(FfmpegUnload, AMoviesEndLeavesNoMovieLibraryAndWhatStaysHoldsNoPageOfItsFile) {
    if (sysconf(_SC_PAGESIZE) != static_cast<long>(kPage)) GTEST_SKIP() << "4 KiB pages are counted";
    if (access("/proc/self/pagemap", R_OK) != 0) GTEST_SKIP() << "no page map to read";
    host::UnloadIdleFfmpeg();
    const std::set<std::string> before = host::LoadedLibraries();
    ASSERT_FALSE(AnyFfmpeg(before)) << kLinked;

    // The decoders held for a sound across a movie.
    ASSERT_NE(host::AcquireFfmpegCodecs(), nullptr) << "the libraries it was built for cannot be loaded";
    const std::set<std::string> withDecoders = host::LoadedLibraries();
    ASSERT_NE(host::AcquireFfmpeg(), nullptr);
    const std::set<std::string> movieAdded = Minus(host::LoadedLibraries(), withDecoders);
    ASSERT_TRUE(AnyNamed(movieAdded, "libavformat"));
    host::ReleaseFfmpeg(true);
    ASSERT_TRUE(host::FfmpegLoaded());
    host::WaitForFfmpegUnload();
    const std::set<std::string> now = host::LoadedLibraries();
    EXPECT_FALSE(AnyNamed(now, "libavformat"));
    EXPECT_FALSE(AnyNamed(now, "libswscale"));
    EXPECT_TRUE(AnyNamed(now, "libavcodec"));
    const std::set<std::string> movieLeft = Minus(now, withDecoders);
    if (kPagesTell) {
        EXPECT_EQ(FilePagesResident(movieLeft), 0) << movieLeft.size() << " libraries stay loaded";
    }
    host::ReleaseFfmpeg();
    EXPECT_TRUE(host::FfmpegLoaded()) << "kept for the next sound";
    host::UnloadIdleFfmpeg();
    EXPECT_FALSE(AnyFfmpeg(host::LoadedLibraries()));

    // The second movie's libraries are loaded ahead, as a script that plays
    // one has them.
    std::set<std::string> stays;
    for (int movie = 0; movie < 2; ++movie) {
        SCOPED_TRACE(movie);
        if (movie == 1) {
            // What stayed runs again before this movie.
            ASSERT_GT(FilePagesResident(stays, true), 0);
            host::PrefetchMovieLibraries();
            host::WaitForFfmpegPrefetch();
            ASSERT_TRUE(host::FfmpegPrefetched());
        }
        ASSERT_NE(host::AcquireFfmpeg(), nullptr);
        EXPECT_TRUE(AnyNamed(host::LoadedLibraries(), "libavformat"));
        host::ReleaseFfmpeg(true);
        EXPECT_FALSE(host::FfmpegLoaded());
        host::WaitForFfmpegUnload();
        stays = Minus(host::LoadedLibraries(), g_atStart);
        EXPECT_FALSE(AnyFfmpeg(stays)) << "every FFmpeg library is unloaded";
        if (kPagesTell) {
            EXPECT_EQ(FilePagesResident(stays), 0) << stays.size() << " libraries stay loaded";
        }
    }
}

// Decoders loaded ahead for the sounds bring the three libraries of a
// sound converter and not the movies' two, and give back the pages of their
// files that loading read; a movie's end takes its own
// with it and leaves the decoders, whose wish an idle unload forgets.
TEST(FfmpegUnload, DecodersLoadedAheadAreTheConvertersAndOutlastAMovie) {
    host::UnloadIdleFfmpeg();
    const std::set<std::string> before = host::LoadedLibraries();
    ASSERT_FALSE(AnyFfmpeg(before)) << kLinked;
    ASSERT_NE(host::AcquireFfmpegCodecs(), nullptr) << "the libraries it was built for cannot be loaded";
    host::ReleaseFfmpeg();
    host::UnloadIdleFfmpeg();
    ASSERT_FALSE(host::FfmpegLoaded());
    host::PrefetchSoundDecoders();
    host::WaitForFfmpegPrefetch();
    ASSERT_TRUE(host::FfmpegLoaded()) << "loaded ahead, with no hold";
    const std::set<std::string> ahead = host::LoadedLibraries();
    EXPECT_TRUE(AnyNamed(ahead, "libavcodec"));
    EXPECT_TRUE(AnyNamed(ahead, "libswresample"));
    EXPECT_FALSE(AnyNamed(ahead, "libavformat"));
    EXPECT_FALSE(AnyNamed(ahead, "libswscale"));
    // Loaded ahead, they hold next to none of their files' pages until a
    // sound runs them (a library's own thread may have read a few since).
    if (kPagesTell && sysconf(_SC_PAGESIZE) == static_cast<long>(kPage) && access("/proc/self/pagemap", R_OK) == 0) {
        const std::set<std::string> added = Minus(ahead, before);
        const int resident = FilePagesResident(added);
        const int all = FilePagesResident(added, true);
        EXPECT_GT(all, 1000);
        EXPECT_LT(resident * 20, all) << resident << " of " << all << " pages";
    }
    ASSERT_NE(host::AcquireFfmpegCodecs(), nullptr);
    EXPECT_EQ(host::LoadedLibraries(), ahead) << "the converter loads nothing more";
    host::ReleaseFfmpeg();

    ASSERT_NE(host::AcquireFfmpeg(), nullptr);
    EXPECT_TRUE(AnyNamed(host::LoadedLibraries(), "libavformat"));
    host::ReleaseFfmpeg(true);
    host::WaitForFfmpegUnload();
    EXPECT_TRUE(host::FfmpegLoaded());
    const std::set<std::string> now = host::LoadedLibraries();
    EXPECT_TRUE(AnyNamed(now, "libavcodec"));
    EXPECT_FALSE(AnyNamed(now, "libavformat"));
    EXPECT_FALSE(AnyNamed(now, "libswscale"));

    host::UnloadIdleFfmpeg();
    EXPECT_FALSE(host::FfmpegLoaded());
    EXPECT_FALSE(AnyFfmpeg(host::LoadedLibraries()));

    // A movie's prefetch asked while the decoders' is loading them follows it.
    host::PrefetchSoundDecoders();
    const auto start = std::chrono::steady_clock::now();
    while (!AnyNamed(host::LoadedLibraries(), "libavutil") &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::yield();
    host::PrefetchMovieLibraries();
    host::WaitForFfmpegPrefetch();
    EXPECT_TRUE(host::FfmpegLoaded());
    EXPECT_TRUE(host::FfmpegPrefetched());
    host::UnloadIdleFfmpeg();
    EXPECT_FALSE(AnyFfmpeg(host::LoadedLibraries()));
    // A finished prefetch leaves the way open for the next one.
    host::PrefetchMovieLibraries();
    host::WaitForFfmpegPrefetch();
    EXPECT_TRUE(host::FfmpegPrefetched());
    host::UnloadIdleFfmpeg();

    // Both asked at once, as a movie's libraries are being closed: the
    // prefetch takes them up together when the closing is over, and the next
    // movie's end still takes its two libraries with it.
    ASSERT_NE(host::AcquireFfmpeg(), nullptr);
    host::ReleaseFfmpeg(true);
    host::PrefetchSoundDecoders();
    host::PrefetchMovieLibraries();
    host::WaitForFfmpegPrefetch();
    EXPECT_TRUE(host::FfmpegLoaded());
    EXPECT_TRUE(host::FfmpegPrefetched());
    ASSERT_NE(host::AcquireFfmpeg(), nullptr);
    host::ReleaseFfmpeg(true);
    host::WaitForFfmpegUnload();
    EXPECT_TRUE(host::FfmpegLoaded()) << "the decoders stay for the sounds";
    const std::set<std::string> afterBoth = host::LoadedLibraries();
    EXPECT_TRUE(AnyNamed(afterBoth, "libavcodec"));
    EXPECT_FALSE(AnyNamed(afterBoth, "libavformat"));
    EXPECT_FALSE(AnyNamed(afterBoth, "libswscale"));
    host::UnloadIdleFfmpeg();
    EXPECT_FALSE(AnyFfmpeg(host::LoadedLibraries()));
}

// The libraries are closed on a thread of their own after a movie's end: a
// movie or a sound that wants them again at once, while they are being
// closed, gets them whole, and keeps them when the closing is over.
TEST(FfmpegUnload, AHoldRightAfterAMoviesEndKeepsWhatTheClosingLetsGo) {
    host::UnloadIdleFfmpeg();
    ASSERT_FALSE(AnyFfmpeg(host::LoadedLibraries())) << kLinked;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NE(host::AcquireFfmpeg(), nullptr) << "the libraries it was built for cannot be loaded";
        host::ReleaseFfmpeg(true);
        EXPECT_FALSE(host::FfmpegLoaded()) << "an unload is seen as soon as it is asked for";
        // A sound converter on odd rounds, the next movie on even ones.
        const host::FfmpegApi* api = round % 2 ? host::AcquireFfmpegCodecs() : host::AcquireFfmpeg();
        ASSERT_NE(api, nullptr);
        AVPacket* packet = api->av_packet_alloc();
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(api->av_new_packet(packet, 4096), 0);
        api->av_packet_free(&packet);
        host::WaitForFfmpegUnload();
        const std::set<std::string> now = host::LoadedLibraries();
        EXPECT_TRUE(AnyNamed(now, "libavcodec"));
        EXPECT_EQ(AnyNamed(now, "libavformat"), round % 2 == 0);
        ASSERT_NE(host::Ffmpeg(), nullptr);
        EXPECT_EQ(host::Ffmpeg()->av_packet_alloc, api->av_packet_alloc);
        host::ReleaseFfmpeg(true);
    }
    host::WaitForFfmpegUnload();
    EXPECT_FALSE(host::FfmpegLoaded());
    EXPECT_FALSE(AnyFfmpeg(host::LoadedLibraries()));
}

// A movie played through the movie decoder, as the players play one, from
// its first frame past its end: its going takes every FFmpeg library with
// it, and what stays of what it loaded holds none of its files' pages. The
// movie, written at build time, is red for its first half second and blue
// for the second.
TEST(FfmpegUnload, APlayedMovieTakesTheLibrariesWithItWhenItGoes) {
    host::UnloadIdleFfmpeg();
    ASSERT_FALSE(AnyFfmpeg(host::LoadedLibraries())) << kLinked;
    host::FakeClock clock{5000};
    {
        const std::unique_ptr<host::Movie> movie = host::OpenMovie(TOV_UNLOAD_MOVIE);
        ASSERT_NE(movie, nullptr);
        ASSERT_EQ(movie->Width(), 64);
        ASSERT_EQ(movie->Height(), 48);
        EXPECT_TRUE(AnyNamed(host::LoadedLibraries(), "libavformat"));
        movie->Run();
        std::vector<uint32_t> frame(64 * 48);
        auto centre = [&] {
            frame.assign(frame.size(), 0);
            const bool running =
                movie->Update(reinterpret_cast<uint8_t*>(frame.data()), 64 * 4, 64, 48, host::PresentFormat::Xrgb8888);
            const uint32_t v = frame[24 * 64 + 32];
            const int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            return std::make_pair(running, r > 200 && g < 60 && b < 60 ? 'r' : b > 200 && r < 60 && g < 60 ? 'b' : '?');
        };
        EXPECT_EQ(centre(), std::make_pair(true, 'r'));
        clock.Advance(750);
        EXPECT_EQ(centre(), std::make_pair(true, 'b'));
        clock.Advance(1000);
        EXPECT_FALSE(centre().first) << "the movie has ended";
        EXPECT_TRUE(host::FfmpegLoaded());
    }
    EXPECT_FALSE(host::FfmpegLoaded());
    host::WaitForFfmpegUnload();
    const std::set<std::string> stays = Minus(host::LoadedLibraries(), g_atStart);
    EXPECT_FALSE(AnyFfmpeg(stays)) << "every FFmpeg library is unloaded";
    if (kPagesTell && sysconf(_SC_PAGESIZE) == static_cast<long>(kPage) && access("/proc/self/pagemap", R_OK) == 0) {
        EXPECT_EQ(FilePagesResident(stays), 0) << stays.size() << " libraries stay loaded";
    }
}

}  // namespace
