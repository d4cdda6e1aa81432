// The movie decoder on real generated movies: frames on the sound clock with
// their sound, sound that will not decode or is far off the mix's rate,
// pictures that will not decode, huge timestamps, a pause, the files it opens
// and FFmpeg's messages reaching the log. Beside it the fake movie's frame in
// every layout, the movie folder's name rule and the screen DC that the
// players capture their last picture from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>
#include <span>
#include <sstream>
#include <thread>

#include "host/codec/encoder.h"
#include "host/codec/ffmpeg_log.h"
#include "host/display/presenter.h"
#include "host/display/window_dc.h"
#include "host/movie/dshow.h"
#include "host/movie/movie.h"
#include "host/system/system.h"
#include "host/timer/clock.h"
#include "host/window/fake_window_backend.h"
#include "host/window/window.h"
#include "platform/draw/direct_draw_manager.h"
#include "sound/movie_players.h"
#include "support/recorders.h"
#include "support/sound_stage.h"
#include "support/sound_writer.h"
#include "support/temp_dir.h"

namespace {

// The fake movie's frame in each layout the display may have: colour
// 0x123456 as its bytes, worked by hand (5-6-5: 2 << 11 | 13 << 5 | 10;
// 5-5-5: 2 << 10 | 6 << 5 | 10).
TEST(FakeMovie, FillsItsFrameInEveryLayout) {
    host::FakeMovies fake;
    fake.colour = [](int) { return 0x00123456u; };
    const std::unique_ptr<host::Movie> movie = host::OpenMovie("any");
    ASSERT_NE(movie, nullptr);
    const struct {
        host::PresentFormat layout;
        std::vector<uint8_t> pixel;
    } cases[] = {
        {host::PresentFormat::Xrgb8888, {0x56, 0x34, 0x12, 0x00}},
        {host::PresentFormat::Bgr24, {0x56, 0x34, 0x12}},
        {host::PresentFormat::Rgb565, {0xAA, 0x11}},
        {host::PresentFormat::Rgb555, {0xCA, 0x08}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixel.size());
        const int bytes = static_cast<int>(c.pixel.size());
        std::vector<uint8_t> frame(static_cast<size_t>(3 * bytes + 1) * 2, 0xEE);  // 3 pixels and a pad byte a row
        movie->Update(frame.data(), 3 * bytes + 1, 3, 2, c.layout);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(std::vector<uint8_t>(frame.begin() + y * (3 * bytes + 1) + x * bytes,
                                               frame.begin() + y * (3 * bytes + 1) + (x + 1) * bytes),
                          c.pixel)
                    << x << "," << y;
            EXPECT_EQ(frame[static_cast<size_t>(y * (3 * bytes + 1) + 3 * bytes)], 0xEE) << "the pad is left";
        }
    }
}

// A script's movie name stays inside the movie folder and names a regular
// file there: each refusal with its reason.
TEST(MovieName, OnlyARegularFileInsideTheFolderIsAccepted) {
    testsupport::TempDir temp;
    const std::string folder = temp.File("Movie") + "/";
    ASSERT_EQ(::mkdir(temp.File("Movie").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder + "sub").c_str(), 0755), 0);
    std::ofstream(folder + "op.mkv") << "m";
    std::ofstream(folder + "sub/in.mkv") << "m";
    std::ofstream(temp.File("outside.mkv")) << "m";
    ASSERT_EQ(::mkfifo((folder + "fifo.mkv").c_str(), 0644), 0);
    const struct {
        std::string name;
        const char* why;  // null: accepted
    } cases[] = {
        {"op.mkv", nullptr},
        {"sub\\in.mkv", nullptr},
        {"sub/in.mkv", nullptr},
        {"sub\\..\\op.mkv", nullptr},
        {".\\op.mkv", nullptr},
        {"\\op.mkv", "an absolute name"},
        {"/op.mkv", "an absolute name"},
        {"c:op.mkv", "a drive or device name"},
        {"..\\outside.mkv", "outside the movie folder"},
        {"sub\\..\\..\\outside.mkv", "outside the movie folder"},
        {"sub/../../outside.mkv", "outside the movie folder"},
        // Read from the name itself, before the file system: above the folder
        // and back into it is out all the same.
        {"..\\Movie\\op.mkv", "outside the movie folder"},
        {"none.mkv", "not found"},
        {"fifo.mkv", "not a regular file that can be read"},
        {"sub", "not a regular file that can be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(host::MovieNameInFolder(folder, c.name, why), c.why == nullptr);
        EXPECT_EQ(why, c.why ? c.why : "");
    }
}

