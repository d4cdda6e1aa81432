#include "platform/files/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/system/files.h"
#include "host/text/sj_literal.h"
#include "host/window/message_box.h"
#include "platform/files/scramble_keys.h"
#include "support/archive_writer.h"
#include "support/cp932.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ArchiveWriter;
using testsupport::Bytes;
using testsupport::Sj;

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(gen());
    return v;
}

// Records message boxes and log lines while a test runs.
class ArchiveTest : public ::testing::Test, public testsupport::BoxesAndLogs {
protected:
    std::string Write(const ArchiveWriter& w, const std::string& name = "test.arc") {
        std::string path = dir.File(name);
        EXPECT_TRUE(w.WriteTo(path));
        return path;
    }
    std::string WriteBytes(const std::vector<uint8_t>& bytes, const std::string& name = "test.arc") {
        std::string path = dir.File(name);
        EXPECT_TRUE(host::WriteWholeHostFile(path, bytes.data(), bytes.size()));
        return path;
    }
    std::vector<uint8_t> ReadEntry(CArchive& a, const std::string& name) {
        uint32_t size = 0;
        EXPECT_EQ(a.GetSize(name, &size), 1) << name;
        std::vector<uint8_t> out(size);
        EXPECT_EQ(a.Read(name, out.data()), 1) << name;
        return out;
    }

    testsupport::TempDir dir;
};

// ----------------------------------------------------------------------------
// Index, keys and names

TEST_F(ArchiveTest, ReadsAHandMadeKeyedArchive) {
    // Laid out byte by byte here, so that the reader is checked against the
    // format and not against our own writer.
    const std::string key = "KEY";
    std::vector<uint8_t> index(2 * 44, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) index[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::memcpy(&index[0], "One.txt", 7);
    put32(32, 3), put32(36, 3), put32(40, 96);
    std::memcpy(&index[44], "two.bin", 7);
    put32(76, 2), put32(80, 2), put32(84, 99);
    for (size_t i = 0; i < index.size(); ++i) index[i] = static_cast<uint8_t>(index[i] - key[i % key.size()]);
    std::vector<uint8_t> file = {2, 0, 0, 0, 0, 0, 0, 0};
    file.insert(file.end(), index.begin(), index.end());
    file.insert(file.end(), {'a', 'b', 'c', 0xFE, 0x01});

    CArchive a;
    a.SetKey(key);
    ASSERT_EQ(a.Open(WriteBytes(file)), 1);
    EXPECT_EQ(a.GetCount(), 2u);
    EXPECT_EQ(ReadEntry(a, "one.txt"), Bytes("abc"));
    EXPECT_EQ(ReadEntry(a, "TWO.BIN"), (std::vector<uint8_t>{0xFE, 0x01}));
    EXPECT_EQ(a.Find("two.bin")->dwIndex, 1u);

    CArchive wrongKey;
    wrongKey.SetKey("KEZ");
    ASSERT_EQ(wrongKey.Open(a.GetPath()), 1);
    EXPECT_EQ(wrongKey.Find("one.txt"), nullptr);
}

TEST_F(ArchiveTest, KeysAndStorageKindsRoundTrip) {
    const std::string longKey(300, 'Q');
    struct Case {
        const char* what;
        std::string writerKey, readerKey;
        bool compressed;
    } cases[] = {
        {"plain index", "", "", false},
        {"default key", kDefaultArchiveKey, kDefaultArchiveKey, false},
        // 5 does not divide 44: the key runs on across the records
        {"key wrapping across records", "ABCDE", "ABCDE", true},
        {"one-byte key", "\xFF", "\xFF", true},
        {"key cut to 255 bytes", longKey.substr(0, 255), longKey, true},
    };
    const std::vector<uint8_t> big = RandomBytes(20000, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveWriter w;
        w.SetKey(c.writerKey);
        w.SetCompressed(c.compressed);
        w.Add("num.csv", "a=1\r\n");
        w.Add(Sj("背景01.bmp"), big);
        w.Add("empty.txt", "");
        CArchive a;
        a.SetKey(c.readerKey);
        ASSERT_EQ(a.Open(Write(w)), 1);
        EXPECT_EQ(a.IsCompressed() != 0, c.compressed);
        EXPECT_EQ(ReadEntry(a, "num.csv"), Bytes("a=1\r\n"));
        EXPECT_EQ(ReadEntry(a, Sj("背景01.bmp")), big);
        EXPECT_EQ(ReadEntry(a, "empty.txt"), std::vector<uint8_t>{});
        EXPECT_EQ(a.Find(Sj("背景01.bmp"))->dwIndex, 1u);
    }
}

TEST_F(ArchiveTest, NamesFoldOnlyAsciiLettersOnBothSides) {
    ArchiveWriter w;
    w.Add("BG_Title.BMP", "x");
    w.Add(Sj("ア.txt"), "y");  // ア is 83 41: its trail byte is "A"
    w.Add("Dup.txt", "first");
    w.Add("dUP.TXT", "second");  // folds to the same name: the later one wins
    CArchive a;
    ASSERT_EQ(a.Open(Write(w)), 1);
    for (const char* n : {"bg_title.bmp", "BG_TITLE.BMP", "Bg_TiTlE.bMp"}) EXPECT_EQ(ReadEntry(a, n), Bytes("x")) << n;
    EXPECT_EQ(ReadEntry(a, Sj("ア.txt")), Bytes("y"));
    EXPECT_EQ(ReadEntry(a, "\x83\x61.TXT"), Bytes("y"));
    EXPECT_EQ(ReadEntry(a, "dup.txt"), Bytes("second"));
    EXPECT_EQ(a.Find("dup.txt")->dwIndex, 3u);
    EXPECT_EQ(a.GetEntries().size(), 3u);
    EXPECT_EQ(a.GetEntries().count(Sj("ア.txt")), 0u);  // the map holds folded names

    // Not in the index, or longer than any lookup takes.
    for (const std::string& n : {std::string("bg_title"), std::string(), std::string(300, 'x')})
        EXPECT_EQ(a.Find(n), nullptr) << n.size();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ArchiveTest, StoredSizeZeroMeansAbsent) {
    ArchiveWriter w;
    size_t gone = w.Add("gone.txt", "data");
    w.Add("here.txt", "data");
    w.SetStoredSize(gone, 0);
    CArchive a;
    ASSERT_EQ(a.Open(Write(w)), 1);
    EXPECT_EQ(a.Find("gone.txt"), nullptr);
    uint32_t size = 123;
    EXPECT_EQ(a.GetSize("gone.txt", &size), 0);
    EXPECT_EQ(size, 0u);
    std::vector<uint8_t> buffer(8, 0xAA);
    EXPECT_EQ(a.Read("gone.txt", buffer.data()), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0xAA));  // not found: the buffer is not the reader's
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(logs.empty());
    EXPECT_EQ(ReadEntry(a, "here.txt"), Bytes("data"));
}

