// Giving back the resident pages of libraries that stay loaded: only the
// pages that hold just what their file holds go, they read the same when
// touched again, and libraries loaded before are left alone.
#include "host/system/resident.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "host/codec/ffmpeg_api.h"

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

}  // namespace
