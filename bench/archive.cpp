// Reading archive entries: one compressed 1.5 MB picture and a hundred small
// tables, through CArchive as the game reads them (cache off), and the LZSS
// expansion alone (of that picture, of a picture in flat colours, and of the
// tables) beside a plain memcpy of the same output.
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
    // The fixed seed gives the same noise on each run, so the packed size and the expansion work
    // stay comparable.
    std::mt19937 gen(1);
    const int w = 1024, h = 512;
    std::vector<uint8_t> p(size_t{w} * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p[(static_cast<size_t>(y) * w + x) * 3];
            // Blocks of 128 pixels, flat where column plus row is a multiple of three: in the top
            // row those starting at x = 0, 384 and 768. Flat blocks draw nothing from the
            // generator, so a change here also shifts the noise elsewhere.
            const bool flat = (x / 128 + y / 128) % 3 == 0;
            const int noise = flat ? 0 : static_cast<int>(gen() % 3);
            // The cast keeps the low byte: at x = 1023 the ramp is 255, and a noise of 2 gives
            // 257, stored as 1. The third channel takes no noise and peaks at 1534 / 6 = 255.
            px[0] = static_cast<uint8_t>(flat ? 40 : x / 4 + noise);
            px[1] = static_cast<uint8_t>(flat ? 80 : y / 2 + noise);
            px[2] = static_cast<uint8_t>(flat ? 120 : (x + y) / 6);
        }
    }
    return p;
}

// A picture of 800 x 600 as the demo's are drawn: a sky and a sea in vertical
// gradients, flat bands and boxes, a sun and a few round shapes. Flat colour
// makes long references three bytes back (one pixel), which the noise above
// has fewer of.
std::vector<uint8_t> FlatPicture() {
    const int w = 800, h = 600;
    std::vector<uint8_t> p(size_t{w} * h * 3);
    // Takes red, green, blue but stores blue first, the byte order of 24-bit bitmaps. It does not
    // check x and y, so callers must stay inside the picture.
    auto put = [&](int x, int y, int r, int g, int b) {
        uint8_t* px = &p[(static_cast<size_t>(y) * w + x) * 3];
        px[0] = static_cast<uint8_t>(b);
        px[1] = static_cast<uint8_t>(g);
        px[2] = static_cast<uint8_t>(r);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Multiplying before dividing keeps the integer gradients smooth: at y = 180 red is 43
            // + 201 * 180 / 360 = 143.
            if (y < 360)
                put(x, y, 43 + (244 - 43) * y / 360, 47 + (162 - 47) * y / 360, 94 + (97 - 94) * y / 360);
            else
                put(x, y, 58 - 31 * (y - 360) / 240, 90 - 48 * (y - 360) / 240, 128 - 64 * (y - 360) / 240);
            auto in = [&](int cx, int cy, int rx, int ry) {
                return (x - cx) * (x - cx) * ry * ry + (y - cy) * (y - cy) * rx * rx <= rx * rx * ry * ry;
            };
            // From here on the order is the painting order, since a later put replaces the pixel.
            // The short band at rows 392 to 394 therefore cuts across the disc, which reaches down
            // to row 410.
            if (in(560, 352, 58, 58)) put(x, y, 255, 210, 138);
            if ((y >= 360 && y < 363) || (x >= 470 && x < 650 && y >= 392 && y < 395)) put(x, y, 255, 207, 153);
            if (in(110, 640, 330, 150) || in(300, 660, 200, 110)) put(x, y, 45, 59, 42);
            if (x >= 560 && y >= 420) put(x, y, 59, 59, 50);
            if (x >= 675 && x < 705 && y >= 240 && y < 400) put(x, y, (y / 50) % 2 ? 192 : 241, 57, 43);
        }
    }
    return p;
}

