// Zeroed blocks of a quarter megabyte and more that are written whole soon
// after they are taken: pictures loaded onto surfaces, the file buffers they
// are read through, a movie's frames. Each fresh small page costs a fault
// when it is first written, and an 800 x 600 picture spans about 470 of them;
// these blocks are laid on the kernel's 2 MiB pages where the kernel gives
// them, so one fault stands for 512. A block that fills most of a 2 MiB step
// gets pages of its own; smaller ones share pages, cut into 64 KiB units.
// A block that may stay partly untouched (a layer drawn on here and there)
// is better on small pages, which cost nothing until written: it is asked
// for as sparse and comes from the heap, as do blocks under a quarter
// megabyte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

namespace host {

constexpr size_t kLargePageBytes = size_t{2} << 20;

// How a block of size bytes that is written whole is laid out: on its own
// mapping of mappedBytes whose first largeBytes are advised for large pages,
// or (mappedBytes 0) on shared pages or the heap.
struct LargeBlockLayout {
    size_t mappedBytes;
    size_t largeBytes;
};
LargeBlockLayout LayOutLargeBlock(size_t size);

enum class BlockUse { WrittenWhole, Sparse };

// A zeroed block, aligned to at least 16 bytes (64 KiB on shared pages, 2 MiB
// with a mapping of its own); null when there is no memory. It is given back
// with the size it was taken with, whichever way it was laid out.
uint8_t* AllocateLargeBlock(size_t size, BlockUse use = BlockUse::WrittenWhole);
void FreeLargeBlock(uint8_t* block, size_t size);

// A block written whole, owned by one holder; empty when nothing was asked
// or nothing given.
class LargeBlock {
public:
    LargeBlock() = default;
    explicit LargeBlock(size_t size) : m_data(AllocateLargeBlock(size)), m_size(m_data ? size : 0) {}
    ~LargeBlock() { FreeLargeBlock(m_data, m_size); }
    LargeBlock(LargeBlock&& other) noexcept : m_data(other.m_data), m_size(other.m_size) {
        other.m_data = nullptr;
        other.m_size = 0;
    }
    LargeBlock& operator=(LargeBlock&& other) noexcept {
        if (this != &other) {
            FreeLargeBlock(m_data, m_size);
            m_data = other.m_data;
            m_size = other.m_size;
            other.m_data = nullptr;
            other.m_size = 0;
        }
        return *this;
    }
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

// Fresh memory is what a start costs most: the kernel zeroes each large page
// on its first write, and on a virtual machine the host's faults come on top
// (2 ms a megabyte on the one this was measured on). A start that knows it will soon take count blocks
// of size bytes (the window's copies, the first pictures) has a thread of its
// own map and write them beforehand, one after another. They are taken when
// no block of their layout is kept for reuse, and a block asked for before
// the next is ready is made as ever. EndReadyPictureMemory joins the thread
// and gives back what the start did not take.
void ReadyPictureMemoryAhead(size_t size, size_t count);
void EndReadyPictureMemory();
// Waits until the readying has made all the blocks it was asked for, for
// tests and benchmarks: they stay ready to be taken, and no other readying
// starts before EndReadyPictureMemory.
void WaitForReadyPictureMemory();

// Pages that something else mapped and that are soon written whole (a
// window's frame buffer, in memory shared with the display server, whose
// first frame would fault each of its 4 KiB pages in): a thread of their own
// faults them in, what they hold untouched, while this one goes on. Where
// the kernel cannot, nothing is done and the first write pays as before.
// The destructor joins the thread.
class PagesFaultedAhead {
public:
    PagesFaultedAhead(void* begin, size_t bytes);
    ~PagesFaultedAhead();
    PagesFaultedAhead(const PagesFaultedAhead&) = delete;
    PagesFaultedAhead& operator=(const PagesFaultedAhead&) = delete;
    const void* begin() const { return m_begin; }
    size_t size() const { return m_bytes; }
    // Waits for the thread: the pages are in, or the kernel refused.
    void Wait();

private:
    void* m_begin;
    size_t m_bytes;
    std::thread m_thread;
};

// What the blocks hold now, for tests: mappings of their own handed out,
// kept for reuse and readied ahead, shared pages and the units of them in
// use.
struct LargeBlockCounts {
    size_t ownMappings;
    size_t keptMappings;
    size_t readyMappings;
    size_t sharedPages;
    size_t sharedUnitsUsed;
};
LargeBlockCounts CountLargeBlocks();

// Routes SDL's own allocations of blocks that get a mapping of their own (a
// software renderer's textures, a window's frame buffer without shared
// memory) to the blocks above; the rest stays with the allocator SDL had.
// Called before SDL starts a thread; later calls do nothing.
void RouteSdlLargeBlocks();

}  // namespace host
