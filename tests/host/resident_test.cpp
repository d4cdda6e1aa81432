// Giving back the resident pages of libraries that stay loaded: only the
// pages that hold just what their file holds go, they read the same when
// touched again, and libraries loaded before are left alone.
#include "host/system/resident.h"

#include <link.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/codec/ffmpeg_api.h"
#include "host/codec/ffmpeg_log.h"

namespace {

constexpr int kPages = 16;
constexpr size_t kPage = 4096;

// Whether the page at p is in this process's page table now.
bool Resident(const void* p) {
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint64_t entry = 0;
    const auto at = static_cast<off_t>(reinterpret_cast<uintptr_t>(p) / kPage * sizeof entry);
    const bool read = pread(fd, &entry, sizeof entry, at) == static_cast<ssize_t>(sizeof entry);
    close(fd);
    return read && (entry >> 63) != 0;
}

int ResidentPages(const unsigned char (*blob)[kPage]) {
    int n = 0;
    for (int k = 0; k < kPages; ++k) n += Resident(blob[k]);
    return n;
}

TEST(ResidentPages, OnlyALaterLibrarysUnwrittenReadOnlyPagesGoAndTheyReadTheSameAfter) {
    if (sysconf(_SC_PAGESIZE) != static_cast<long>(kPage)) GTEST_SKIP() << "the fixture is laid out for 4 KiB pages";
    if (access("/proc/self/pagemap", R_OK) != 0) GTEST_SKIP() << "no page map to read";
    // The closing of a movie that an earlier test played gives back, on a
    // thread of its own, the pages of every library loaded since the movie's
    // were: this one's among them.
    host::WaitForFfmpegUnload();
    const std::set<std::string> before = host::LoadedLibraries();
    void* lib = dlopen(TOV_PAGE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const auto* blob = static_cast<const unsigned char (*)[kPage]>(dlsym(lib, "page_blob"));
    const auto* starts = static_cast<const unsigned char* const*>(dlsym(lib, "page_starts"));
    const auto* data = static_cast<const unsigned char (*)[kPage]>(dlsym(lib, "page_data"));
    ASSERT_TRUE(blob && starts && data);
    const std::set<std::string> after = host::LoadedLibraries();
    ASSERT_EQ(after.size(), before.size() + 1);

    // Every page read in; one made private, as a relocated read-only page is.
    int sum = 0;
    for (int k = 0; k < kPages; ++k) sum += blob[k][0] + blob[k][kPage - 1];
    ASSERT_EQ(sum, kPages * (kPages + 1) / 2);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(data[k][0], 21 + k);
    auto* written = const_cast<unsigned char*>(blob[3]);
    ASSERT_EQ(mprotect(written, kPage, PROT_READ | PROT_WRITE), 0);
    written[100] = 0xAB;
    ASSERT_EQ(mprotect(written, kPage, PROT_READ), 0);
    ASSERT_EQ(ResidentPages(blob), kPages);
    const void* libcCode = reinterpret_cast<const void*>(&getpid);
    (void)getpid();
    ASSERT_TRUE(Resident(libcCode));

    // The library counted among those kept: nothing of it goes.
    host::ReleaseLibraryPagesNotIn(after);
    EXPECT_EQ(ResidentPages(blob), kPages);

    const size_t released = host::ReleaseLibraryPagesNotIn(before);
    EXPECT_GE(released, (kPages - 1) * kPage);
    EXPECT_EQ(ResidentPages(blob), 1) << "only the written page stays";
    EXPECT_TRUE(Resident(blob[3]));
    EXPECT_TRUE(Resident(libcCode)) << "a library loaded before is left alone";
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(Resident(data[k])) << "writable page " << k << " is left alone";

    // What the file holds comes back; what was written and the loader's
    // pointers are still there.
    EXPECT_EQ(written[100], 0xAB);
    for (int k = 0; k < kPages; ++k) {
        EXPECT_EQ(blob[k][0], k + 1) << "page " << k;
        EXPECT_EQ(starts[k], blob[k]) << "pointer " << k;
    }
    EXPECT_EQ(host::LoadedLibraries(), after) << "the library stays loaded, held no more than before";
    dlclose(lib);
    EXPECT_EQ(host::LoadedLibraries(), before);
}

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

// This program does not link FFmpeg, so its libraries come and go as the
// game's do. A movie that ends while the decoders are held for sounds
// leaves just the decoders; what a movie's load brought and cannot be
// unloaded holds none of its files' pages once the movie is over, the first
// time and every time after, loaded ahead or not.
TEST(FfmpegUnload, AMoviesEndLeavesNoMovieLibraryAndWhatStaysHoldsNoPageOfItsFile) {
    if (sysconf(_SC_PAGESIZE) != static_cast<long>(kPage)) GTEST_SKIP() << "4 KiB pages are counted";
    if (access("/proc/self/pagemap", R_OK) != 0) GTEST_SKIP() << "no page map to read";
    host::UnloadIdleFfmpeg();
    const std::set<std::string> before = host::LoadedLibraries();
    // A build that keeps the encoder's references links FFmpeg from the start.
    if (AnyNamed(before, "libavformat")) GTEST_SKIP() << "this build of the program links FFmpeg itself";

    // The decoders held for a sound across a movie.
    if (!host::AcquireFfmpegCodecs()) GTEST_SKIP() << "FFmpeg cannot be loaded here";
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
    EXPECT_EQ(FilePagesResident(movieLeft), 0) << movieLeft.size() << " libraries stay loaded";
    host::ReleaseFfmpeg();
    EXPECT_TRUE(host::FfmpegLoaded()) << "kept for the next sound";
    host::UnloadIdleFfmpeg();
    EXPECT_FALSE(AnyNamed(host::LoadedLibraries(), "libav"));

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
        stays = Minus(host::LoadedLibraries(), before);
        EXPECT_FALSE(AnyNamed(stays, "libav")) << "every FFmpeg library is unloaded";
        EXPECT_EQ(FilePagesResident(stays), 0) << stays.size() << " libraries stay loaded";
    }
}

// Decoders loaded ahead for the sounds bring the three libraries of a
// sound converter and not the movies' two, and give back the pages of their
// files that loading read; a movie's end takes its own
// with it and leaves the decoders, whose wish an idle unload forgets.
TEST(FfmpegUnload, DecodersLoadedAheadAreTheConvertersAndOutlastAMovie) {
    host::UnloadIdleFfmpeg();
    const std::set<std::string> before = host::LoadedLibraries();
    if (AnyNamed(before, "libavformat")) GTEST_SKIP() << "this build of the program links FFmpeg itself";
    if (!host::AcquireFfmpegCodecs()) GTEST_SKIP() << "FFmpeg cannot be loaded here";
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
    if (sysconf(_SC_PAGESIZE) == static_cast<long>(kPage) && access("/proc/self/pagemap", R_OK) == 0) {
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
    EXPECT_FALSE(AnyNamed(host::LoadedLibraries(), "libav"));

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
    EXPECT_FALSE(AnyNamed(host::LoadedLibraries(), "libav"));
    // A finished prefetch leaves the way open for the next one.
    host::PrefetchMovieLibraries();
    host::WaitForFfmpegPrefetch();
    EXPECT_TRUE(host::FfmpegPrefetched());
    host::UnloadIdleFfmpeg();
}

// The libraries are closed on a thread of their own after a movie's end: a
// movie or a sound that wants them again at once, while they are being
// closed, gets them whole, and keeps them when the closing is over.
TEST(FfmpegUnload, AHoldRightAfterAMoviesEndKeepsWhatTheClosingLetsGo) {
    host::UnloadIdleFfmpeg();
    if (AnyNamed(host::LoadedLibraries(), "libavformat")) GTEST_SKIP() << "this build of the program links FFmpeg itself";
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        if (!host::AcquireFfmpeg()) GTEST_SKIP() << "FFmpeg cannot be loaded here";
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
    EXPECT_FALSE(AnyNamed(host::LoadedLibraries(), "libav"));
}

}  // namespace
