// Blocks for pictures: laid out by their size, zeroed however often they are
// handed out, never overlapping, given back by address whichever way they
// were made, and advised for large pages where the kernel has them. What the
// tests look at is what the kernel tells of this process's mappings and
// pages, never how many faults or how long anything took (bench/large_blocks
// measures those).
#include "host/system/large_blocks.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/display/ddraw.h"

namespace {

using host::AllocateLargeBlock;
using host::BlockUse;
using host::CountLargeBlocks;
using host::FreeLargeBlock;
using host::kLargePageBytes;

constexpr size_t kMiB = size_t{1} << 20;

bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// The address space this process has mapped, in KiB.
long MappedKiB() {
    std::ifstream f("/proc/self/status");
    std::string key;
    while (f >> key) {
        if (key == "VmSize:") {
            long kib = 0;
            f >> kib;
            return kib;
        }
        f.ignore(1 << 20, '\n');
    }
    return -1;
}

// A kernel that has large pages at all takes the advice for them, whether
// it gives them to all mappings, to the advised ones or (for now) to none.
bool KernelKnowsLargePages() { return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good(); }

// This process's mappings and whether each is advised for large pages (its
// flags in /proc/self/smaps hold "hg").
struct Mapping {
    uintptr_t begin;
    uintptr_t end;
    bool large;
};

std::vector<Mapping> Mappings() {
    std::vector<Mapping> out;
    std::ifstream f("/proc/self/smaps");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            for (std::string flag; flags >> flag;)
                if (flag == "hg" && !out.empty()) out.back().large = true;
            continue;
        }
        std::istringstream range(line);
        uintptr_t begin = 0, end = 0;
        char dash = 0;
        if (range >> std::hex >> begin >> dash >> end && dash == '-' && end > begin) out.push_back({begin, end, false});
    }
    return out;
}

// Whether the byte at p lies in a mapping advised for large pages.
bool AdvisedLarge(const void* p) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    for (const Mapping& m : Mappings())
        if (m.begin <= at && at < m.end) return m.large;
    return false;
}

// The bytes of all mappings advised for large pages: only the blocks here
// ask for them.
size_t AdvisedLargeBytes() {
    size_t bytes = 0;
    for (const Mapping& m : Mappings())
        if (m.large) bytes += m.end - m.begin;
    return bytes;
}

// How many of the 4 KiB pages from p on were ever brought in: each is in
// the page table now or was swapped out since, by /proc/self/pagemap. -1
// where the page map cannot be read.
long PagesBroughtIn(const void* p, size_t pages) {
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::vector<uint64_t> entries(pages);
    const auto at = static_cast<off_t>(reinterpret_cast<uintptr_t>(p) / 4096 * sizeof(uint64_t));
    const auto want = static_cast<ssize_t>(pages * sizeof(uint64_t));
    const bool read = pread(fd, entries.data(), static_cast<size_t>(want), at) == want;
    close(fd);
    if (!read) return -1;
    long n = 0;
    for (uint64_t e : entries) n += (e >> 62) != 0;  // present (bit 63) or swapped (bit 62)
    return n;
}

TEST(LargeBlockLayout, ALastStepGetsALargePageWhenFiveEighthsFull) {
    const size_t fiveEighths = kLargePageBytes / 8 * 5;
    struct Case {
        size_t size;
        size_t mapped;
        size_t large;
    } cases[] = {
        {0, 0, 0},
        {256 << 10, 0, 0},
        {fiveEighths - 1, 0, 0},
        {fiveEighths, kLargePageBytes, kLargePageBytes},
        {800 * 600 * 3, kLargePageBytes, kLargePageBytes},
        {800 * 604 * 4, kLargePageBytes, kLargePageBytes},
        {kLargePageBytes, kLargePageBytes, kLargePageBytes},
        // A short rest past a full step stays on small pages of the mapping.
        {kLargePageBytes + 1, kLargePageBytes + 4096, kLargePageBytes},
        {kLargePageBytes + fiveEighths - 1, kLargePageBytes + fiveEighths, kLargePageBytes},
        {kLargePageBytes + fiveEighths, 2 * kLargePageBytes, 2 * kLargePageBytes},
        {1600 * 1200 * 4, 4 * kLargePageBytes, 4 * kLargePageBytes},
    };
    for (const Case& c : cases) {
        const host::LargeBlockLayout l = host::LayOutLargeBlock(c.size);
        EXPECT_EQ(l.mappedBytes, c.mapped) << c.size;
        EXPECT_EQ(l.largeBytes, c.large) << c.size;
    }
}

