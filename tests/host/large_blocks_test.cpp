// Blocks for pictures: laid out by their size, zeroed however often they are
// handed out, never overlapping, given back by address whichever way they
// were made, and costing one fault per 2 MiB where the kernel has large pages.
#include "host/system/large_blocks.h"

#include <SDL.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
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

long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

bool KernelGivesLargePages() {
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(f, line);
    return line.find("[always]") != std::string::npos || line.find("[madvise]") != std::string::npos;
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

// What the player waits for: touching a block written whole costs a fault
// per large page, not one per small page.
TEST(LargeBlocks, AWholeBlockFaultsInByLargePages) {
    if (!KernelGivesLargePages()) GTEST_SKIP() << "the kernel gives no large pages here";
    constexpr size_t kSize = 4 * kMiB;
    const auto touch = [](uint8_t* p, size_t n) {
        const long before = MinorFaults();
        for (size_t i = 0; i < n; i += 4096) p[i] = 1;
        return MinorFaults() - before;
    };
    // Fresh memory for both: more blocks than are kept.
    std::vector<uint8_t*> fresh;
    for (int i = 0; i < 6; ++i) fresh.push_back(AllocateLargeBlock(kSize));
    uint8_t* sparse = AllocateLargeBlock(kSize, BlockUse::Sparse);
    const long sparseFaults = touch(sparse, kSize);
    const long wholeFaults = touch(fresh.back(), kSize);
    EXPECT_GE(sparseFaults, static_cast<long>(kSize / 4096 / 2)) << "the measure itself";
    // A fraction at most: an address checker adds faults of its own shadow
    // (an eighth of the bytes, on small pages) to both.
    EXPECT_LT(wholeFaults * 6, sparseFaults) << "large pages: " << wholeFaults;
    FreeLargeBlock(sparse, kSize);
    for (uint8_t* b : fresh) FreeLargeBlock(b, kSize);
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
// zero, and in memory already (no fault of this thread's brings them in); a
// block of another layout takes none. A block kept goes before them, else it
// would stay idle in memory. One readying at a time; its end gives back what
// was not taken, and an end that comes while it still works stops it. A block
// of the heap or of shared pages is never readied.
TEST(LargeBlocks, BlocksReadiedAheadComeWarmAfterTheKeptOnesAndWhatIsLeftGoesBack) {
    constexpr size_t kSize = 801 * 597 * 4;  // one large page, as a screen's block
    const auto waitReady = [](size_t n) {
        for (int i = 0; i < 5000 && CountLargeBlocks().readyMappings < n; ++i) SDL_Delay(1);
        return CountLargeBlocks().readyMappings;
    };
    // Whatever other tests left kept of this layout is taken first.
    std::vector<uint8_t*> held;
    for (size_t kept = CountLargeBlocks().keptMappings;;) {
        held.push_back(AllocateLargeBlock(kSize));
        if (CountLargeBlocks().keptMappings == kept) break;
        kept = CountLargeBlocks().keptMappings;
    }
    host::ReadyPictureMemoryAhead(kSize, 3);
    host::ReadyPictureMemoryAhead(kSize, 5);  // asks nothing more while the first is not ended
    ASSERT_EQ(waitReady(3), 3u);
    SDL_Delay(20);
    EXPECT_EQ(CountLargeBlocks().readyMappings, 3u);

    uint8_t* other = AllocateLargeBlock(5 * kMiB);
    EXPECT_EQ(CountLargeBlocks().readyMappings, 3u) << "another layout";
    FreeLargeBlock(other, 5 * kMiB);

    std::vector<uint8_t*> taken;
    long faults = 0;
    for (int i = 0; i < 3; ++i) {
        const long before = MinorFaults();
        uint8_t* b = AllocateLargeBlock(kSize);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(AllZero(b, kSize));
        for (size_t at = 0; at < kSize; at += 4096) b[at] = 7;
        faults += MinorFaults() - before;
        taken.push_back(b);
    }
    EXPECT_EQ(CountLargeBlocks().readyMappings, 0u);
    EXPECT_LT(faults, 3) << "a fault for each block: none came ready";
    // A block given back now is kept (where the pool has room: other tests'
    // blocks may fill it), and taken before a readied one.
    host::EndReadyPictureMemory();
    host::ReadyPictureMemoryAhead(kSize, 1);
    ASSERT_EQ(waitReady(1), 1u);
    const size_t kept = CountLargeBlocks().keptMappings;
    FreeLargeBlock(taken.back(), kSize);
    const bool wasKept = CountLargeBlocks().keptMappings > kept;
    taken.back() = AllocateLargeBlock(kSize);
    if (wasKept) {
        EXPECT_EQ(CountLargeBlocks().readyMappings, 1u) << "the kept block stays idle";
    }
    host::EndReadyPictureMemory();
    for (uint8_t* b : taken) FreeLargeBlock(b, kSize);
    for (uint8_t* b : held) FreeLargeBlock(b, kSize);

    // Not taken: given back at the end, the address space with them.
    const long mapped = MappedKiB();
    host::ReadyPictureMemoryAhead(kSize, 2);
    ASSERT_EQ(waitReady(2), 2u);
    EXPECT_GE(MappedKiB(), mapped + 4096);
    host::EndReadyPictureMemory();
    EXPECT_EQ(CountLargeBlocks().readyMappings, 0u);
    EXPECT_LE(MappedKiB(), mapped + 512);
    // Ended while it works: it stops, and what it made goes back as well.
    host::ReadyPictureMemoryAhead(kSize, 64);
    host::EndReadyPictureMemory();
    EXPECT_EQ(CountLargeBlocks().readyMappings, 0u);
    EXPECT_LE(MappedKiB(), mapped + 512);
    // A block of the heap or of shared pages is never readied.
    host::ReadyPictureMemoryAhead(512 * 1024, 3);
    SDL_Delay(20);
    EXPECT_EQ(CountLargeBlocks().readyMappings, 0u);
    host::EndReadyPictureMemory();
}

// Memory shared with another process, as a window's frame buffer is with the
// display server, comes in a fault for each 4 KiB page on its first write.
// Faulted in ahead on another thread, from a start inside its first page, it
// is written whole at a small part of the faults, and what its pages held
// stays as it was. The pages of the same mapping past its end stay out.
TEST(LargeBlocks, PagesFaultedAheadComeInAloneAndKeepWhatTheyHold) {
    constexpr size_t kBytes = 800 * 620 * 4;  // not a whole number of pages
    constexpr size_t kTailPages = 16;
    constexpr size_t kMapped = (kBytes + 4095) / 4096 * 4096 + kTailPages * 4096;
    const auto map = [] {
        void* p = mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    };
    const auto writeAll = [](uint8_t* p) {
        const long before = MinorFaults();
        for (size_t at = 4096; at < kBytes; at += 4096) p[at] = 9;
        return MinorFaults() - before;
    };
    uint8_t* plain = map();
    uint8_t* ahead = map();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(ahead, nullptr);
    if (madvise(plain, 4096, 23 /* MADV_POPULATE_WRITE */) != 0) {
        munmap(plain, kMapped);
        munmap(ahead, kMapped);
        GTEST_SKIP() << "this kernel cannot fault pages in ahead";
    }
    const long plainFaults = writeAll(plain);
    EXPECT_GE(plainFaults, static_cast<long>(kBytes / 4096 / 2)) << "the measure itself";
    ahead[0] = 1;
    ahead[kBytes / 2] = 2;
    ahead[kBytes - 1] = 3;
    {
        host::PagesFaultedAhead pages(ahead + 101, kBytes - 101);
        EXPECT_EQ(pages.begin(), ahead + 101);
        EXPECT_EQ(pages.size(), kBytes - 101);
        pages.Wait();
        EXPECT_EQ(ahead[0], 1);
        EXPECT_EQ(ahead[kBytes / 2], 2);
        EXPECT_EQ(ahead[kBytes - 1], 3);
        EXPECT_EQ(ahead[kBytes / 4], 0);
        // A sanitizer's shadow of the pages faults in on their first write
        // all the same: an eighth of them.
        EXPECT_LT(writeAll(ahead), plainFaults / 4) << "the pages were not in";
        unsigned char tail[kTailPages] = {};
        ASSERT_EQ(mincore(ahead + kMapped - kTailPages * 4096, kTailPages * 4096, tail), 0);
        for (size_t i = 0; i < kTailPages; ++i) EXPECT_EQ(tail[i] & 1, 0) << "page " << i << " past the end came in";
    }
    host::PagesFaultedAhead none(nullptr, kBytes);
    EXPECT_EQ(none.size(), 0u);
    none.Wait();
    munmap(plain, kMapped);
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
