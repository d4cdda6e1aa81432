// Reading archive entries: one compressed 1.5 MB picture and a hundred small
// tables, through CArchive as the game reads them (cache off), and the LZSS
// expansion alone beside a plain memcpy of the same output.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/system/system.h"
#include "platform/files/archive.h"
#include "platform/files/archive_builder.h"
#include "platform/files/lzss_encoder.h"

namespace {

// A 24-bit picture of 1024 x 512: gradients, flat areas and a little noise,
// compressing about as the game's pictures do.
std::vector<uint8_t> Picture() {
    std::mt19937 gen(1);
    const int w = 1024, h = 512;
    std::vector<uint8_t> p(size_t{w} * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p[(static_cast<size_t>(y) * w + x) * 3];
            const bool flat = (x / 128 + y / 128) % 3 == 0;
            const int noise = flat ? 0 : static_cast<int>(gen() % 3);
            px[0] = static_cast<uint8_t>(flat ? 40 : x / 4 + noise);
            px[1] = static_cast<uint8_t>(flat ? 80 : y / 2 + noise);
            px[2] = static_cast<uint8_t>(flat ? 120 : (x + y) / 6);
        }
    }
    return p;
}

std::vector<uint8_t> Table(int i) {
    std::string t;
    while (t.size() < 3000) t += "entry" + std::to_string(i) + "_" + std::to_string(t.size()) + "=value,1,2,3\r\n";
    return std::vector<uint8_t>(t.begin(), t.end());
}

struct Fixture {
    std::string path;
    std::vector<uint8_t> picture, packedPicture;
    size_t smallBytes = 0;

    Fixture() {
        host::SetDiagEcho(false);
        picture = Picture();
        packedPicture = LzssCompress(picture.data(), picture.size());
        CArchiveBuilder b;
        b.SetCompressed(true);
        b.Add("picture.bmp", picture);
        for (int i = 0; i < 100; ++i) {
            std::vector<uint8_t> t = Table(i);
            smallBytes += t.size();
            b.Add("table" + std::to_string(i) + ".csv", std::move(t));
        }
        std::vector<uint8_t> file;
        b.Build(file);
        path = (std::filesystem::temp_directory_path() / "bench-archive.arc").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                    static_cast<std::streamsize>(file.size()));
    }
    ~Fixture() { std::filesystem::remove(path); }
};

Fixture& Data() {
    static Fixture f;
    return f;
}

void OpenedArchive(CArchive& a) {
    a.SetKey("");
    a.GetCache()->SetLimit(0);
    a.Open(Data().path);
}

void BM_ReadCompressedPicture(benchmark::State& state) {
    CArchive a;
    OpenedArchive(a);
    std::vector<uint8_t> out(Data().picture.size());
    for (auto _ : state) {
        a.Read("picture.bmp", out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_ReadCompressedPicture);

void BM_ReadHundredSmallEntries(benchmark::State& state) {
    CArchive a;
    OpenedArchive(a);
    std::vector<uint8_t> out(8192);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) a.Read("table" + std::to_string(i) + ".csv", out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Data().smallBytes));
}
BENCHMARK(BM_ReadHundredSmallEntries);

void BM_ExpandLzss(benchmark::State& state) {
    const std::vector<uint8_t>& in = Data().packedPicture;
    std::vector<uint8_t> out(Data().picture.size());
    for (auto _ : state) {
        CArchive::ExpandLzss(in.data(), in.size(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["ratio"] = double(in.size()) / double(out.size());
}
BENCHMARK(BM_ExpandLzss);

void BM_MemcpySameOutput(benchmark::State& state) {
    const std::vector<uint8_t>& in = Data().picture;
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_MemcpySameOutput);

}  // namespace