TEST_F(ArchiveTest, SizesThatCannotBeTrueMakeTheEntryAbsent) {
    struct Case {
        const char* what;
        bool compressed;
        uint32_t expanded, stored;
        bool present;
    } cases[] = {
        {"stored: expanded above stored", false, 11, 10, false},
        {"stored: expanded below stored", false, 9, 10, true},
        {"compressed: above 9 x stored + 18", true, 9 * 10 + 19, 10, false},
        {"compressed: exactly 9 x stored + 18", true, 9 * 10 + 18, 10, true},
        {"above 512 MiB", true, (512u << 20) + 1, 0xFFFFFFF0u, false},
        {"far above 9 x stored + 18", true, 0xFFFFFFFFu, 52, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveWriter w;
        w.SetCompressed(c.compressed);
        size_t i = w.AddStored("e.bin", std::vector<uint8_t>(10, 0xFF), 10);
        w.SetExpandedSize(i, c.expanded);
        w.SetStoredSize(i, c.stored);
        CArchive a;
        ASSERT_EQ(a.Open(Write(w)), 1);
        logs.clear();
        uint32_t size = 1;
        EXPECT_EQ(a.GetSize("e.bin", &size), c.present ? 1 : 0);
        EXPECT_EQ(size, c.present ? c.expanded : 0u);
        EXPECT_EQ(logs.size(), c.present ? 0u : 1u);
    }
}

// ----------------------------------------------------------------------------
// LZSS

struct LzssCase {
    const char* what;
    std::vector<uint8_t> in;
    size_t outSize;
    std::vector<uint8_t> expected;  // outSize bytes
    bool complete;
};

std::vector<uint8_t> Literals(uint8_t control, std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> v(1, control);
    for (uint8_t b : bytes) v.push_back(b);
    return v;
}

TEST(Lzss, ExpandsTheCasesThatPinTheFormat) {
    // 20 literals carry the ring's write position past 4095; a reference from
    // 4094 then reads across the wrap.
    std::vector<uint8_t> wrapped, wrappedOut;
    for (int k = 0; k < 20; ++k) {
        if (k % 8 == 0) wrapped.push_back(k < 16 ? 0xFF : 0x0F);  // the last: 4 literals, a reference
        wrapped.push_back(static_cast<uint8_t>('a' + k));
        wrappedOut.push_back(static_cast<uint8_t>('a' + k));
    }
    wrapped.push_back(0xFE);  // p = 0xFFE = 4094
    wrapped.push_back(0xF1);  // n = 4
    for (uint8_t c : {'q', 'r', 's', 't'}) wrappedOut.push_back(c);

    // A reference into the untouched ring followed by enough output that a
    // whole-length copy would fit.
    std::vector<uint8_t> zerosThenLiterals = {0xFE, 0xEE, 0xF0}, zerosThenLiteralsOut(3, 0);
    for (int k = 0; k < 18; ++k) {
        if (k == 7 || k == 15) zerosThenLiterals.push_back(0xFF);
        zerosThenLiterals.push_back(static_cast<uint8_t>('A' + k));
        zerosThenLiteralsOut.push_back(static_cast<uint8_t>('A' + k));
    }

    const LzssCase cases[] = {
        {"control 0xFF and 8 literals", Literals(0xFF, {1, 2, 3, 4, 5, 6, 7, 8}), 8, {1, 2, 3, 4, 5, 6, 7, 8}, true},
        {"reference to 4078 at the start gives zeros", {0x00, 0xEE, 0xF0}, 3, {0, 0, 0}, true},
        {"zeros from the ring, then more output", zerosThenLiterals, 21, zerosThenLiteralsOut, true},
        {"source one byte behind repeats it", {0x01, 'A', 0xEE, 0xF2}, 6, Bytes("AAAAAA"), true},
        {"source two behind repeats the pair", {0x03, 'A', 'B', 0xEE, 0xF3}, 8, Bytes("ABABABAB"), true},
        {"length 18 stops at expanded size 5", {0x01, 'x', 0xEE, 0xFF}, 5, Bytes("xxxxx"), true},
        {"ring wraps at 4096", wrapped, 24, wrappedOut, true},
        {"no control byte read after the end", {0x01, 'a'}, 1, Bytes("a"), true},
        {"nothing to expand", {}, 0, {}, true},
        {"input ends inside the literals", Literals(0xFF, {'a', 'b'}), 5, {'a', 'b', 0, 0, 0}, false},
        {"input ends inside a reference", {0x01, 'a', 0xEE}, 4, {'a', 0, 0, 0}, false},
        {"input ends before a control byte", Literals(0xFF, {1, 2, 3, 4, 5, 6, 7, 8}), 9, {1, 2, 3, 4, 5, 6, 7, 8, 0},
         false},
        {"no input at all", {}, 2, {0, 0}, false},
    };
    for (const LzssCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Exact-size buffers on the heap: a write past the end is caught by
        // the sanitizer build, and the canary catches it in the others.
        std::vector<uint8_t> out(c.outSize + 16, 0xCC);
        std::vector<uint8_t> in = c.in;
        EXPECT_EQ(CArchive::ExpandLzss(in.data(), in.size(), out.data(), c.outSize), c.complete);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.outSize), c.expected);
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + c.outSize, out.end()), std::vector<uint8_t>(16, 0xCC));
    }
}

