#include "host/system/large_blocks.h"

#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace host {
namespace {

size_t SmallPageBytes() {
    static const size_t bytes = [] {
        const long v = sysconf(_SC_PAGESIZE);
        return v > 0 ? static_cast<size_t>(v) : size_t{4096};
    }();
    return bytes;
}

}  // namespace

// A last 2 MiB step is laid on a large page when the block fills at least
// five eighths of it: an 800 x 600 picture of 24 or 32 bits takes one large
// page, a quarter-screen picture stays on small ones.
LargeBlockLayout LayOutLargeBlock(size_t size) {
    size_t large = size / kLargePageBytes * kLargePageBytes;
    size_t rest = size - large;
    if (rest >= kLargePageBytes / 8 * 5) {
        large += kLargePageBytes;
        rest = 0;
    }
    if (large == 0) return {0, 0};
    const size_t page = SmallPageBytes();
    return {large + (rest + page - 1) / page * page, large};
}

namespace {

// A mapping of mappedBytes that starts on a large page's boundary, its first
// largeBytes advised for large pages; null when there is no memory.
uint8_t* MapAligned(size_t mappedBytes, size_t largeBytes) {
    // Map a large page more than needed, keep the part that starts on a
    // boundary, and give back the two ends.
    const size_t reserve = mappedBytes + kLargePageBytes;
    void* raw = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kLargePageBytes - 1) & ~(uintptr_t{kLargePageBytes} - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = aligned + mappedBytes;
    if (start + reserve > end) munmap(reinterpret_cast<void*>(end), start + reserve - end);
    auto* block = reinterpret_cast<uint8_t*>(aligned);
    // Refused where the kernel has no large pages: the mapping then takes
    // small pages as any other does.
    madvise(block, largeBytes, MADV_HUGEPAGE);
    return block;
}

// Blocks with mappings of their own, by start and mapped bytes; those given
// back are kept for the next block of the same layout: a picture is read
// through two blocks that go again once it is on its surface, and fresh
// memory is what costs (on a virtual machine the host's faults come on top
// of the kernel's).
constexpr size_t kKeptMappings = 4;
constexpr size_t kKeptBytes = size_t{8} << 20;

struct OwnMappings {
    std::mutex lock;
    std::vector<std::pair<uint8_t*, size_t>> live;
    std::vector<std::pair<uint8_t*, size_t>> kept;
    size_t keptBytes = 0;
    // Written once by the start's thread and still zero: taken when none of
    // their layout is kept.
    std::vector<std::pair<uint8_t*, size_t>> ready;
};

OwnMappings& Own() {
    static auto* own = new OwnMappings;  // blocks may be given back while the program exits
    return *own;
}

// Notes a block as handed out; false (and the block unmapped) when even the
// note finds no memory.
bool NoteOwn(uint8_t* block, size_t mappedBytes) {
    try {
        std::lock_guard<std::mutex> lock(Own().lock);
        Own().live.emplace_back(block, mappedBytes);
        return true;
    } catch (...) {
        munmap(block, mappedBytes);
        return false;
    }
}

uint8_t* TakeOwn(size_t size, const LargeBlockLayout& layout) {
    uint8_t* block = nullptr;
    bool zero = false;
    {
        OwnMappings& own = Own();
        std::lock_guard<std::mutex> lock(own.lock);
        for (size_t i = 0; i < own.kept.size(); ++i) {
            if (own.kept[i].second != layout.mappedBytes) continue;
            block = own.kept[i].first;
            own.kept.erase(own.kept.begin() + static_cast<std::ptrdiff_t>(i));
            own.keptBytes -= layout.mappedBytes;
            break;
        }
        // Those readied for the start come next: taken before the kept ones,
        // they would leave those idle in memory.
        for (size_t i = 0; !block && i < own.ready.size(); ++i) {
            if (own.ready[i].second != layout.mappedBytes) continue;
            block = own.ready[i].first;
            own.ready.erase(own.ready.begin() + static_cast<std::ptrdiff_t>(i));
            zero = true;
        }
    }
    if (block) {
        if (!zero) std::memset(block, 0, size);
    } else {
        block = MapAligned(layout.mappedBytes, layout.largeBytes);
        if (!block) return nullptr;
    }
    return NoteOwn(block, layout.mappedBytes) ? block : nullptr;
}

// The mapped bytes of a block with a mapping of its own handed out now; 0 for
// any other block.
size_t OwnMappedBytes(const void* block) {
    if (reinterpret_cast<uintptr_t>(block) % kLargePageBytes != 0) return 0;
    OwnMappings& own = Own();
    std::lock_guard<std::mutex> lock(own.lock);
    for (const auto& [start, mapped] : own.live) {
        if (start == block) return mapped;
    }
    return 0;
}

// The mapped bytes of a block with a mapping of its own, taken off the list
// of those handed out; 0 for any other block.
size_t ForgetOwn(const void* block) {
    // Those start on a large page's boundary: any other block is told at
    // once, without the lock (SDL frees its small blocks on its threads too).
    if (reinterpret_cast<uintptr_t>(block) % kLargePageBytes != 0) return 0;
    OwnMappings& own = Own();
    std::lock_guard<std::mutex> lock(own.lock);
    for (size_t i = 0; i < own.live.size(); ++i) {
        if (own.live[i].first != block) continue;
        const size_t mapped = own.live[i].second;
        own.live[i] = own.live.back();
        own.live.pop_back();
        return mapped;
    }
    return 0;
}

void GiveOwn(uint8_t* block, size_t mappedBytes) {
    {
        OwnMappings& own = Own();
        std::lock_guard<std::mutex> lock(own.lock);
        if (own.kept.size() < kKeptMappings && own.keptBytes + mappedBytes <= kKeptBytes) {
            try {
                own.kept.emplace_back(block, mappedBytes);
                own.keptBytes += mappedBytes;
                return;
            } catch (...) {
                // Not kept: given back below.
            }
        }
    }
    munmap(block, mappedBytes);
}

// Blocks from kShareMin up to the smallest size that gets a mapping of its
// own share large pages: each page is cut into units of kUnitBytes, and a
// block takes the first run of free units that holds it. Units that held a
// block are zeroed when handed out again; a page whose last block goes is
// kept for the next (one such page at most) or given back.
constexpr size_t kShareMin = size_t{256} << 10;
constexpr size_t kUnitBytes = size_t{64} << 10;
constexpr int kUnits = static_cast<int>(kLargePageBytes / kUnitBytes);
static_assert(kUnits == 32, "a page's units are the bits of a 32-bit mask");

struct SharedPage {
    uint8_t* base;
    uint32_t used;   // units held by a block now
    uint32_t dirty;  // units that held a block before
};

struct SharedPages {
    std::mutex lock;
    std::vector<SharedPage> pages;
};

SharedPages& Shared() {
    static auto* shared = new SharedPages;  // blocks may be given back while the program exits
    return *shared;
}

uint32_t RunMask(int first, int count) {
    const uint32_t ones = count >= 32 ? ~uint32_t{0} : (uint32_t{1} << count) - 1;
    return ones << first;
}

// The first unit of a run of count free units, or -1.
int FindRun(uint32_t used, int count) {
    for (int first = 0; first + count <= kUnits; ++first) {
        if ((used & RunMask(first, count)) == 0) return first;
    }
    return -1;
}

int UnitsFor(size_t size) { return static_cast<int>((size + kUnitBytes - 1) / kUnitBytes); }

uint8_t* TakeShared(size_t size) {
    const int count = UnitsFor(size);
    SharedPages& shared = Shared();
    std::lock_guard<std::mutex> lock(shared.lock);
    SharedPage* page = nullptr;
    int first = -1;
    for (SharedPage& p : shared.pages) {
        first = FindRun(p.used, count);
        if (first >= 0) {
            page = &p;
            break;
        }
    }
    if (!page) {
        uint8_t* base = MapAligned(kLargePageBytes, kLargePageBytes);
        if (!base) return nullptr;
        try {
            shared.pages.push_back(SharedPage{base, 0, 0});
        } catch (...) {
            munmap(base, kLargePageBytes);
            return nullptr;
        }
        page = &shared.pages.back();
        first = 0;
    }
    uint8_t* block = page->base + static_cast<size_t>(first) * kUnitBytes;
    // Zero what earlier blocks left in the units this one takes.
    for (int u = first; u < first + count; ++u) {
        if (!(page->dirty & (uint32_t{1} << u))) continue;
        const size_t from = static_cast<size_t>(u - first) * kUnitBytes;
        std::memset(block + from, 0, std::min(kUnitBytes, size - from));
    }
    const uint32_t run = RunMask(first, count);
    page->used |= run;
    page->dirty |= run;
    return block;
}

// False when the block lies on no shared page.
bool GiveShared(uint8_t* block, size_t size) {
    const auto address = reinterpret_cast<uintptr_t>(block);
    auto* base = reinterpret_cast<uint8_t*>(address & ~(uintptr_t{kLargePageBytes} - 1));
    const int first = static_cast<int>((address - reinterpret_cast<uintptr_t>(base)) / kUnitBytes);
    SharedPages& shared = Shared();
    std::lock_guard<std::mutex> lock(shared.lock);
    auto& pages = shared.pages;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].base != base) continue;
        pages[i].used &= ~RunMask(first, UnitsFor(size));
        if (pages[i].used != 0) return true;
        // Keep one empty page for the next block; give back any other.
        for (size_t j = 0; j < pages.size(); ++j) {
            if (j == i || pages[j].used != 0) continue;
            munmap(pages[i].base, kLargePageBytes);
            pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        return true;
    }
    return false;
}

}  // namespace