TEST(ScreenDc, ReadsThePresentedPictureAtTheClientsScreenOriginAndBlackElsewhere) {
    host::ResetWindowStateForTest();
    host::UseFakeWindowBackend();
    WNDCLASSA wc{};
    wc.lpfnWndProc = host::DefWindowProc;
    wc.lpszClassName = "screen-dc";
    ASSERT_TRUE(host::RegisterClass(wc));
    HWND w = host::CreateWindowEx(0, "screen-dc", "", WS_CAPTION, 30, 20, 100, 80, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    host::MoveWindow(w, 30, 20, 100, 100, false);
    RECT client{};
    host::GetClientRect(w, &client);
    host::Presenter& p = host::GetPresenter();
    p.Open(w, client.right, client.bottom, host::PresentFormat::Xrgb8888);
    std::vector<uint32_t> px(static_cast<size_t>(client.right) * client.bottom, 0x00FF8040);
    p.Present(reinterpret_cast<uint8_t*>(px.data()), client.right * 4, client.right, client.bottom,
              RECT{0, 0, client.right, client.bottom});
    POINT origin{0, 0};
    host::ClientToScreen(w, &origin);
    RECT outer{};
    host::GetWindowRect(w, &outer);
    EXPECT_EQ(origin.y, outer.top + host::GetSystemMetrics(SM_CYCAPTION)) << "no menu: caption only";
    HDC screen = host::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(host::GetPixel(screen, origin.x, origin.y), RGB(0xFF, 0x80, 0x40));
    EXPECT_EQ(host::GetPixel(screen, origin.x - 1, origin.y), RGB(0, 0, 0));
    std::vector<uint32_t> copy(16, 0xFFFFFFFF);
    HDC dst = host::CreateMemoryDC(reinterpret_cast<uint8_t*>(copy.data()), 4, 4, 16, host::PixelLayout::Bgrx32);
    host::BitBlt(dst, 0, 0, 4, 4, screen, origin.x - 2, origin.y - 2, SRCCOPY);
    EXPECT_EQ(copy[0] & 0xFFFFFF, 0u) << "off the client reads black";
    EXPECT_EQ(copy[2 * 4 + 2] & 0xFFFFFF, 0xFF8040u);
    EXPECT_EQ(host::CreateDC("PRINTER", nullptr, nullptr, nullptr), nullptr);
    host::DeleteDC(dst);
    host::DeleteDC(screen);
    p.Close();
    host::DestroyWindow(w);
    host::ResetWindowStateForTest();
}

void Thirds(int frame, std::span<uint32_t> pixels) {
    std::ranges::fill(pixels, frame < 5 ? 0xFF0000u : frame < 10 ? 0x00FF00u : 0x0000FFu);
}

// Which of Thirds' colours a decoded pixel is, as far as the codec keeps it.
char Dominant(uint32_t v) {
    const int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
    return r > 200 && g < 60 && b < 60 ? 'r' : g > 200 && r < 60 && b < 60 ? 'g' : b > 200 && r < 60 && g < 60 ? 'b' : '?';
}

TEST(RealMovie, DecodesItsFramesOnTheSoundClockWithItsSound) {
    testsupport::SoundStage stage;
    GetDirectDrawManager()->Init(nullptr, 0, 0);
    GetDirectDrawManager()->SetPixelFormat(kPixelFormat8888);
    std::string error;
    const std::string path = stage.temp.File("movie.mkv");
    ASSERT_TRUE(host::EncodeMovie(path, 64, 48, 10, 15, Thirds, 441, error)) << error;
    CDxShowPlayer player;
    ASSERT_EQ(player.Open(path, GetDirectDrawManager()->GetDirectDraw()), 1);
    EXPECT_NEAR(player.GetDuration() / 1e7, 1.5, 0.1);
    EXPECT_EQ(player.GetFrameSurface()->GetWidth(), 64);
    player.Play();
    auto colourAfter = [&](int outputFrames) {
        std::vector<int16_t> out;
        for (int done = 0; done < outputFrames; done += 441) {
            player.UpdateFrame();
            const std::vector<int16_t> part = stage.output.Render(441);
            out.insert(out.end(), part.begin(), part.end());
        }
        player.UpdateFrame();
        const uint8_t* p = player.GetFrameSurface()->Lock();
        uint32_t v;
        std::memcpy(&v, p + 20 * player.GetFrameSurface()->GetPitch() + 30 * 4, 4);
        player.GetFrameSurface()->Unlock();
        double sum = 0;
        for (int16_t s : out) sum += double(s) * s;
        return std::make_pair(v & 0xFFFFFF, std::sqrt(sum / std::max<size_t>(out.size(), 1)));
    };
    auto [first, level] = colourAfter(44100 / 4);
    EXPECT_EQ(Dominant(first), 'r');
    EXPECT_GT(level, 3000) << "the movie's sound is mixed in";
    EXPECT_EQ(Dominant(colourAfter(44100 / 2).first), 'g');
    EXPECT_EQ(Dominant(colourAfter(44100 / 2).first), 'b');
    player.Seek(player.GetDuration());
    EXPECT_EQ(player.GetTime(), player.GetDuration());
    EXPECT_EQ(player.UpdateFrame(), 0);
    const std::vector<int16_t> after = stage.output.Render(441);
    EXPECT_EQ(after, std::vector<int16_t>(882, 0)) << "the sound stops with the end";
    player.Close();
    EXPECT_EQ(host::LiveDxShowObjectsForTest(), 0);
    GetDirectDrawManager()->ClearSurfaceList();
    GetDirectDrawManager()->SetPixelFormat(kPixelFormatGdi);
}

// Gives the track whose codec is named from (in the file's first 4 KiB) the
// codec named to instead, padded with zeros to the old name's length.
bool RelabelTrack(const std::string& path, const std::string& from, const std::string& to) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> head(4096);
    f.read(head.data(), static_cast<std::streamsize>(head.size()));
    const auto at = std::search(head.begin(), head.end(), from.begin(), from.end());
    if (at == head.end() || to.size() > from.size()) return false;
    std::string name = to;
    name.resize(from.size(), '\0');
    f.clear();
    f.seekp(at - head.begin());
    f.write(name.data(), static_cast<std::streamsize>(name.size()));
    return static_cast<bool>(f);
}