// Walks an LZSS stream and reports its references as (distance, length), the
// distance counted back from the write position in the ring.
std::vector<std::pair<size_t, size_t>> References(const std::vector<uint8_t>& in) {
    std::vector<std::pair<size_t, size_t>> refs;
    size_t r = 4078, i = 0;
    while (i < in.size()) {
        uint8_t control = in[i++];
        for (int bit = 0; bit < 8 && i < in.size(); ++bit) {
            if (control & (1 << bit)) {
                ++i, r = (r + 1) % 4096;
            } else {
                if (i + 1 >= in.size()) return refs;
                size_t p = in[i] | (in[i + 1] & 0xF0) << 4, n = (in[i + 1] & 0x0F) + 3;
                i += 2;
                refs.emplace_back((r - p + 4096) % 4096, n);
                r = (r + n) % 4096;
            }
        }
    }
    return refs;
}

TEST(Lzss, EncoderRoundTripsAndFindsReferences) {
    std::vector<uint8_t> text;
    const char* words[] = {"the ", "scene ", "fades ", "to ", "black ", "while ", "rain ", "falls "};
    std::mt19937 gen(3);
    while (text.size() < 60000) {
        const char* w = words[gen() % 8];
        text.insert(text.end(), w, w + std::strlen(w));
    }
    std::vector<uint8_t> allValues;
    for (int round = 0; round < 20; ++round)
        for (int v = 0; v < 256; ++v) allValues.push_back(static_cast<uint8_t>(v * 7 + round));
    // Random bytes repeated at the window's full reach, and once just beyond it.
    std::vector<uint8_t> edgeRepeat = RandomBytes(4096, 9);
    edgeRepeat.insert(edgeRepeat.end(), edgeRepeat.begin(), edgeRepeat.end());
    std::vector<uint8_t> farRepeat = edgeRepeat;
    farRepeat.insert(farRepeat.begin() + 4096, 0x55);

    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        double maxRatio;  // compressed / original
    } cases[] = {
        {"empty", {}, 1.0},
        {"one byte", {0x42}, 2.0},
        {"zeros: the ring's own zeros", std::vector<uint8_t>(10000, 0), 0.13},
        {"one repeated byte", std::vector<uint8_t>(10000, 'a'), 0.13},
        {"short period", [] {
             std::vector<uint8_t> v;
             for (int i = 0; i < 9000; ++i) v.push_back(static_cast<uint8_t>("abc"[i % 3]));
             return v;
         }(), 0.13},
        {"words", text, 0.5},
        {"all byte values", allValues, 0.9},
        {"repeat at distance 4096", edgeRepeat, 0.7},
        {"repeat at distance 4097", farRepeat, 1.13},
        {"random", RandomBytes(50000, 5), 1.13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> packed = testsupport::LzssCompress(c.data);
        std::vector<uint8_t> back(c.data.size());
        EXPECT_TRUE(CArchive::ExpandLzss(packed.data(), packed.size(), back.data(), back.size()));
        EXPECT_EQ(back, c.data);
        if (!c.data.empty()) {
            EXPECT_LE(double(packed.size()) / double(c.data.size()), c.maxRatio);
        }
    }

    // A run of one byte is carried by references that overlap their own output.
    auto refs = References(testsupport::LzssCompress(std::vector<uint8_t>(100, 'a')));
    ASSERT_FALSE(refs.empty());
    EXPECT_EQ(refs[0].first, 1u);
    EXPECT_EQ(refs[0].second, 18u);
    // Zeros at the start come from the ring's initial contents.
    refs = References(testsupport::LzssCompress(std::vector<uint8_t>(18, 0)));
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].second, 18u);
}