// Each kind of block, written over and given back, comes back zeroed and
// aligned, however many times and in whatever order sizes follow.
TEST(LargeBlocks, EveryBlockComesZeroedAndAlignedAfterOthersWroteThere) {
    const size_t sizes[] = {256 << 10, 300 << 10, 481608, 921600, 1233920, 1440054, 1926400, 3 * kMiB + 5, 100 << 10};
    for (int round = 0; round < 3; ++round) {
        std::vector<std::pair<uint8_t*, size_t>> held;
        for (size_t size : sizes) {
            for (BlockUse use : {BlockUse::WrittenWhole, BlockUse::Sparse}) {
                uint8_t* b = AllocateLargeBlock(size, use);
                ASSERT_NE(b, nullptr);
                ASSERT_TRUE(AllZero(b, size)) << size << " round " << round;
                EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
                if (use == BlockUse::WrittenWhole && host::LayOutLargeBlock(size).mappedBytes != 0) {
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % kLargePageBytes, 0u) << size;
                } else if (use == BlockUse::WrittenWhole && size >= (256u << 10)) {
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % (64u << 10), 0u) << size;
                }
                std::memset(b, 0xA5, size);
                held.emplace_back(b, size);
            }
        }
        // Give back in an order unlike the taking, so freed units sit between held ones.
        for (size_t i = 0; i < held.size(); i += 2) FreeLargeBlock(held[i].first, held[i].second);
        for (size_t i = 1; i < held.size(); i += 2) FreeLargeBlock(held[i].first, held[i].second);
    }
}

// Blocks that share pages never overlap: each keeps the bytes written into
// it while others come and go around it.
TEST(LargeBlocks, SharedBlocksKeepTheirOwnBytes) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> sizeOf(256 << 10, (1280 << 10) - 1);
    struct Held {
        uint8_t* p;
        size_t size;
        uint8_t mark;
    };
    std::vector<Held> held;
    for (int step = 0; step < 200; ++step) {
        if (!held.empty() && rng() % 3 == 0) {
            const size_t i = rng() % held.size();
            for (size_t k = 0; k < held[i].size; k += 4093)
                ASSERT_EQ(held[i].p[k], held[i].mark) << "step " << step;
            ASSERT_EQ(held[i].p[held[i].size - 1], held[i].mark);
            FreeLargeBlock(held[i].p, held[i].size);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const size_t size = sizeOf(rng);
        uint8_t* p = AllocateLargeBlock(size);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(AllZero(p, size));
        const uint8_t mark = static_cast<uint8_t>(1 + step % 255);
        std::memset(p, mark, size);
        held.push_back({p, size, mark});
    }
    for (const Held& h : held) {
        for (size_t k = 0; k < h.size; k += 4093) ASSERT_EQ(h.p[k], h.mark);
        FreeLargeBlock(h.p, h.size);
    }
    const host::LargeBlockCounts after = CountLargeBlocks();
    EXPECT_EQ(after.sharedUnitsUsed, 0u);
    EXPECT_LE(after.sharedPages, 1u) << "one empty page stays for the next block";
}