// A movie whose sound track its decoder will not open plays its pictures
// without sound, on the millisecond clock, and seeks like any other; the log
// says what was wrong with it.
TEST(RealMovie, AMovieWhoseSoundWillNotDecodePlaysSilentAndSeeks) {
    testsupport::SoundStage stage;
    host::FakeClock clock{1000};
    std::string error;
    const std::string path = stage.temp.File("movie.mkv");
    ASSERT_TRUE(host::EncodeMovie(path, 64, 48, 10, 15, Thirds, 441, error)) << error;
    // The sound track is said to be Vorbis, a decoder that opens only with its headers.
    ASSERT_TRUE(RelabelTrack(path, "A_PCM/INT/LIT", "A_VORBIS"));
    std::vector<std::string> lines;
    host::SetMediaLogSink([&](std::string_view line) { lines.emplace_back(line); });
    GetDirectDrawManager()->Init(nullptr, 0, 0);
    GetDirectDrawManager()->SetPixelFormat(kPixelFormat8888);
    CDxShowPlayer player;
    ASSERT_EQ(player.Open(path, GetDirectDrawManager()->GetDirectDraw()), 1);
    player.Play();
    auto colourAfter = [&](uint32_t ms) {
        std::vector<int16_t> out;
        for (uint32_t done = 0; done < ms; done += 10) {
            clock.Advance(10);
            player.UpdateFrame();
            const std::vector<int16_t> part = stage.output.Render(441);
            out.insert(out.end(), part.begin(), part.end());
        }
        const uint8_t* p = player.GetFrameSurface()->Lock();
        uint32_t v;
        std::memcpy(&v, p + 20 * player.GetFrameSurface()->GetPitch() + 30 * 4, 4);
        player.GetFrameSurface()->Unlock();
        EXPECT_EQ(out, std::vector<int16_t>(out.size(), 0)) << "nothing of the track reaches the mixer";
        return v & 0xFFFFFF;
    };
    EXPECT_EQ(Dominant(colourAfter(250)), 'r');
    player.Seek(12'000'000);  // 1.2 s: a blue frame
    EXPECT_EQ(Dominant(colourAfter(100)), 'b');
    player.Seek(0);
    EXPECT_EQ(Dominant(colourAfter(100)), 'r');
    player.Seek(player.GetDuration());
    EXPECT_EQ(player.UpdateFrame(), 0);
    player.Close();
    EXPECT_EQ(host::LiveDxShowObjectsForTest(), 0);
    EXPECT_FALSE(lines.empty());
    host::SetMediaLogSink({});
    GetDirectDrawManager()->ClearSurfaceList();
    GetDirectDrawManager()->SetPixelFormat(kPixelFormatGdi);
}