// The expansion as the format states it: a literal 4096-byte ring, one byte
// at a time.
bool ExpandThroughRing(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    uint8_t ring[4096] = {};
    size_t r = 4078, i = 0, o = 0;
    unsigned control = 0;
    int bits = 0;
    while (o < out.size()) {
        if (bits == 0) {
            if (i >= in.size()) break;
            control = in[i++];
            bits = 8;
        }
        const bool literal = control & 1;
        control >>= 1;
        --bits;
        if (literal) {
            if (i >= in.size()) break;
            out[o++] = ring[r] = in[i++];
            r = (r + 1) % 4096;
            continue;
        }
        if (i + 1 >= in.size()) break;
        const size_t p = in[i] | (in[i + 1] & 0xF0) << 4, n = (in[i + 1] & 0x0F) + 3;
        i += 2;
        for (size_t k = 0; k < n && o < out.size(); ++k) {
            out[o++] = ring[r] = ring[(p + k) % 4096];
            r = (r + 1) % 4096;
        }
    }
    return o == out.size();
}

// Streams of random control bytes, literals and references (near ones that
// overlap their own output, far ones, and ones into the ring's first zeros),
// long enough for every path of the expansion, and cut short as well.
TEST(Lzss, ExpansionMatchesTheRingOnRandomStreams) {
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 gen(seed);
        std::vector<uint8_t> in;
        const unsigned literalBias = gen() % 4;  // 0: mostly references .. 3: mostly literals
        size_t r = 4078;  // the ring's write position, to aim references close behind it
        while (in.size() < 40000) {
            uint8_t control = 0;
            for (int b = 0; b < 8; ++b)
                if (gen() % 4 < literalBias) control |= 1 << b;
            if (gen() % 16 == 0) control = 0xFF;
            in.push_back(control);
            for (int b = 0; b < 8; ++b) {
                if (control & (1 << b)) {
                    in.push_back(static_cast<uint8_t>(gen()));
                    r = (r + 1) % 4096;
                } else {
                    const unsigned n = gen() % 16;
                    const size_t p = gen() % 2 ? gen() % 4096 : (r + 4096 - 1 - gen() % 20) % 4096;
                    in.push_back(static_cast<uint8_t>(p));
                    in.push_back(static_cast<uint8_t>((p >> 8) << 4 | n));
                    r = (r + n + 3) % 4096;
                }
            }
        }
        const size_t outSize = 20000 + gen() % 60000;
        for (size_t cut : {in.size(), in.size() / 3, size_t{4100}}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " cut " << cut);
            const std::vector<uint8_t> part(in.begin(), in.begin() + cut);
            std::vector<uint8_t> expected(outSize, 0), got(outSize + 64, 0xCC);
            const bool complete = ExpandThroughRing(part, expected);
            EXPECT_EQ(CArchive::ExpandLzss(part.data(), part.size(), got.data(), outSize), complete);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
            EXPECT_EQ(std::vector<uint8_t>(got.begin() + outSize, got.end()), std::vector<uint8_t>(64, 0xCC));
        }
    }
}