// A page whose last block goes stays for the next block while the other
// pages hold blocks, and a block given back leaves its units to the next
// one of its size, in the same place; a second empty page is given back.
TEST(LargeBlocks, SharedPagesKeepOneEmptyPageAndReuseUnitsInPlace) {
    const host::LargeBlockCounts start = CountLargeBlocks();
    ASSERT_EQ(start.sharedUnitsUsed, 0u) << "nothing else holds shared blocks here";
    constexpr size_t kHalf = kMiB;  // 16 units: two fill a page
    uint8_t* a = AllocateLargeBlock(kHalf);
    uint8_t* b = AllocateLargeBlock(kHalf);
    uint8_t* c = AllocateLargeBlock(kHalf);
    ASSERT_EQ(CountLargeBlocks().sharedPages, 2u);
    std::memset(b, 0x5B, kHalf);
    std::memset(c, 0x3C, kHalf);
    FreeLargeBlock(c, kHalf);
    EXPECT_EQ(CountLargeBlocks().sharedPages, 2u) << "the empty page stays";
    uint8_t* c2 = AllocateLargeBlock(kHalf);
    EXPECT_EQ(c2, c) << "the freed units serve the next block";
    EXPECT_TRUE(AllZero(c2, kHalf));
    EXPECT_EQ(CountLargeBlocks().sharedPages, 2u);
    FreeLargeBlock(a, kHalf);
    uint8_t* a2 = AllocateLargeBlock(kHalf);
    EXPECT_EQ(a2, a);
    for (size_t i = 0; i < kHalf; i += 4093) ASSERT_EQ(b[i], 0x5B);
    FreeLargeBlock(c2, kHalf);
    FreeLargeBlock(a2, kHalf);
    FreeLargeBlock(b, kHalf);
    EXPECT_EQ(CountLargeBlocks().sharedPages, 1u) << "one of the two empty pages is given back";
    EXPECT_EQ(CountLargeBlocks().sharedUnitsUsed, 0u);
}

// Blocks taken and given back many times, more than are kept, leave no
// address space behind: the ends cut off for alignment and the mappings not
// kept go back.
TEST(LargeBlocks, ManyBlocksTakenAndGivenBackLeaveNoMappingBehind) {
    const long before = MappedKiB();
    ASSERT_GT(before, 0);
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t*> blocks;
        for (int i = 0; i < 8; ++i) blocks.push_back(AllocateLargeBlock(3 * kMiB));
        for (uint8_t* b : blocks) FreeLargeBlock(b, 3 * kMiB);
    }
    // 40 rounds of 8 blocks leaking even their 2 MiB of alignment slack would be 640 MiB.
    EXPECT_LT(MappedKiB() - before, 32 * 1024);
}

// Mappings of their own go back or stay for reuse, a few at most; a sparse
// block of the same size is the heap's.
TEST(LargeBlocks, OwnMappingsAreCountedKeptAFewAndGivenBack) {
    const host::LargeBlockCounts before = CountLargeBlocks();
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 8; ++i) blocks.push_back(AllocateLargeBlock(1926400));
    EXPECT_EQ(CountLargeBlocks().ownMappings, before.ownMappings + 8);
    uint8_t* sparse = AllocateLargeBlock(1926400, BlockUse::Sparse);
    EXPECT_EQ(CountLargeBlocks().ownMappings, before.ownMappings + 8);
    FreeLargeBlock(sparse, 1926400);
    for (uint8_t* b : blocks) FreeLargeBlock(b, 1926400);
    const host::LargeBlockCounts after = CountLargeBlocks();
    EXPECT_EQ(after.ownMappings, before.ownMappings);
    EXPECT_LE(after.keptMappings, 4u);
    EXPECT_GE(after.keptMappings, 1u);
    // A kept mapping serves the next block of its layout, of any size.
    uint8_t* again = AllocateLargeBlock(1440054);
    EXPECT_EQ(CountLargeBlocks().keptMappings, after.keptMappings - 1);
    EXPECT_TRUE(AllZero(again, 1440054));
    FreeLargeBlock(again, 1440054);
}

