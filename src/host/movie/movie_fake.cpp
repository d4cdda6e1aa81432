/*
 * Stands in for the decoder with solid-colour frames whose number is worked out from the
 * millisecond clock, so no file is read. A FakeMovies registers itself in g_fake, where OpenMovie
 * finds it and has a movie made from it. Each movie reads size, rate, duration and colour through
 * a reference, so the FakeMovies must outlive its movies.
 */
#include "host/movie/movie_parts.h"

#include <algorithm>
#include <cstring>

#include "host/timer/clock.h"

namespace host {

namespace {

FakeMovies* g_fake = nullptr;

void PutPixel(uint8_t* row, int x, PresentFormat layout, uint32_t rgb) {
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    switch (layout) {
    case PresentFormat::Xrgb8888: {
        const uint32_t v = rgb & 0xFFFFFF;
        std::memcpy(row + x * 4, &v, 4);
        break;
    }
    case PresentFormat::Bgr24:
        row[x * 3] = static_cast<uint8_t>(b);
        row[x * 3 + 1] = static_cast<uint8_t>(g);
        row[x * 3 + 2] = static_cast<uint8_t>(r);
        break;
    case PresentFormat::Rgb565: {
        // Keeps the top 5, 6 and 5 bits: 0xFF8040 gives 31, 32 and 8, packed as 0xFC08.
        const uint16_t v = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
        std::memcpy(row + x * 2, &v, 2);
        break;
    }
    case PresentFormat::Rgb555: {
        const uint16_t v = static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        std::memcpy(row + x * 2, &v, 2);
        break;
    }
    }
}

class FakeMovie : public Movie {
public:
    explicit FakeMovie(const FakeMovies& f) : m_f(f) {}
    int Width() const override { return m_f.width; }
    int Height() const override { return m_f.height; }
    int64_t Duration() const override { return m_f.duration; }
    int64_t Time() override {
        if (m_ended) return m_f.duration;
        // The 32-bit unsigned difference stays right when the millisecond counter wraps; one
        // millisecond is 10000 units.
        const int64_t t = m_base + (m_running ? static_cast<int64_t>(static_cast<uint32_t>(TimeMs() - m_start)) * 10000 : 0);
        // Reaching the duration latches the end, which only a Seek to an earlier time clears.
        if (t >= m_f.duration) m_ended = true;
        return std::min(t, m_f.duration);
    }
    void Seek(int64_t time) override {
        m_base = std::max<int64_t>(time, 0);
        m_start = TimeMs();
        m_ended = m_seekEnded = m_base >= m_f.duration;
    }
    void Run() override {
        m_running = true;
        m_start = TimeMs();
    }
    void Pause() override {
        // Read before m_running is cleared, since Time adds the elapsed part only while running.
        m_base = Time();
        m_start = TimeMs();
        m_running = false;
    }
    uint64_t Advance() override {
        const int64_t t = Time();
        // Capping at duration - 1 keeps the end on the last frame: 1 s at 10 fps gives 9, not 10.
        const int frame = static_cast<int>(std::min<int64_t>(t, m_f.duration - 1) * m_f.fps / kUnitsPerSecond);
        if (frame != m_advanced) {
            m_advanced = frame;
            // Goes up by one per change, however many frames were skipped.
            ++m_serial;
        }
        return m_serial;
    }
    bool Update(uint8_t* bits, int pitch, int w, int h, PresentFormat layout) override {
        Advance();
        const int64_t t = Time();
        // A seek to the end keeps the frame shown; running to it shows the last.
        if (!m_seekEnded || m_last < 0)
            m_last = static_cast<int>(std::min<int64_t>(t, m_f.duration - 1) * m_f.fps / kUnitsPerSecond);
        const uint32_t c = m_f.colour(m_last);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) PutPixel(bits + static_cast<ptrdiff_t>(y) * pitch, x, layout, c);
        return !m_ended;
    }

private:
    const FakeMovies& m_f;
    bool m_running = false;
    bool m_ended = false;
    bool m_seekEnded = false;
    uint32_t m_start = 0;
    int64_t m_base = 0;
    // -1 until the first Update, so a seek to the end before it still picks a frame.
    int m_last = -1;
    int m_advanced = -1;
    uint64_t m_serial = 0;
};

}  // namespace

FakeMovies* ActiveFakeMovies() { return g_fake; }

std::unique_ptr<Movie> MakeFakeMovie(const FakeMovies& fakes) { return std::make_unique<FakeMovie>(fakes); }

FakeMovies::FakeMovies() { g_fake = this; }
FakeMovies::~FakeMovies() {
    // A newer FakeMovies may have taken the place, and then stays registered.
    if (g_fake == this) g_fake = nullptr;
}

}  // namespace host