// Writes LZSS tokens one at a time, keeping the ring's write position so that
// references can be aimed at a distance behind it, and the expanded size.
class LzssStream {
public:
    void Literal(uint8_t b) {
        Bit(true);
        bytes.push_back(b);
        ++expanded;
    }
    // A reference to the position d bytes behind the write position (1..4096).
    void Reference(size_t d, size_t n) {
        Bit(false);
        const size_t p = (4078 + expanded + 4096 - d) % 4096;
        bytes.push_back(static_cast<uint8_t>(p));
        bytes.push_back(static_cast<uint8_t>((p >> 8) << 4 | (n - 3)));
        expanded += n;
    }
    std::vector<uint8_t> bytes;
    size_t expanded = 0;

private:
    void Bit(bool literal) {
        if (bits == 8) {
            control = bytes.size();
            bytes.push_back(0);
            bits = 0;
        }
        if (literal) bytes[control] |= static_cast<uint8_t>(1 << bits);
        ++bits;
    }
    size_t control = 0;
    int bits = 8;
};

// Compares the expansion with the ring's into a buffer with a canary behind
// the expanded size.
void ExpectAsTheRing(const std::vector<uint8_t>& in, size_t outSize) {
    std::vector<uint8_t> expected(outSize, 0), got(outSize + 64, 0xCC);
    const bool complete = ExpandThroughRing(in, expected);
    EXPECT_EQ(CArchive::ExpandLzss(in.data(), in.size(), got.data(), outSize), complete);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + outSize, got.end()), std::vector<uint8_t>(64, 0xCC));
}

// Every distance from 1 to 24 (the periods under 8, the copies that overlap
// their own output, the ones that do not) and a few far ones, with every
// length, each after a literal and straight after another reference; within
// the ring's first turn as well, where references reach its zeros, wholly or
// in part.
TEST(Lzss, EveryDistanceAndLengthMatchesTheRing) {
    std::mt19937 gen(17);
    std::vector<size_t> distances = {4096, 4095, 100};
    for (size_t d = 1; d <= 24; ++d) distances.push_back(d);
    for (size_t d : {31, 32, 33}) distances.push_back(d);
    for (bool pastFirstTurn : {false, true}) {
        SCOPED_TRACE(pastFirstTurn ? "past the first turn" : "within the first turn");
        LzssStream s;
        if (pastFirstTurn) {
            for (int k = 0; k < 4200; ++k) s.Literal(static_cast<uint8_t>(gen()));
        } else {
            // Just beyond what is written so far: zeros, then the output's start.
            for (size_t k = 0; k < 12; ++k) {
                s.Literal(static_cast<uint8_t>(gen()));
                s.Reference(s.expanded + 1 + k % 4, 3 + k);
            }
        }
        for (size_t d : distances) {
            for (size_t n = 3; n <= 18 && (pastFirstTurn || s.expanded < 4000); ++n) {
                s.Literal(static_cast<uint8_t>(gen()));
                s.Reference(d, n);
                s.Reference(d, n);
            }
        }
        ExpectAsTheRing(s.bytes, s.expanded);
        ExpectAsTheRing(s.bytes, s.expanded + 1);
    }
}

// References of the greatest length write the most past their tokens; with
// the expanded size anywhere near the end of a whole control byte's reach,
// nothing is written behind it.
TEST(Lzss, LongReferencesStopAtTheExpandedSize) {
    for (size_t d : {1, 2, 4, 5, 8, 9, 20, 4096}) {
        LzssStream s;
        for (int k = 0; k < 40; ++k) s.Literal(static_cast<uint8_t>(k * 37));
        for (int k = 0; k < 8 * 60; ++k) s.Reference(d, 18);
        for (size_t outSize = 4000; outSize < 4000 + 2 * 8 * 18; ++outSize) {
            SCOPED_TRACE(testing::Message() << "distance " << d << " size " << outSize);
            ExpectAsTheRing(s.bytes, outSize);
        }
    }
}

// Input that ends within a few tokens, after control bytes whose last tokens
// read the furthest: every cut of the last 40 bytes, into an input buffer of
// exactly that size (the sanitizer build catches a read past it), and output
// of exactly the expanded size or more.
TEST(Lzss, InputEndingAfterAnyTokenMatchesTheRing) {
    for (uint8_t control : {0x80, 0x00, 0xFF, 0x7F, 0x55}) {
        LzssStream s;
        for (int k = 0; k < 30; ++k) s.Literal(static_cast<uint8_t>(k + 1));
        for (int k = 0; k < 8 * 40; ++k) {
            if (control >> (k % 8) & 1)
                s.Literal(static_cast<uint8_t>(k));
            else
                s.Reference(1 + k % 24, 3 + k % 16);
        }
        for (size_t cut = s.bytes.size() - 40; cut <= s.bytes.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "control " << int(control) << " cut " << cut);
            const std::vector<uint8_t> part(s.bytes.begin(), s.bytes.begin() + cut);
            ExpectAsTheRing(part, s.expanded);
            ExpectAsTheRing(part, s.expanded + 100);
        }
    }
}

// ----------------------------------------------------------------------------
// Damaged archives