// What the player waits for: a block written whole lies on a mapping
// advised for large pages (a fault for each 2 MiB, not for each 4 KiB; the
// benchmark counts them), up to its last full step; a short rest past it
// and a sparse block stay on small pages.
TEST(LargeBlocks, AWholeBlockIsAdvisedForLargePagesAndASparseOneIsNot) {
    if (!KernelKnowsLargePages()) GTEST_SKIP() << "the kernel has no large pages here";
    constexpr size_t kSize = 4 * kMiB;
    constexpr size_t kRest = kLargePageBytes + 100;  // one large page and a small one
    uint8_t* whole = AllocateLargeBlock(kSize);
    uint8_t* rest = AllocateLargeBlock(kRest);
    uint8_t* sparse = AllocateLargeBlock(kSize, BlockUse::Sparse);
    ASSERT_TRUE(whole && rest && sparse);
    EXPECT_TRUE(AdvisedLarge(whole));
    EXPECT_TRUE(AdvisedLarge(whole + kSize - 1));
    EXPECT_TRUE(AdvisedLarge(rest + kLargePageBytes - 1));
    EXPECT_FALSE(AdvisedLarge(rest + kLargePageBytes)) << "the rest's small page";
    EXPECT_FALSE(AdvisedLarge(sparse));
    EXPECT_FALSE(AdvisedLarge(sparse + kSize - 1));
    FreeLargeBlock(sparse, kSize);
    FreeLargeBlock(rest, kRest);
    FreeLargeBlock(whole, kSize);
}

// Takes out of the pool of given-back pixels the blocks of size bytes that an
// earlier run of the same test left there: a test that counts the mappings
// its surfaces make then counts the same when it runs again in one process.
void DrainPixelPool(size_t size) {
    for (;;) {
        const size_t own = CountLargeBlocks().ownMappings;
        uint8_t* b = host::TakePixels(size, BlockUse::WrittenWhole);
        const bool fresh = CountLargeBlocks().ownMappings != own;
        FreeLargeBlock(b, size);
        if (fresh || !b) return;
    }
}

// Surfaces: those made inside a WholeSurfaces scope and a movie's frames get
// mappings of their own; others, drawn on here and there, do not; the pool
// of given-back pixels hands either kind to either and each goes back right.
TEST(LargeBlocks, SurfacesOfLoadedPicturesAndMovieFramesTakeLargePages) {
    host::DirectDraw* dd = nullptr;
    ASSERT_EQ(host::DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    const auto make = [&] {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN;
        desc.dwWidth = 803;  // a size no other test's surfaces have, so the pool holds none
        desc.dwHeight = 601;
        host::DisplaySurface* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
        return s;
    };
    {
        host::DisplaySurface* probe = make();
        DDSURFACEDESC d{};
        ASSERT_EQ(probe->Lock(nullptr, &d, 0, nullptr), DD_OK);
        probe->Unlock(nullptr);
        probe->Release();
        DrainPixelPool(static_cast<size_t>(d.lPitch) * 601);
    }
    const size_t own = CountLargeBlocks().ownMappings;
    host::DisplaySurface* drawn = make();
    EXPECT_EQ(CountLargeBlocks().ownMappings, own);
    host::DisplaySurface* loaded = nullptr;
    {
        host::WholeSurfaces whole;
        {
            host::WholeSurfaces inner;
        }
        loaded = make();  // the inner scope's end leaves the outer one's
    }
    EXPECT_EQ(CountLargeBlocks().ownMappings, own + 1);
    host::DisplaySurface* after = make();
    EXPECT_EQ(CountLargeBlocks().ownMappings, own + 1) << "the scope ended";
    host::DisplaySurface* frame = host::CreateFrameSurface(803, 601, host::PixelLayout::Bgrx32);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(CountLargeBlocks().ownMappings, own + 2);
    // Through the pool: the loaded one's block goes to a drawn surface and
    // back; freed at last, every mapping is given back or kept.
    loaded->Release();
    host::DisplaySurface* reused = make();
    DDSURFACEDESC d{};
    ASSERT_EQ(reused->Lock(nullptr, &d, 0, nullptr), DD_OK);
    EXPECT_TRUE(AllZero(static_cast<uint8_t*>(d.lpSurface), static_cast<size_t>(d.lPitch) * 601));
    reused->Unlock(nullptr);
    for (host::DisplaySurface* s : {drawn, after, frame, reused}) s->Release();
    dd->Release();
}

// The pool of given-back pixels keeps a bounded number of blocks; the rest
// go back to the system as they are given back.
TEST(LargeBlocks, PixelsGivenBackPastThePoolAreFreed) {
    constexpr size_t kSize = 805 * 599 * 4;  // a size no other test's surfaces have
    DrainPixelPool(kSize);
    const size_t own = CountLargeBlocks().ownMappings;
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 24; ++i) blocks.push_back(host::TakePixels(kSize, BlockUse::WrittenWhole));
    EXPECT_EQ(CountLargeBlocks().ownMappings, own + 24);
    for (uint8_t* b : blocks) host::GivePixels(b, kSize);
    const size_t held = CountLargeBlocks().ownMappings - own;
    EXPECT_GT(held, 0u) << "the pool keeps some for the next surfaces";
    EXPECT_LE(held, 16u) << "the pool keeps at most 16 blocks";
    // Taken again, they come from the pool, zeroed.
    std::vector<uint8_t*> again;
    for (size_t i = 0; i < held; ++i) {
        again.push_back(host::TakePixels(kSize, BlockUse::WrittenWhole));
        EXPECT_TRUE(AllZero(again.back(), kSize));
    }
    EXPECT_EQ(CountLargeBlocks().ownMappings, own + held);
    for (uint8_t* b : again) host::GivePixels(b, kSize);
}