uint8_t* AllocateLargeBlock(size_t size, BlockUse use) {
    if (use == BlockUse::WrittenWhole) {
        const LargeBlockLayout layout = LayOutLargeBlock(size);
        if (layout.mappedBytes != 0) return TakeOwn(size, layout);
        if (size >= kShareMin) return TakeShared(size);
    }
    return static_cast<uint8_t*>(std::calloc(size, 1));
}

void FreeLargeBlock(uint8_t* block, size_t size) {
    if (!block) return;
    if (const size_t mapped = ForgetOwn(block)) {
        GiveOwn(block, mapped);
        return;
    }
    if (size >= kShareMin && GiveShared(block, size)) return;
    std::free(block);
}

namespace {

// The thread that readies blocks for the start. Joined at EndReadyPictureMemory
// or, at the latest, when the program ends.
struct Readying {
    std::mutex lock;
    std::thread thread;
    std::atomic<bool> stop{false};
    // A readying was started and is not ended yet, its thread joined or not.
    bool started = false;
    ~Readying() { Join(); }
    void Join() {
        std::lock_guard<std::mutex> hold(lock);
        stop = true;
        if (thread.joinable()) thread.join();
        stop = false;
        started = false;
    }
};

Readying& Ready() {
    static Readying readying;
    return readying;
}

void ReadyBlocks(LargeBlockLayout layout, size_t count) {
    const size_t step = SmallPageBytes();
    for (size_t i = 0; i < count && !Ready().stop; ++i) {
        uint8_t* block = MapAligned(layout.mappedBytes, layout.largeBytes);
        if (!block) return;
        // A write to each page brings it in: one fault for each large page,
        // one for each small page where the kernel gives none.
        auto* pages = reinterpret_cast<volatile uint8_t*>(block);
        for (size_t at = 0; at < layout.mappedBytes; at += step) pages[at] = 0;
        OwnMappings& own = Own();
        std::lock_guard<std::mutex> lock(own.lock);
        try {
            own.ready.emplace_back(block, layout.mappedBytes);
        } catch (...) {
            munmap(block, layout.mappedBytes);
            return;
        }
    }
}

}  // namespace