TEST_F(ArchiveTest, DamagedArchivesFailWithoutReadingOutOfBounds) {
    struct Case {
        const char* what;
        std::function<void(ArchiveWriter&)> damage;
        int open;      // Open's result
        bool found;    // Find on "a.bin"
        bool readOk;   // Read of "a.bin"
    } cases[] = {
        {"empty file", [](ArchiveWriter& w) { w.TruncateTo(0); }, 0, false, false},
        {"header cut short", [](ArchiveWriter& w) { w.TruncateTo(5); }, 0, false, false},
        {"index cut short", [](ArchiveWriter& w) { w.TruncateTo(8 + 44 + 20); }, 0, false, false},
        {"count past the end", [](ArchiveWriter& w) { w.SetCount(1000000); }, 0, false, false},
        {"count 0xFFFFFFFF", [](ArchiveWriter& w) { w.SetCount(0xFFFFFFFFu); }, 0, false, false},
        // Data past the file's end: absent, so that no caller allocates for it.
        {"offset past the end", [](ArchiveWriter& w) { w.SetOffset(0, 100000); }, 1, false, false},
        {"offset + size past 4 GiB", [](ArchiveWriter& w) { w.SetOffset(0, 0xFFFFFFF0u); }, 1, false, false},
        {"data cut short",
         [](ArchiveWriter& w) { w.TruncateTo(w.OffsetOf(0) + 10); }, 1, false, false},
        {"stored size beyond the data", [](ArchiveWriter& w) { w.SetStoredSize(0, 5000); }, 1, false, false},
        {"512 MiB claimed, its data past the end",
         [](ArchiveWriter& w) {
             w.SetExpandedSize(0, 512u << 20);
             w.SetStoredSize(0, 60u << 20);
         },
         1, false, false},
    };
    for (bool compressed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (compressed ? ", compressed" : ", stored"));
            ArchiveWriter w;
            w.SetCompressed(compressed);
            w.Add("a.bin", RandomBytes(200, 1));
            w.Add("b.bin", RandomBytes(300, 2));
            c.damage(w);
            logs.clear();
            CArchive a;
            EXPECT_EQ(a.Open(Write(w)), c.open);
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(a.Find("a.bin") != nullptr, c.found);
            if (c.open == 1 && !c.found) {
                EXPECT_EQ(logs.size(), 1u);
            }
            if (!c.found) continue;
            std::vector<uint8_t> buffer(200, 0xAA);
            EXPECT_EQ(a.Read("a.bin", buffer.data()) == 1, c.readOk);
            EXPECT_EQ(buffer, std::vector<uint8_t>(200, 0));
            EXPECT_FALSE(logs.empty());
        }
    }
}

TEST_F(ArchiveTest, CompressedEntryWhoseInputEndsEarlyIsZeroedAndFails) {
    ArchiveWriter w;
    w.SetCompressed(true);
    w.AddStored("short.bin", Literals(0xFF, {'a', 'b', 'c'}), 12);
    w.AddStored("ref.bin", {0x01, 'z', 0xEE}, 8);  // the reference lacks its second byte
    CArchive a;
    ASSERT_EQ(a.Open(Write(w)), 1);
    for (const char* n : {"short.bin", "ref.bin"}) {
        SCOPED_TRACE(n);
        uint32_t size = 0;
        ASSERT_EQ(a.GetSize(n, &size), 1);
        std::vector<uint8_t> buffer(size, 0xAA);
        logs.clear();
        EXPECT_EQ(a.Read(n, buffer.data()), 0);
        EXPECT_EQ(buffer, std::vector<uint8_t>(size, 0));
        EXPECT_EQ(logs.size(), 1u);
        EXPECT_EQ(a.GetCache()->GetItemCount(), 0u);  // nothing damaged is kept
    }
}