// The first readying of a run readies. Blocks readied ahead on a thread of
// their own go to the blocks of their layout asked for while none is kept:
// zero, aligned, and in memory already (each page brought in before this
// thread touches it); a block of another layout takes none. A block kept
// goes before them, else it would stay idle in memory. One readying at a
// time; its end gives back what was not taken, and an end that comes while
// it still works stops it. A block of the heap or of shared pages is never
// readied.
TEST(LargeBlocks, BlocksReadiedAheadComeInAfterTheKeptOnesAndWhatIsLeftGoesBack) {
    constexpr size_t kSize = 801 * 597 * 4;  // one large page, as a screen's block
    constexpr size_t kPages = kLargePageBytes / 4096;
    // Whatever other tests left kept of this layout is taken first.
    std::vector<uint8_t*> held;
    for (size_t kept = CountLargeBlocks().keptMappings;;) {
        held.push_back(AllocateLargeBlock(kSize));
        if (CountLargeBlocks().keptMappings == kept) break;
        kept = CountLargeBlocks().keptMappings;
    }
    host::ReadyPictureMemoryAhead(kSize, 3);
    host::ReadyPictureMemoryAhead(kSize, 5);  // asks nothing more while the first is not ended
    host::WaitForReadyPictureMemory();
    EXPECT_EQ(CountLargeBlocks().readyMappings, 3u);
    host::ReadyPictureMemoryAhead(kSize, 5);  // nor once its thread is done
    host::WaitForReadyPictureMemory();
    EXPECT_EQ(CountLargeBlocks().readyMappings, 3u);

    uint8_t* other = AllocateLargeBlock(5 * kMiB);
    EXPECT_EQ(CountLargeBlocks().readyMappings, 3u) << "another layout";
    FreeLargeBlock(other, 5 * kMiB);

    std::vector<uint8_t*> taken;
    for (int i = 0; i < 3; ++i) {
        const size_t own = CountLargeBlocks().ownMappings;
        uint8_t* b = AllocateLargeBlock(kSize);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(CountLargeBlocks().readyMappings, static_cast<size_t>(2 - i));
        EXPECT_EQ(CountLargeBlocks().ownMappings, own + 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % kLargePageBytes, 0u);
        const long in = PagesBroughtIn(b, kPages);
        if (in >= 0) {
            EXPECT_EQ(in, static_cast<long>(kPages)) << "block " << i << " came cold";
        }
        EXPECT_TRUE(AllZero(b, kSize));
        taken.push_back(b);
    }
    // A block given back now is kept (where the pool has room: other tests'
    // blocks may fill it), and taken before a readied one.
    host::EndReadyPictureMemory();
    host::ReadyPictureMemoryAhead(kSize, 1);
    host::WaitForReadyPictureMemory();
    ASSERT_EQ(CountLargeBlocks().readyMappings, 1u) << "a new readying after the end";
    const size_t kept = CountLargeBlocks().keptMappings;
    std::memset(taken.back(), 0x6D, kSize);
    FreeLargeBlock(taken.back(), kSize);
    const bool wasKept = CountLargeBlocks().keptMappings > kept;
    uint8_t* again = AllocateLargeBlock(kSize);
    if (wasKept) {
        EXPECT_EQ(again, taken.back()) << "the kept block";
        EXPECT_EQ(CountLargeBlocks().readyMappings, 1u) << "the kept block stays idle";
    }
    EXPECT_TRUE(AllZero(again, kSize));
    taken.back() = again;
    host::EndReadyPictureMemory();
    for (uint8_t* b : taken) FreeLargeBlock(b, kSize);
    for (uint8_t* b : held) FreeLargeBlock(b, kSize);

    // A block of the heap or of shared pages is never readied.
    host::ReadyPictureMemoryAhead(512 * 1024, 3);
    host::WaitForReadyPictureMemory();
    EXPECT_EQ(CountLargeBlocks().readyMappings, 0u);
    host::EndReadyPictureMemory();

    // Not taken: given back at the end, mappings and all. The mappings the
    // readying made are the only ones advised for large pages that come and
    // go meanwhile.
    if (!KernelKnowsLargePages()) GTEST_SKIP() << "without large pages the readied mappings are not told apart";
    const size_t advised = AdvisedLargeBytes();
    host::ReadyPictureMemoryAhead(kSize, 2);
    host::WaitForReadyPictureMemory();
    EXPECT_EQ(AdvisedLargeBytes(), advised + 2 * kLargePageBytes);
    host::EndReadyPictureMemory();
    EXPECT_EQ(CountLargeBlocks().readyMappings, 0u);
    EXPECT_EQ(AdvisedLargeBytes(), advised);
    // Ended while it works: it stops, and what it made goes back as well.
    host::ReadyPictureMemoryAhead(kSize, 64);
    host::EndReadyPictureMemory();
    EXPECT_EQ(CountLargeBlocks().readyMappings, 0u);
    EXPECT_EQ(AdvisedLargeBytes(), advised);
}

