#include "platform/files/lzss_encoder.h"

namespace {

constexpr size_t kRing = 4096;
constexpr size_t kStart = kRing - 18;  // the ring's first write position
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 18;
constexpr size_t kMaxHashBits = 15;
constexpr int kChainDepth = 256;

}  // namespace

std::vector<uint8_t> LzssCompress(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    if (size == 0) return out;
    out.reserve(size + size / 8 + 1);

    // The ring holds zeros before anything is written: a run of kRing zeros in
    // front of the data lets the first references reach them, and every
    // distance from 1 to kRing maps onto one ring position.
    std::vector<uint8_t> buf(kRing, 0);
    buf.insert(buf.end(), data, data + size);
    const size_t end = buf.size();

    size_t hashBits = 10;
    while (hashBits < kMaxHashBits && (size_t{1} << hashBits) < size) ++hashBits;
    const size_t hashMask = (size_t{1} << hashBits) - 1;
    std::vector<int64_t> head(hashMask + 1, -1);
    std::vector<int64_t> prev(end, -1);
    auto hash = [&](size_t i) {
        return ((size_t{buf[i]} * 2654435761u) ^ (size_t{buf[i + 1]} << 8) ^ (size_t{buf[i + 2]} << 3)) & hashMask;
    };
    auto insert = [&](size_t i) {
        if (i + kMinMatch > end) return;
        const size_t h = hash(i);
        prev[i] = head[h];
        head[h] = static_cast<int64_t>(i);
    };
    // The last kMaxMatch zeros are enough: they stay within reach until the
    // output has passed them, and each starts the longest run of zeros.
    for (size_t i = kStart; i < kRing; ++i) insert(i);

    size_t flagPos = 0;
    int flagBit = 8;
    auto item = [&](bool literal) {
        if (flagBit == 8) {
            flagPos = out.size();
            out.push_back(0);
            flagBit = 0;
        }
        if (literal) out[flagPos] |= static_cast<uint8_t>(1u << flagBit);
        ++flagBit;
    };

    size_t pos = kRing;
    while (pos < end) {
        size_t bestLen = 0, bestFrom = 0;
        const size_t limit = end - pos < kMaxMatch ? end - pos : kMaxMatch;
        if (limit >= kMinMatch) {
            int depth = kChainDepth;
            for (int64_t c = head[hash(pos)]; c >= 0 && depth-- > 0; c = prev[c]) {
                const size_t from = static_cast<size_t>(c);
                if (pos - from > kRing) break;
                // The source may run into the bytes being matched: the ring
                // repeats them as they are produced.
                size_t n = 0;
                while (n < limit && buf[from + n] == buf[pos + n]) ++n;
                if (n > bestLen) {
                    bestLen = n;
                    bestFrom = from;
                    if (n == limit) break;
                }
            }
        }
        if (bestLen >= kMinMatch) {
            item(false);
            const size_t p = (bestFrom + kStart) & (kRing - 1);
            out.push_back(static_cast<uint8_t>(p & 0xFF));
            out.push_back(static_cast<uint8_t>(((p >> 4) & 0xF0) | (bestLen - kMinMatch)));
            for (size_t k = 0; k < bestLen; ++k) insert(pos + k);
            pos += bestLen;
        } else {
            item(true);
            out.push_back(buf[pos]);
            insert(pos);
            ++pos;
        }
    }
    return out;
}