// A head is the entry's first bytes as a whole read gives them, from stored
// and from compressed entries (literals only, the most input a byte can
// need, and references); it never passes the entry, fills nothing for what
// is absent or damaged, keeps nothing in the cache and shows no box.
TEST_F(ArchiveTest, AHeadIsTheStartOfTheWholeReadAndNothingMore) {
    std::vector<uint8_t> repeats(5000);
    for (size_t i = 0; i < repeats.size(); ++i) repeats[i] = static_cast<uint8_t>("RIFF\x10WAVEfmt "[i % 13]);
    const std::vector<uint8_t> noise = RandomBytes(20000, 3);
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        ArchiveWriter w;
        w.SetCompressed(compressed);
        w.Add("noise.bin", noise);
        w.Add("repeats.wav", repeats);
        w.Add("tiny.txt", "abc");
        w.Add("empty.txt", "");
        if (compressed) w.AddStored("short.bin", Literals(0xFF, {'a', 'b', 'c'}), 12);
        const std::string path = Write(w);
        CArchive a;
        ASSERT_EQ(a.Open(path), 1);
        for (const char* name : {"noise.bin", "REPEATS.WAV", "tiny.txt"}) {
            const std::vector<uint8_t> whole = ReadEntry(a, name);
            a.GetCache()->Clear();
            for (uint32_t size : {1u, 7u, 256u, 4999u, 5000u, 30000u}) {
                SCOPED_TRACE(std::string(name) + " " + std::to_string(size));
                std::vector<uint8_t> head(size + 1, 0xAA);
                const uint32_t got = a.ReadHead(name, head.data(), size);
                ASSERT_EQ(got, std::min<size_t>(size, whole.size()));
                EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + got, head.begin()));
                EXPECT_EQ(head[got], 0xAA) << "nothing past the head";
            }
        }
        uint8_t byte = 0xAA;
        EXPECT_EQ(a.ReadHead("empty.txt", &byte, 1), 0u);
        EXPECT_EQ(a.ReadHead("none.txt", &byte, 1), 0u);
        EXPECT_EQ(a.ReadHead("tiny.txt", nullptr, 1), 0u);
        if (compressed) {
            std::vector<uint8_t> head(12);
            EXPECT_EQ(a.ReadHead("short.bin", head.data(), 12), 0u) << "its input ends before";
            EXPECT_EQ(a.ReadHead("short.bin", head.data(), 3), 3u) << "but not before its first bytes";
        }
        EXPECT_EQ(a.GetCache()->GetItemCount(), 0u);
        // A file cut short after it was opened, then gone.
        const CArchiveEntry* first = a.Find("noise.bin");
        ASSERT_NE(first, nullptr);
        std::filesystem::resize_file(path, first->dwOffset + 10);
        std::vector<uint8_t> head(256);
        EXPECT_EQ(a.ReadHead("noise.bin", head.data(), 256), 0u);
        std::filesystem::remove(path);
        EXPECT_EQ(a.ReadHead("tiny.txt", &byte, 1), 0u);
        EXPECT_EQ(byte, 0xAA);
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(ArchiveTest, AnUnterminatedNameStopsAtItsThirtyTwoBytes) {
    const std::string name32 = "abcdefghijklmnopqrstuvwxyz012345";
    ArchiveWriter w;
    w.Add(name32, "payload");
    w.Add("next.txt", "n");
    CArchive a;
    ASSERT_EQ(a.Open(Write(w)), 1);
    const CArchiveEntry* e = a.Find(name32);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Name(), name32);
    EXPECT_EQ(e->dwExpandedSize, 7u);
    EXPECT_EQ(ReadEntry(a, name32), Bytes("payload"));
    EXPECT_EQ(ReadEntry(a, "next.txt"), Bytes("n"));
}

// An index is read whole: one listing more entries than any archive holds is
// refused before it is read, however large the file (a sparse one here).
TEST_F(ArchiveTest, AnIndexOfMoreEntriesThanAnArchiveMayListIsRefusedUnread) {
    for (uint32_t count : {kArchiveMaxEntries, kArchiveMaxEntries + 1}) {
        SCOPED_TRACE(count);
        ArchiveWriter w;
        w.Add("a.bin", RandomBytes(200, 1));
        w.SetCount(count);
        const std::string path = Write(w);
        std::filesystem::resize_file(path, 8 + uint64_t{count} * 44 + 1000);
        logs.clear();
        CArchive a;
        const bool listed = count == kArchiveMaxEntries;
        EXPECT_EQ(a.Open(path), listed ? 1 : 0);
        EXPECT_TRUE(boxes.empty()) << "damaged is not missing";
        if (listed) {
            EXPECT_EQ(a.GetCount(), count);
        } else {
            EXPECT_EQ(logs, std::vector<std::string>{path + ": an index of 262145 entries is more than the 262144 "
                                                                "an archive may list; refused"});
        }
    }
}

TEST_F(ArchiveTest, AFailedOpenKeepsWhatWasOpen) {
    ArchiveWriter good;
    good.Add("keep.txt", "kept");
    CArchive a;
    const std::string goodPath = Write(good, "good.arc");
    ASSERT_EQ(a.Open(goodPath), 1);

    ArchiveWriter bad;
    bad.Add("other.txt", "x");
    bad.SetCount(50);
    EXPECT_EQ(a.Open(Write(bad, "bad.arc")), 0);
    EXPECT_TRUE(boxes.empty());  // damaged is not missing
    EXPECT_EQ(a.Open(dir.File("missing.arc")), 0);
    EXPECT_EQ(a.GetPath(), goodPath);
    EXPECT_EQ(a.Find("other.txt"), nullptr);
    EXPECT_EQ(ReadEntry(a, "keep.txt"), Bytes("kept"));
}