// Memory shared with another process, as a window's frame buffer is with the
// display server, comes in a fault for each 4 KiB page on its first write.
// Faulted in ahead on another thread, from a start inside its first page,
// every page of it is brought in and what its pages held stays as it was.
// The pages of the same mapping past its end stay out. (The benchmark
// counts the faults the first write saves; this one's page map tells which
// pages were brought in, whatever else the process does meanwhile.)
TEST(LargeBlocks, PagesFaultedAheadComeInAloneAndKeepWhatTheyHold) {
    constexpr size_t kBytes = 800 * 620 * 4;  // not a whole number of pages
    constexpr size_t kPages = (kBytes + 4095) / 4096;
    constexpr size_t kTailPages = 16;
    constexpr size_t kMapped = kPages * 4096 + kTailPages * 4096;
    // Private pages: a page brought in and swapped out since still tells
    // it was in, where a shared one would not.
    void* mapped = mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* ahead = static_cast<uint8_t*>(mapped);
    madvise(ahead, kMapped, MADV_NOHUGEPAGE);  // a large page would bring the tail in with the rest
    if (madvise(ahead + kMapped - 4096, 4096, 23 /* MADV_POPULATE_WRITE */) != 0) {
        munmap(ahead, kMapped);
        GTEST_SKIP() << "this kernel cannot fault pages in ahead";
    }
    if (PagesBroughtIn(ahead, kPages) < 0) {
        munmap(ahead, kMapped);
        GTEST_SKIP() << "no page map to read";
    }
    ahead[0] = 1;
    ahead[kBytes / 2] = 2;
    ahead[kBytes - 1] = 3;
    ASSERT_EQ(PagesBroughtIn(ahead, kPages), 3) << "the fixture's own writes";
    {
        host::PagesFaultedAhead pages(ahead + 101, kBytes - 101);
        EXPECT_EQ(pages.begin(), ahead + 101);
        EXPECT_EQ(pages.size(), kBytes - 101);
        pages.Wait();
        EXPECT_EQ(PagesBroughtIn(ahead, kPages), static_cast<long>(kPages)) << "the pages were not brought in";
        EXPECT_EQ(PagesBroughtIn(ahead + kPages * 4096, kTailPages - 1), 0) << "pages past the end came in";
        EXPECT_EQ(ahead[0], 1);
        EXPECT_EQ(ahead[kBytes / 2], 2);
        EXPECT_EQ(ahead[kBytes - 1], 3);
        EXPECT_EQ(ahead[kBytes / 4], 0);
    }
    host::PagesFaultedAhead none(nullptr, kBytes);
    EXPECT_EQ(none.size(), 0u);
    none.Wait();
    munmap(ahead, kMapped);
}