// A movie whose picture track its decoder will not open is refused, and
// nothing of it stays open.
TEST(RealMovie, AMovieWhosePicturesWillNotDecodeIsRefused) {
    testsupport::TempDir temp;
    std::vector<std::string> lines;
    std::string error;
    const std::string path = temp.File("movie.mkv");
    ASSERT_TRUE(host::EncodeMovie(path, 32, 24, 10, 3, Thirds, 441, error)) << error;
    // Theora, like Vorbis, opens only with its headers.
    ASSERT_TRUE(RelabelTrack(path, "V_MPEG4/ISO/ASP", "V_THEORA"));
    host::SetMediaLogSink([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(host::OpenMovie(path), nullptr);
    EXPECT_FALSE(host::FfmpegLoaded()) << "the libraries go with the refused movie";
    EXPECT_FALSE(lines.empty());
    host::SetMediaLogSink({});
}

// Each frame is the picture its drawer made, rows from the top: a dark top
// half over a light bottom half, a bright square stepping right frame by
// frame along the top.
TEST(RealMovie, FramesAreThePicturesTheDrawerMakes) {
    testsupport::TempDir temp;
    constexpr int kW = 64, kH = 48;
    const std::string path = temp.File("movie.mkv");
    std::vector<int> drawn;
    std::string error;
    ASSERT_TRUE(host::EncodeMovie(
        path, kW, kH, 10, 8,
        [&](int frame, std::span<uint32_t> px) {
            drawn.push_back(frame);
            ASSERT_EQ(px.size(), static_cast<size_t>(kW * kH));
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const bool square = y >= 4 && y < 16 && x >= 4 + 6 * frame && x < 16 + 6 * frame;
                    px[y * kW + x] = square ? 0xFFFFFFu : y < kH / 2 ? 0x102060u : 0xE0C040u;
                }
        },
        441, error))
        << error;
    EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    const std::unique_ptr<host::Movie> movie = host::OpenMovie(path);
    ASSERT_NE(movie, nullptr);
    auto near = [](uint32_t got, uint32_t want) {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>(got >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF)) > 24)
                return false;
        return true;
    };
    for (int frame : {1, 4, 6}) {
        SCOPED_TRACE(frame);
        std::vector<uint32_t> px(kW * kH, 0);
        movie->Seek(frame * 1'000'000 + 500'000);
        ASSERT_TRUE(movie->Update(reinterpret_cast<uint8_t*>(px.data()), kW * 4, kW, kH, host::PresentFormat::Xrgb8888));
        const int squareX = 10 + 6 * frame;
        EXPECT_PRED2(near, px[10 * kW + squareX] & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_PRED2(near, px[10 * kW + (squareX + 24) % kW] & 0xFFFFFF, 0x102060u) << "the square is only where drawn";
        EXPECT_PRED2(near, px[20 * kW + squareX] & 0xFFFFFF, 0x102060u);
        EXPECT_PRED2(near, px[40 * kW + 8] & 0xFFFFFF, 0xE0C040u);
        EXPECT_PRED2(near, px[40 * kW + 56] & 0xFFFFFF, 0xE0C040u);
    }
}

// The sound track's rate comes from the file. One far below the mix's would
// have the resampler make hours of sound from a frame, one far above it a
// filter without bound: such sound is not played, the pictures are, and the
// log says why once. A rate at either end of the range is played.
TEST(RealMovie, SoundAtARateFarOffTheMixIsNotPlayedButThePicturesAre) {
    testsupport::SoundStage stage;
    // Without its sound the movie runs on the millisecond clock: the test's
    // own, so that a slow machine does not see the movie end before its checks.
    host::FakeClock clock{1000};
    std::string error;
    const std::string path = stage.temp.File("movie.mkv");
    ASSERT_TRUE(host::EncodeMovie(path, 32, 24, 10, 6, Thirds, 441, error)) << error;
    std::vector<char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // SamplingFrequency, an 8-byte big-endian float: 44100.
    const char rate44100[] = {'\xB5', '\x88', '\x40', '\xE5', '\x88', '\x80', 0, 0, 0, 0};
    const auto rateAt = std::search(bytes.begin(), bytes.end(), std::begin(rate44100), std::end(rate44100));
    ASSERT_NE(rateAt, bytes.end());
    // The mix takes 1000 Hz to 384 kHz.
    const struct {
        double rate;
        bool played;
    } cases[] = {{2.0, false}, {100.0, false}, {999.0, false}, {1000.0, true},
                 {384000.0, true}, {384001.0, false}, {1e9, false}};
    for (const auto& [rate, played] : cases) {
        SCOPED_TRACE(rate);
        uint64_t bits;
        std::memcpy(&bits, &rate, 8);
        for (int i = 0; i < 8; ++i) rateAt[2 + i] = static_cast<char>(bits >> (56 - 8 * i));
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const std::unique_ptr<host::Movie> movie = host::OpenMovie(path);
        ASSERT_NE(movie, nullptr);
        testsupport::BoxesAndLogs seen;
        movie->Run();
        std::vector<uint32_t> px(32 * 24, 0);
        std::vector<int16_t> out;
        for (int i = 0; i < 10; ++i) {
            clock.Advance(10);
            EXPECT_TRUE(
                movie->Update(reinterpret_cast<uint8_t*>(px.data()), 32 * 4, 32, 24, host::PresentFormat::Xrgb8888));
            const std::vector<int16_t> part = stage.output.Render(441);
            out.insert(out.end(), part.begin(), part.end());
        }
        std::vector<std::string> lines;
        std::ranges::copy_if(seen.logs, std::back_inserter(lines),
                             [](const std::string& line) { return line.rfind("movie: ", 0) == 0; });
        EXPECT_GT(px[12 * 32 + 16] >> 16 & 0xFF, 200u) << "the first picture is shown";
        if (played) {
            EXPECT_GT(std::count_if(out.begin(), out.end(), [](int16_t v) { return std::abs(v) > 1000; }), 100)
                << "the sound is mixed";
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<std::ptrdiff_t>(out.size()))
            << "no sound is mixed";
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("not played"), std::string::npos) << lines[0];
    }
}

// A movie's sound may change its channels or its rate on the way: here MPEG
// audio frames, stereo at 44.1 kHz and then otherwise, the movie's one picture
// a cover in their ID3 tag. A resampler made for the first frames would read
// a second plane that mono ones do not have, or take another rate's frames
// for its own and play them too fast.
TEST(RealMovie, SoundWhoseChannelsOrRateChangeOnTheWayIsMixedWhole) {
    // An 8 × 8 24-bit BMP, all one red.
    std::vector<uint8_t> cover(54 + 8 * 8 * 3, 0);
    for (size_t i = 54; i < cover.size(); i += 3) cover[i + 2] = 0xE0;
    auto le32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) cover[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    cover[0] = 'B';
    cover[1] = 'M';
    le32(2, static_cast<uint32_t>(cover.size()));
    le32(10, 54);
    le32(14, 40);
    le32(18, 8);
    le32(22, 8);
    cover[26] = 1;
    cover[28] = 24;
    std::vector<uint8_t> apic = {0};
    for (const char c : std::string("image/bmp")) apic.push_back(static_cast<uint8_t>(c));
    apic.insert(apic.end(), {0, 3, 0});
    apic.insert(apic.end(), cover.begin(), cover.end());
    const uint32_t frameSize = static_cast<uint32_t>(apic.size()), tagSize = frameSize + 10;
    std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
    for (int shift : {21, 14, 7, 0}) tag.push_back(static_cast<uint8_t>(tagSize >> shift & 0x7F));
    tag.insert(tag.end(), {'A', 'P', 'I', 'C'});
    for (int shift : {24, 16, 8, 0}) tag.push_back(static_cast<uint8_t>(frameSize >> shift));
    tag.insert(tag.end(), {0, 0});
    tag.insert(tag.end(), apic.begin(), apic.end());
    auto level = [](const std::vector<int16_t>& part) {
        double sum = 0;
        for (int16_t s : part) sum += double(s) * s;
        return std::sqrt(sum / std::max<size_t>(part.size(), 1));
    };
    const struct {
        int channels, rate;
    } seconds[] = {{1, 44100}, {2, 22050}};
    for (const auto& second : seconds) {
        SCOPED_TRACE(testing::Message() << second.channels << " channels at " << second.rate << " Hz");
        testsupport::SoundStage stage;
        std::vector<uint8_t> file = tag;
        for (const auto& [channels, rate] : {std::pair{2, 44100}, std::pair{second.channels, second.rate}}) {
            const std::vector<uint8_t> half =
                testsupport::Mp3File(testsupport::Tone(rate / 2, channels, rate, 441), rate, channels);
            file.insert(file.end(), half.begin(), half.end());
        }
        const std::string path = stage.temp.File("movie.mp3");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
        const std::unique_ptr<host::Movie> movie = host::OpenMovie(path);
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->Width(), 8);
        movie->Run();
        std::vector<uint32_t> px(8 * 8, 0);
        std::vector<double> levels;
        for (int i = 0; i < 16; ++i) {
            movie->Update(reinterpret_cast<uint8_t*>(px.data()), 8 * 4, 8, 8, host::PresentFormat::Xrgb8888);
            levels.push_back(level(stage.output.Render(4410)));
        }
        // A tenth of a second from each end of each half, past the encoder's
        // delay; and once the second is over, nothing more.
        for (const int at : {1, 3, 6, 8}) EXPECT_GT(levels[at], 3000) << "the sound at " << at << " tenths is mixed";
        for (const int at : {13, 14, 15}) EXPECT_EQ(levels[at], 0) << "the sound at " << at << " tenths is over";
    }
}