TEST_F(ArchiveTest, AMissingFileShowsTheBoxAtOpenAndAtRead) {
    CArchive a;
    const std::string missing = dir.File("nowhere.arc");
    EXPECT_EQ(a.Open(missing), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, missing + u8"ファイルが見当たりません\n"_sj.str());
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_TRUE(boxes[0].nullCaption);
    EXPECT_EQ(boxes[0].type, MB_OK);

    ArchiveWriter w;
    w.Add("a.txt", "abc");
    const std::string path = Write(w);
    ASSERT_EQ(a.Open(path), 1);
    std::filesystem::remove(path);
    std::vector<uint8_t> buffer(3, 0xAA);
    EXPECT_EQ(a.Read("a.txt", buffer.data()), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(3, 0));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, path + u8"ファイルが見当たりません\n"_sj.str());
}

TEST_F(ArchiveTest, ALongPathIsKeptWhole) {
    std::string folder = dir.Path();
    while (folder.size() < 400) folder += "/" + std::string(60, 'd');
    std::filesystem::create_directories(folder);
    ArchiveWriter w;
    w.Add("a.txt", "deep");
    const std::string path = folder + "/long.arc";
    ASSERT_TRUE(w.WriteTo(path));
    CArchive a;
    ASSERT_EQ(a.Open(path), 1);
    EXPECT_EQ(a.GetPath(), path);
    EXPECT_EQ(ReadEntry(a, "a.txt"), Bytes("deep"));
}

// ----------------------------------------------------------------------------
// Cache

TEST(ArchiveCache, LimitZeroKeepsNothing) {
    CArchiveCache cache;
    cache.SetLimit(0);
    EXPECT_EQ(cache.Insert("a", "1234", 4), 0);
    EXPECT_EQ(cache.GetItemCount(), 0u);
    EXPECT_EQ(cache.Find("a"), 0u);
    EXPECT_EQ(cache.Contains("a"), 0);
}

TEST(ArchiveCache, InsertingPastTheLimitEvictsTheLastAfterSorting) {
    CArchiveCache cache;
    cache.SetLimit(100);
    std::vector<uint8_t> sixty(60, 6), fifty(50, 5);
    EXPECT_EQ(cache.Insert("sixty", sixty.data(), 60), 0);
    EXPECT_EQ(cache.Insert("fifty", fifty.data(), 50), 0);
    ASSERT_EQ(cache.GetItemCount(), 1u);
    EXPECT_EQ(cache.GetItem(0)->strName, "fifty");
    EXPECT_EQ(cache.GetBytesHeld(), 50u);
    EXPECT_EQ(cache.Insert("FIFTY", fifty.data(), 50), 1);  // held already, case aside
    EXPECT_EQ(cache.Find("Fifty"), 0x80000000u);
}

TEST(ArchiveCache, CopyOutIsBoundedByTheItemAndCountsHits) {
    CArchiveCache cache;
    cache.Insert("small", "abcd", 4);
    cache.Insert("other", "wxyz", 4);
    uint32_t pos = cache.Find("small");
    ASSERT_EQ(pos, 0x80000000u);
    std::vector<uint8_t> buffer(10, 0xAA);
    EXPECT_EQ(cache.CopyOut(pos, buffer.data(), 10), 1);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0}));
    // The item with hits sorts first.
    EXPECT_EQ(cache.Find("small"), 0x80000000u);
    EXPECT_EQ(cache.GetItem(0)->dwHits, 1u);
    std::vector<uint8_t> untouched(4, 0xAA);
    EXPECT_EQ(cache.CopyOut(0x80000000u + 7, untouched.data(), 4), 0);
    EXPECT_EQ(untouched, std::vector<uint8_t>(4, 0xAA));

    cache.SetLimit(0);  // switched off: nothing held answers any more
    EXPECT_EQ(cache.GetItemCount(), 0u);
    EXPECT_EQ(cache.Find("small"), 0u);
}

TEST_F(ArchiveTest, ReadsUseTheCacheAndAReopenedArchiveNeverServesTheOldFile) {
    const std::vector<uint8_t> first = RandomBytes(1000, 11), second = RandomBytes(1500, 12);
    ArchiveWriter w1, w2;
    w1.SetCompressed(true);
    w2.SetCompressed(true);
    w1.Add("pic.bmp", first);
    w2.Add("PIC.bmp", second);
    CArchive a;
    ASSERT_EQ(a.Open(Write(w1, "one.arc")), 1);
    EXPECT_EQ(ReadEntry(a, "pic.bmp"), first);
    ASSERT_EQ(a.GetCache()->GetItemCount(), 1u);
    EXPECT_EQ(ReadEntry(a, "pic.bmp"), first);
    EXPECT_EQ(a.GetCache()->GetItem(0)->dwHits, 1u);

    ASSERT_EQ(a.Open(Write(w2, "two.arc")), 1);
    EXPECT_EQ(a.GetCache()->GetItemCount(), 0u);
    EXPECT_EQ(ReadEntry(a, "pic.bmp"), second);
}

}  // namespace