// SDL's large blocks take mappings of their own and keep their bytes
// through a realloc; small ones stay with SDL's allocator.
TEST(LargeBlocks, SdlLargeBlocksAreRoutedAndSurviveRealloc) {
    host::RouteSdlLargeBlocks();
    host::RouteSdlLargeBlocks();  // a second call changes nothing
    const size_t own = CountLargeBlocks().ownMappings;
    void* small = SDL_malloc(1000);
    EXPECT_EQ(CountLargeBlocks().ownMappings, own);
    // Another block of a larger mapping is held meanwhile: a realloc must
    // copy by the size of the block it moves, not of any other.
    uint8_t* other = AllocateLargeBlock(8 * kMiB);
    auto* big = static_cast<uint8_t*>(SDL_calloc(480000, 4));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(CountLargeBlocks().ownMappings, own + 2);
    EXPECT_EQ(SDL_calloc(SIZE_MAX / 2, 4), nullptr) << "a size that overflows";
    EXPECT_TRUE(AllZero(big, 1920000));
    for (size_t i = 0; i < 1920000; ++i) big[i] = static_cast<uint8_t>(i * 7);
    auto* grown = static_cast<uint8_t*>(SDL_realloc(big, 5 * kMiB));
    ASSERT_NE(grown, nullptr);
    for (size_t i = 0; i < 1920000; i += 997) ASSERT_EQ(grown[i], static_cast<uint8_t>(i * 7)) << i;
    auto* shrunk = static_cast<uint8_t*>(SDL_realloc(grown, 1000));
    ASSERT_NE(shrunk, nullptr);
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(shrunk[i], static_cast<uint8_t>(i * 7)) << i;
    FreeLargeBlock(other, 8 * kMiB);
    EXPECT_EQ(CountLargeBlocks().ownMappings, own);
    auto* smallGrown = static_cast<uint8_t*>(SDL_realloc(small, 3 * kMiB));
    ASSERT_NE(smallGrown, nullptr);
    EXPECT_EQ(CountLargeBlocks().ownMappings, own) << "a heap block grows on the heap";
    SDL_free(smallGrown);
    SDL_free(shrunk);
    void* mallocBig = SDL_malloc(3 * kMiB);
    EXPECT_EQ(CountLargeBlocks().ownMappings, own + 1);
    SDL_free(mallocBig);
    EXPECT_EQ(CountLargeBlocks().ownMappings, own);
    SDL_free(nullptr);
}

}  // namespace
