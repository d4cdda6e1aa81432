// The page faults that the first write of a start's blocks costs: a block
// written whole (on large pages where the kernel gives them) beside a sparse
// one of the heap, a block readied ahead on the thread of its own beside a
// fresh one, and memory shared as a window's frame buffer is, written plain
// or faulted in ahead. The figures are this thread's minor faults for each
// block ("faults"), read from the kernel; the times are the first writes'.
// The sanitizers' shadow memory faults on top, so measure the release build.
#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/system/large_blocks.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;

long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

// Writes a byte of each 4 KiB page; the faults it took.
long Touch(uint8_t* p, size_t n) {
    const long before = MinorFaults();
    for (size_t at = 0; at < n; at += 4096) p[at] = 1;
    return MinorFaults() - before;
}

void Report(benchmark::State& state, long faults, long blocks) {
    state.counters["faults"] = benchmark::Counter(static_cast<double>(faults) / static_cast<double>(blocks));
}

// A 4 MiB block's first write, fresh memory: more blocks are taken than the
// blocks keep for reuse, and the last one is written. use: 0 written whole,
// 1 sparse.
void BM_FirstWriteOfAFreshBlock(benchmark::State& state) {
    constexpr size_t kSize = 4 * kMiB;
    const host::BlockUse use = state.range(0) == 0 ? host::BlockUse::WrittenWhole : host::BlockUse::Sparse;
    long faults = 0, blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<uint8_t*> fresh;
        for (int i = 0; i < 6; ++i) fresh.push_back(host::AllocateLargeBlock(kSize, use));
        state.ResumeTiming();
        faults += Touch(fresh.back(), kSize);
        ++blocks;
        state.PauseTiming();
        for (uint8_t* b : fresh) host::FreeLargeBlock(b, kSize);
        state.ResumeTiming();
    }
    Report(state, faults, blocks);
}
BENCHMARK(BM_FirstWriteOfAFreshBlock)->ArgName("sparse")->Arg(0)->Arg(1);

// A screen's block taken at the start and written whole: readied ahead
// (ahead:1, the readying waited for) or made when asked (0).
void BM_FirstWriteOfAScreenBlock(benchmark::State& state) {
    constexpr size_t kSize = 801 * 597 * 4;
    constexpr int kBlocks = 3;
    long faults = 0, blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Whatever the blocks keep for reuse is taken out of the way first.
        std::vector<uint8_t*> held;
        for (size_t kept = host::CountLargeBlocks().keptMappings;;) {
            held.push_back(host::AllocateLargeBlock(kSize));
            if (host::CountLargeBlocks().keptMappings == kept) break;
            kept = host::CountLargeBlocks().keptMappings;
        }
        if (state.range(0) != 0) {
            host::ReadyPictureMemoryAhead(kSize, kBlocks);
            host::WaitForReadyPictureMemory();
        }
        state.ResumeTiming();
        std::vector<uint8_t*> taken;
        for (int i = 0; i < kBlocks; ++i) {
            const long before = MinorFaults();
            taken.push_back(host::AllocateLargeBlock(kSize));
            faults += Touch(taken.back(), kSize) + (MinorFaults() - before);
            ++blocks;
        }
        state.PauseTiming();
        host::EndReadyPictureMemory();
        for (uint8_t* b : taken) host::FreeLargeBlock(b, kSize);
        for (uint8_t* b : held) host::FreeLargeBlock(b, kSize);
        state.ResumeTiming();
    }
    Report(state, faults, blocks);
}
BENCHMARK(BM_FirstWriteOfAScreenBlock)->ArgName("ahead")->Arg(0)->Arg(1);

// A window's frame buffer of 800 x 620 in shared memory, its first frame
// written plain (ahead:0) or after its pages were faulted in ahead on the
// thread of their own (1, waited for).
void BM_FirstWriteOfSharedPages(benchmark::State& state) {
    constexpr size_t kBytes = 800 * 620 * 4;
    long faults = 0, blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        void* mapped = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            state.SkipWithError("no memory to map");
            break;
        }
        auto* pages = static_cast<uint8_t*>(mapped);
        if (state.range(0) != 0) {
            host::PagesFaultedAhead ahead(pages, kBytes);
            ahead.Wait();
        }
        state.ResumeTiming();
        faults += Touch(pages, kBytes);
        ++blocks;
        state.PauseTiming();
        munmap(mapped, kBytes);
        state.ResumeTiming();
    }
    Report(state, faults, blocks);
}
BENCHMARK(BM_FirstWriteOfSharedPages)->ArgName("ahead")->Arg(0)->Arg(1);

}  // namespace