// Played to its end, a movie shows every one of its frames in turn, the last
// ones too: those whose packets were still waiting for the picture decoder
// when the sound, read ahead, reached the end of the file. With its sound
// the sound clock leads; with a sound track that will not decode (the whole
// file is read ahead for sound that never comes), the millisecond clock.
TEST(RealMovie, APlayedMovieShowsEveryFrameToItsLast) {
    constexpr int kW = 64, kH = 48, kFrames = 10;
    for (const bool soundDecodes : {true, false}) {
        SCOPED_TRACE(soundDecodes ? "with its sound" : "with a sound that will not decode");
        testsupport::SoundStage stage;
        host::FakeClock clock{1000};
        const std::string path = stage.temp.File("movie.mkv");
        std::string error;
        ASSERT_TRUE(host::EncodeMovie(
            path, kW, kH, 10, kFrames,
            [&](int frame, std::span<uint32_t> px) {
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x)
                        px[y * kW + x] = y >= 4 && y < 16 && x >= 4 + 6 * frame && x < 8 + 6 * frame ? 0xFFFFFFu : 0x102060u;
            },
            441, error))
            << error;
        if (!soundDecodes) {
            ASSERT_TRUE(RelabelTrack(path, "A_PCM/INT/LIT", "A_VORBIS"));
        }
        host::SetMediaLogSink([](std::string_view) {});
        const std::unique_ptr<host::Movie> movie = host::OpenMovie(path);
        ASSERT_NE(movie, nullptr);
        movie->Run();
        std::vector<uint32_t> px(kW * kH, 0);
        std::vector<int> shown;
        for (int i = 0; i < 300; ++i) {
            clock.Advance(10);
            const bool running =
                movie->Update(reinterpret_cast<uint8_t*>(px.data()), kW * 4, kW, kH, host::PresentFormat::Xrgb8888);
            stage.output.Render(441);
            // The frame is where its square stands on row 10.
            int frame = -1;
            for (int x = 0; x < kW && frame < 0; ++x)
                if ((px[10 * kW + x] & 0xFF) > 200) frame = (x - 4 + 3) / 6;
            if (frame >= 0 && (shown.empty() || shown.back() != frame)) shown.push_back(frame);
            if (!running) break;
        }
        host::SetMediaLogSink({});
        std::vector<int> every(kFrames);
        std::iota(every.begin(), every.end(), 0);
        EXPECT_EQ(shown, every);
    }
}