// Appends rows until the text has at least 3000 bytes. Each row contains the offset where it
// begins, so no two are equal. A row has at most 26 bytes here (two-digit i, four-digit offset),
// so a table ends by 3025 bytes and fits the 8192-byte buffers of the benchmarks below.
std::vector<uint8_t> Table(int i) {
    std::string t;
    while (t.size() < 3000) t += "entry" + std::to_string(i) + "_" + std::to_string(t.size()) + "=value,1,2,3\r\n";
    return std::vector<uint8_t>(t.begin(), t.end());
}

// Holds the inputs both plain and packed, with packedTables[i] expanding to tables[i], and owns
// the archive file, which lasts as long as the object.
struct Fixture {
    std::string path;
    std::vector<uint8_t> picture, packedPicture, flatPicture, packedFlatPicture;
    std::vector<std::vector<uint8_t>> tables, packedTables;
    size_t smallBytes = 0;

    Fixture() {
        host::SetDiagEcho(false);
        picture = Picture();
        packedPicture = LzssCompress(picture.data(), picture.size());
        flatPicture = FlatPicture();
        packedFlatPicture = LzssCompress(flatPicture.data(), flatPicture.size());
        CArchiveBuilder b;
        b.SetCompressed(true);
        b.Add("picture.bmp", picture);
        for (int i = 0; i < 100; ++i) {
            std::vector<uint8_t> t = Table(i);
            smallBytes += t.size();
            tables.push_back(t);
            packedTables.push_back(LzssCompress(t.data(), t.size()));
            // The move comes last because the size, the kept copy and the packing above still need
            // t.
            b.Add("table" + std::to_string(i) + ".csv", std::move(t));
        }
        std::vector<uint8_t> file;
        b.Build(file);
        path = (std::filesystem::temp_directory_path() / "bench-archive.arc").string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before an archive opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                    static_cast<std::streamsize>(file.size()));
    }
    ~Fixture() { std::filesystem::remove(path); }
};

// Built on the first call and shared from then on; the destructor runs at exit and removes the
// file.
Fixture& Data() {
    static Fixture f;
    return f;
}

void OpenedArchive(CArchive& a) {
    a.SetKey("");
    // With nothing kept, repeated reads of one name go on paying for the expansion.
    a.GetCache()->SetLimit(0);
    a.Open(Data().path);
}

void BM_ReadCompressedPicture(benchmark::State& state) {
    CArchive a;
    OpenedArchive(a);
    // Read gets a pointer and no size, so the buffer must hold the whole unpacked entry.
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
    // Packed size over unpacked size, so a lower figure means better packing.
    state.counters["ratio"] = double(in.size()) / double(out.size());
}
BENCHMARK(BM_ExpandLzss);

void BM_ExpandLzssFlatPicture(benchmark::State& state) {
    const std::vector<uint8_t>& in = Data().packedFlatPicture;
    std::vector<uint8_t> out(Data().flatPicture.size());
    for (auto _ : state) {
        CArchive::ExpandLzss(in.data(), in.size(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["ratio"] = double(in.size()) / double(out.size());
}
BENCHMARK(BM_ExpandLzssFlatPicture);

// The hundred small tables, each within the ring's first turn.
void BM_ExpandLzssSmallTables(benchmark::State& state) {
    std::vector<uint8_t> out(8192);
    for (auto _ : state) {
        for (size_t i = 0; i < Data().tables.size(); ++i) {
            const std::vector<uint8_t>& in = Data().packedTables[i];
            // The output size passed is the table's own, not the buffer's 8192.
            CArchive::ExpandLzss(in.data(), in.size(), out.data(), Data().tables[i].size());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Data().smallBytes));
}
BENCHMARK(BM_ExpandLzssSmallTables);

void BM_MemcpySameOutput(benchmark::State& state) {
    const std::vector<uint8_t>& in = Data().picture;
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        // Copies 1024 x 512 x 3 = 1,572,864 bytes, the output size of BM_ExpandLzss, so the two
        // rates compare directly.
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler assume that memory is read here, so it cannot drop the repeated
        // identical copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_MemcpySameOutput);

}  // namespace