void ReadyPictureMemoryAhead(size_t size, size_t count) {
    const LargeBlockLayout layout = LayOutLargeBlock(size);
    if (layout.mappedBytes == 0 || count == 0) return;
    Readying& r = Ready();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.started) return;  // one readying at a time
    try {
        r.thread = std::thread(ReadyBlocks, layout, count);
        r.started = true;
    } catch (const std::system_error&) {
        // Without a thread each block is made when it is asked for, as ever.
    }
}

void WaitForReadyPictureMemory() {
    Readying& r = Ready();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.thread.joinable()) r.thread.join();
}

void EndReadyPictureMemory() {
    Ready().Join();
    std::vector<std::pair<uint8_t*, size_t>> left;
    {
        OwnMappings& own = Own();
        std::lock_guard<std::mutex> lock(own.lock);
        left.swap(own.ready);
    }
    for (const auto& [block, mapped] : left) munmap(block, mapped);
}

namespace {

// Linux 5.14 and later; older kernels refuse it with EINVAL.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

void FaultIn(void* begin, size_t bytes) {
    const uintptr_t step = SmallPageBytes();
    const uintptr_t first = reinterpret_cast<uintptr_t>(begin) & ~(step - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(begin) + bytes;
    // The kernel brings each page in as a write would, without writing: the
    // pages' owner may draw into them meanwhile.
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

}  // namespace

PagesFaultedAhead::PagesFaultedAhead(void* begin, size_t bytes) : m_begin(begin), m_bytes(begin ? bytes : 0) {
    if (m_bytes == 0) return;
    try {
        m_thread = std::thread(FaultIn, begin, m_bytes);
    } catch (const std::system_error&) {
        // Without a thread the first write faults the pages in, as ever.
    }
}

PagesFaultedAhead::~PagesFaultedAhead() { Wait(); }

void PagesFaultedAhead::Wait() {
    if (m_thread.joinable()) m_thread.join();
}

LargeBlockCounts CountLargeBlocks() {
    LargeBlockCounts counts{};
    {
        std::lock_guard<std::mutex> lock(Own().lock);
        counts.ownMappings = Own().live.size();
        counts.keptMappings = Own().kept.size();
        counts.readyMappings = Own().ready.size();
    }
    std::lock_guard<std::mutex> lock(Shared().lock);
    counts.sharedPages = Shared().pages.size();
    for (const SharedPage& p : Shared().pages) counts.sharedUnitsUsed += static_cast<size_t>(__builtin_popcount(p.used));
    return counts;
}

namespace {

struct SdlAllocator {
    SDL_malloc_func malloc = nullptr;
    SDL_calloc_func calloc = nullptr;
    SDL_realloc_func realloc = nullptr;
    SDL_free_func free = nullptr;
};
SdlAllocator g_sdl;

void* SDLCALL SdlMalloc(size_t size) {
    const LargeBlockLayout layout = LayOutLargeBlock(size);
    if (layout.mappedBytes != 0) return TakeOwn(size, layout);
    return g_sdl.malloc(size);
}

void* SDLCALL SdlCalloc(size_t count, size_t each) {
    if (each != 0 && count > SIZE_MAX / each) return nullptr;
    const size_t size = count * each;
    const LargeBlockLayout layout = LayOutLargeBlock(size);
    if (layout.mappedBytes != 0) return TakeOwn(size, layout);
    return g_sdl.calloc(count, each);
}

void SDLCALL SdlFree(void* p) {
    if (!p) return;
    if (const size_t mapped = ForgetOwn(p)) {
        GiveOwn(static_cast<uint8_t*>(p), mapped);
        return;
    }
    g_sdl.free(p);
}

void* SDLCALL SdlRealloc(void* p, size_t size) {
    const size_t mapped = p ? OwnMappedBytes(p) : 0;
    if (!mapped) return g_sdl.realloc(p, size);
    void* moved = SdlMalloc(std::max<size_t>(size, 1));
    if (!moved) return nullptr;  // the old block stays SDL's, as a failed realloc leaves it
    std::memcpy(moved, p, std::min(mapped, size));
    SdlFree(p);
    return moved;
}

}  // namespace

void RouteSdlLargeBlocks() {
    static std::once_flag once;
    std::call_once(once, [] {
        SDL_GetMemoryFunctions(&g_sdl.malloc, &g_sdl.calloc, &g_sdl.realloc, &g_sdl.free);
        if (!g_sdl.malloc || !g_sdl.calloc || !g_sdl.realloc || !g_sdl.free) return;
        SDL_SetMemoryFunctions(SdlMalloc, SdlCalloc, SdlRealloc, SdlFree);
    });
}

}  // namespace host