// The Matroska movie at path rewritten with timestamps of the test's choosing:
// each block in a cluster of its own whose 64-bit timestamp is the next of
// ticks, in units of tickNs nanoseconds (the stream's time base is then
// tickNs / 10^9), the duration given in those units too. The header, the
// tracks and the coded frames stay as they were; the index goes.
bool RetimeMovie(const std::string& path, uint64_t tickNs, const std::vector<int64_t>& ticks, double duration) {
    std::vector<uint8_t> in;
    {
        std::ifstream f(path, std::ios::binary);
        in.assign(std::istreambuf_iterator<char>(f), {});
    }
    // An element at pos: its ID (marker kept), where its data starts and its
    // size (the rest of the parent when unknown).
    struct Element {
        uint32_t id;
        size_t data, size;
    };
    auto vint = [&](size_t& pos, bool keepMarker, bool& unknown) -> uint64_t {
        if (pos >= in.size() || in[pos] == 0) return ~uint64_t{0};
        int len = 1;
        while (!(in[pos] & (0x80 >> (len - 1)))) ++len;
        uint64_t v = keepMarker ? in[pos] : in[pos] & (0xFF >> len);
        unknown = v == (0xFFu >> len);
        for (int i = 1; i < len; ++i) {
            if (pos + i >= in.size()) return ~uint64_t{0};
            v = v << 8 | in[pos + i];
            unknown = unknown && in[pos + i] == 0xFF;
        }
        pos += len;
        return v;
    };
    auto element = [&](size_t pos, size_t end) -> std::optional<Element> {
        bool unknown = false;
        const uint64_t id = vint(pos, true, unknown);
        const uint64_t size = vint(pos, false, unknown);
        if (id == ~uint64_t{0} || size == ~uint64_t{0}) return std::nullopt;
        if (unknown) return Element{static_cast<uint32_t>(id), pos, end - pos};
        if (size > end - pos) return std::nullopt;
        return Element{static_cast<uint32_t>(id), pos, static_cast<size_t>(size)};
    };
    auto put = [](std::vector<uint8_t>& out, uint32_t id, const std::vector<uint8_t>& data) {
        for (int shift = 24; shift >= 0; shift -= 8)
            if (id >> shift || shift == 0) out.push_back(static_cast<uint8_t>(id >> shift));
        out.push_back(0x01);  // an eight-byte size
        for (int shift = 48; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(uint64_t{data.size()} >> shift));
        out.insert(out.end(), data.begin(), data.end());
    };
    auto be64 = [](uint64_t v) {
        std::vector<uint8_t> b;
        for (int shift = 56; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
        return b;
    };
    std::vector<uint8_t> header, tracks;
    std::vector<std::vector<uint8_t>> blocks;  // whole elements, their own times made 0
    for (size_t pos = 0; pos < in.size();) {
        const std::optional<Element> top = element(pos, in.size());
        if (!top) return false;
        const size_t topEnd = top->data + top->size;
        if (top->id == 0x1A45DFA3) header.assign(in.begin() + pos, in.begin() + topEnd);
        if (top->id == 0x18538067) {
            for (size_t at = top->data; at < topEnd;) {
                const std::optional<Element> child = element(at, topEnd);
                if (!child) return false;
                const size_t childEnd = child->data + child->size;
                if (child->id == 0x1654AE6B) tracks.assign(in.begin() + at, in.begin() + childEnd);
                if (child->id == 0x1F43B675) {
                    for (size_t b = child->data; b < childEnd;) {
                        const std::optional<Element> block = element(b, childEnd);
                        if (!block) return false;
                        const size_t blockEnd = block->data + block->size;
                        // A SimpleBlock, or the Block inside a BlockGroup: the track
                        // number, then the time relative to the cluster's.
                        size_t body = block->data;
                        if (block->id == 0xA0) {
                            const std::optional<Element> inner = element(block->data, blockEnd);
                            if (!inner || inner->id != 0xA1) return false;
                            body = inner->data;
                        }
                        if (block->id == 0xA3 || block->id == 0xA0) {
                            std::vector<uint8_t> copy(in.begin() + b, in.begin() + blockEnd);
                            bool unknown = false;
                            size_t rel = body;
                            vint(rel, false, unknown);
                            copy[rel - b] = copy[rel + 1 - b] = 0;
                            blocks.push_back(std::move(copy));
                        }
                        b = blockEnd;
                    }
                }
                at = childEnd;
            }
        }
        pos = topEnd;
    }
    if (header.empty() || tracks.empty() || blocks.size() != ticks.size()) return false;
    std::vector<uint8_t> info, segment, out = header;
    put(info, 0x2AD7B1, be64(tickNs));
    uint64_t durationBits;
    std::memcpy(&durationBits, &duration, 8);
    put(info, 0x4489, be64(durationBits));
    put(segment, 0x1549A966, info);
    segment.insert(segment.end(), tracks.begin(), tracks.end());
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::vector<uint8_t> cluster;
        put(cluster, 0xE7, be64(static_cast<uint64_t>(ticks[i])));
        cluster.insert(cluster.end(), blocks[i].begin(), blocks[i].end());
        put(segment, 0x1F43B675, cluster);
    }
    put(out, 0x18538067, segment);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

// A movie's timestamps come from its file, 64 bits in the stream's own time
// base, and are turned into the player's 100-ns clock. A frame whose time, or
// the stream's start, lies 2^60 or more from zero is not believed (the
// arithmetic on it could overflow), and neither is one whose time the 100-ns
// clock cannot hold: such a frame is due at once, as soon as the frames
// before it have been shown. Times just inside the bounds play at their pace
// however far from zero they start. Every movie ends, its clock at its
// duration. Four frames, a square standing further right in each; the
// movie's clock is the test's (it has no sound).
TEST(RealMovie, HugeTimestampsAreBoundedAndTheMovieStillEnds) {
    constexpr int kW = 64, kH = 48, kFrames = 4;
    constexpr int64_t kFar = int64_t{1} << 60;
    constexpr int64_t kStep = 100'000'000;  // 100 ms in nanoseconds
    // The demuxer carries the times through a double: whole seconds from 2^53 on are not kept.
    constexpr int64_t kSeconds = int64_t{1} << 52;
    const struct Case {
        const char* what;
        uint64_t tickNs;
        std::vector<int64_t> ticks;
        // Each frame seen, with the millisecond of the movie's clock it was first seen at.
        std::vector<std::pair<int, int>> seen;
        int endMs;
    } cases[] = {
        {"just below 2^60 ns: at their pace", 1, {kFar - 4 * kStep, kFar - 3 * kStep, kFar - 2 * kStep, kFar - kStep},
         {{0, 10}, {1, 100}, {2, 200}, {3, 300}}, 300},
        {"reaching 2^60 ns on the way: from there at once", 1, {kFar - 2 * kStep, kFar - kStep, kFar, kFar + kStep},
         {{0, 10}, {3, 100}}, 100},
        {"half past 2^60 ns: all at once", 1,
         {kFar + kFar / 2, kFar + kFar / 2 + kStep, kFar + kFar / 2 + 2 * kStep, kFar + kFar / 2 + 3 * kStep},
         {{3, 10}}, 10},
        {"from near -2^63 ns: all at once", 1,
         {INT64_MIN + 1, INT64_MIN + 1 + kStep, INT64_MIN + 1 + 2 * kStep, INT64_MIN + 1 + 3 * kStep}, {{3, 10}}, 10},
        // Whole seconds: 2^52 s is far more than 64 bits of 100 ns.
        {"seconds beyond the 100-ns clock: at once", 1'000'000'000, {0, kSeconds, kSeconds + 1, kSeconds + 2},
         {{3, 10}}, 10},
        // As far from zero, but the frames are a second apart.
        {"whole seconds far from zero, close together: at their pace", 1'000'000'000,
         {kSeconds, kSeconds + 1, kSeconds + 2, kSeconds + 3}, {{0, 10}, {1, 1000}, {2, 2000}, {3, 3000}}, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir temp;
        host::FakeClock clock{1000};
        const std::string path = temp.File("movie.mkv");
        std::string error;
        ASSERT_TRUE(host::EncodeMovie(
            path, kW, kH, 10, kFrames,
            [&](int frame, std::span<uint32_t> px) {
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x)
                        px[y * kW + x] = y >= 4 && y < 16 && x >= 4 + 12 * frame && x < 12 + 12 * frame ? 0xFFFFFFu : 0x102060u;
            },
            0, error))
            << error;
        // 0.4 s: wherever the frames' times put them, the file says how long it is.
        ASSERT_TRUE(RetimeMovie(path, c.tickNs, c.ticks, 4e8 / static_cast<double>(c.tickNs)));
        host::SetMediaLogSink([](std::string_view) {});
        const std::unique_ptr<host::Movie> movie = host::OpenMovie(path);
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->Duration(), 4'000'000);
        movie->Run();
        std::vector<uint32_t> px(kW * kH, 0);
        std::vector<std::pair<int, int>> seen;
        int endMs = -1;
        for (int ms = 10; ms <= 4000 && endMs < 0; ms += 10) {
            clock.Advance(10);
            if (!movie->Update(reinterpret_cast<uint8_t*>(px.data()), kW * 4, kW, kH, host::PresentFormat::Xrgb8888))
                endMs = ms;
            // The frame is where its square stands on row 10.
            int frame = -1;
            for (int x = 0; x < kW && frame < 0; ++x)
                if ((px[10 * kW + x] & 0xFF) > 200) frame = (x - 4 + 6) / 12;
            if (frame >= 0 && (seen.empty() || seen.back().first != frame)) seen.emplace_back(frame, ms);
        }
        host::SetMediaLogSink({});
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(endMs, c.endMs);
        EXPECT_EQ(movie->Time(), movie->Duration()) << "an ended movie's clock stands at its duration";
    }
}

// A movie's sound is in the mix while the movie runs, and only then. Paused
// (as the MCI device's stop, seek and close and the DirectShow stream's stop
// pause it) it is silent and its clock stands; run again it comes back at
// its own level and pace, once; seeked while paused it goes on from there;
// and a movie closed after a pause leaves nothing behind in the mix.
TEST(RealMovie, APausedMovieIsSilentAndComesBackAtItsLevelOnce) {
    testsupport::SoundStage stage;
    host::FakeClock clock{1000};
    std::string error;
    const std::string path = stage.temp.File("movie.mkv");
    ASSERT_TRUE(host::EncodeMovie(path, 32, 24, 10, 30, Thirds, 441, error)) << error;
    std::unique_ptr<host::Movie> movie = host::OpenMovie(path);
    ASSERT_NE(movie, nullptr);
    std::vector<uint32_t> px(32 * 24, 0);
    // The level of the next renders of 10 ms, the movie updated before each
    // as a frame would.
    auto play = [&](int renders) {
        double sum = 0;
        for (int i = 0; i < renders; ++i) {
            clock.Advance(10);
            if (movie) movie->Update(reinterpret_cast<uint8_t*>(px.data()), 32 * 4, 32, 24, host::PresentFormat::Xrgb8888);
            for (int16_t s : stage.output.Render(441)) sum += double(s) * s;
        }
        return std::sqrt(sum / (renders * 882.0));
    };
    movie->Run();
    const double level = play(20);
    ASSERT_GT(level, 3000) << "the movie's sound is mixed in";
    movie->Pause();
    const int64_t pausedAt = movie->Time();
    EXPECT_EQ(play(20), 0) << "paused: silent";
    EXPECT_EQ(movie->Time(), pausedAt) << "and its clock stands";
    movie->Run();
    EXPECT_NEAR(play(20), level, level * 0.1) << "run again: at its own level";
    // 20 renders of 441 frames: 0.2 s of the sound clock.
    EXPECT_NEAR(movie->Time() - pausedAt, 2'000'000, 200'000) << "and at its own pace";
    movie->Pause();
    movie->Seek(20'000'000);  // 2 s: a blue frame
    EXPECT_EQ(play(5), 0) << "seeked while paused: still silent";
    movie->Run();
    EXPECT_NEAR(play(20), level, level * 0.1) << "from the new place, at its own level";
    EXPECT_NEAR(movie->Time(), 22'000'000, 200'000);
    EXPECT_EQ(Dominant(px[12 * 32 + 16]), 'b');
    movie->Pause();
    movie.reset();
    EXPECT_EQ(play(5), 0) << "closed after a pause: nothing is left in the mix";
}

TEST(RealMovie, OpensOnlyARegularFileAndNeverWaitsOnAnotherKind) {
    testsupport::TempDir temp;
    std::string error;
    const std::string movie = temp.File("movie.mkv");
    ASSERT_TRUE(host::EncodeMovie(movie, 32, 24, 10, 3, Thirds, 441, error)) << error;
    ASSERT_EQ(::mkfifo(temp.File("fifo.mkv").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(temp.File("folder.mkv").c_str(), 0755), 0);
    // A FIFO that no writer opens would hold a blocking open for ever.
    for (const std::string& path : {temp.File("fifo.mkv"), std::string("/dev/zero"), std::string("/dev/tty"),
                                    temp.File("folder.mkv"), temp.File("missing.mkv")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(host::IsReadableRegularFile(path));
        EXPECT_EQ(host::OpenMovie(path), nullptr);
    }
    EXPECT_TRUE(host::IsReadableRegularFile(movie));
    EXPECT_NE(host::OpenMovie(movie), nullptr);
    EXPECT_FALSE(host::FfmpegLoaded()) << "the libraries go with the last movie";
}

// What reaches standard error while fn runs.
std::string StandardErrorOf(const std::function<void()>& fn) {
    testsupport::TempDir temp;
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int file = ::open(temp.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, 2);
    fn();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::ifstream in(temp.File("err"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RealMovie, FfmpegsMessagesAboutADamagedMovieReachTheLogAFewAtATime) {
    testsupport::SoundStage stage;
    GetDirectDrawManager()->Init(nullptr, 0, 0);
    GetDirectDrawManager()->SetPixelFormat(kPixelFormat8888);
    std::vector<std::string> lines;
    host::SetMediaLogSink([&](std::string_view line) { lines.emplace_back(line); });
    std::string error;
    const std::string path = stage.temp.File("movie.mkv");
    // Busy pictures, so that the video takes as much of the file as the sound.
    const auto speckled = [](int frame, std::span<uint32_t> px) {
        uint32_t seed = static_cast<uint32_t>(frame) * 2654435761u + 1;
        for (uint32_t& p : px) {
            seed = seed * 1103515245u + 12345u;
            p = seed >> 8;
        }
    };
    ASSERT_TRUE(host::EncodeMovie(path, 64, 48, 10, 30, speckled, 441, error)) << error;
    {
        // Noise over the frames after the first second, the container left whole.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(0, std::ios::end);
        const std::streamoff size = f.tellg();
        uint32_t seed = 7;
        for (std::streamoff at = size / 3; at < size - 64; at += 13) {
            seed = seed * 1103515245u + 12345u;
            f.seekp(at);
            f.put(static_cast<char>(seed >> 24));
        }
    }
    const std::string err = StandardErrorOf([&] {
        CDxShowPlayer player;
        ASSERT_EQ(player.Open(path, GetDirectDrawManager()->GetDirectDraw()), 1);
        EXPECT_TRUE(host::FfmpegLoaded());
        player.Play();
        for (int i = 0; i < 400 && player.UpdateFrame(); ++i) stage.output.Render(441);
        player.Close();
    });
    EXPECT_EQ(err, "") << "nothing of FFmpeg's goes past the log";
    // The damage gives more messages than one movie may write.
    ASSERT_EQ(lines.size(), static_cast<size_t>(host::kFfmpegLogLines) + 1);
    EXPECT_NE(lines.back().find("more messages not shown"), std::string::npos) << lines.back();
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("FFmpeg: ", 0), 0u) << line;
    EXPECT_FALSE(host::FfmpegLoaded()) << "the libraries go with the movie";
    host::SetMediaLogSink({});
    GetDirectDrawManager()->ClearSurfaceList();
    GetDirectDrawManager()->SetPixelFormat(kPixelFormatGdi);
}

TEST(FfmpegLog, ManyMessagesFromManyThreadsGiveAFewLinesAndOneCount) {
    std::vector<std::string> lines;
    host::SetMediaLogSink([&](std::string_view line) { lines.emplace_back(line); });
    host::StartFfmpegLogBudget();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) host::FfmpegLogForTest(host::kFfmpegLevelError, "concealing 12 DC errors");
            host::FfmpegLogForTest(host::kFfmpegLevelInfo, "an ordinary remark");
        });
    for (std::thread& t : threads) t.join();
    host::FlushFfmpegLog();
    EXPECT_EQ(lines.size(), static_cast<size_t>(host::kFfmpegLogLines));
    host::FlushFfmpegLog(true);
    ASSERT_EQ(lines.size(), static_cast<size_t>(host::kFfmpegLogLines) + 1);
    EXPECT_NE(lines.back().find("196 more"), std::string::npos) << lines.back();
    host::FlushFfmpegLog(true);
    EXPECT_EQ(lines.size(), static_cast<size_t>(host::kFfmpegLogLines) + 1) << "the count is written once";
    host::StartFfmpegLogBudget();
    host::FfmpegLogForTest(host::kFfmpegLevelWarning, "next movie");
    host::FlushFfmpegLog(true);
    EXPECT_EQ(lines.back(), "FFmpeg: next movie") << "a new budget for the next movie";
    host::SetMediaLogSink({});
}

}  // namespace
