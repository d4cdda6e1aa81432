// A movie from a local file: its size, duration and time in 100-ns units,
// seeking (the end included), running on the sound device's clock (or the
// millisecond clock without one), the frame due now converted into a frame
// buffer in the display's layout or stretched into a given rectangle, and its
// sound mixed into the device at full volume. Tests replace the decoder with
// a fake that makes numbered solid frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/display/presenter.h"

namespace host {

constexpr int64_t kMovieUnknownDuration = INT64_MAX;

class Movie {
public:
    virtual ~Movie() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual int64_t Duration() const = 0;
    // Equals the duration once the stream has ended.
    virtual int64_t Time() = 0;
    // A time at or past the duration ends the stream at once, keeping the
    // last frame and stopping the sound.
    virtual void Seek(int64_t time) = 0;
    virtual void Run() = 0;
    // Holds the clock and the sound where they are; Run goes on from there.
    virtual void Pause() = 0;
    // Decodes up to the frame due at the movie's clock without converting
    // it; the number of frames shown so far, which changes with each new one.
    virtual uint64_t Advance() = 0;
    // Converts the frame due at the movie's clock into the buffer (w × h at
    // its pitch, scaled when the video's size differs); the same frame again
    // when no newer one is due. Never blocks. False once the stream has ended.
    virtual bool Update(uint8_t* bits, int pitch, int w, int h, PresentFormat layout) = 0;
};

// Null when the file cannot be opened as a movie with a video stream. The
// path is a host path; only a regular file is read, and nothing else it
// names is opened.
std::unique_ptr<Movie> OpenMovie(const std::string& hostPath);

// Whether a script's movie name stays a regular file inside the folder (game
// form, ending in "\"): false, with the reason in why, for an absolute name,
// a drive, a name whose path, links followed, leaves the folder, a missing
// file, and anything but a regular file. Never waits on what it opens.
bool MovieNameInFolder(const std::string& folder, const std::string& name, std::string& why);
// Whether the host path names a regular file that can be read, found
// without waiting on it (a FIFO, a device).
bool IsReadableRegularFile(const std::string& hostPath);

// While one exists, OpenMovie makes fake movies: every path opens unless it
// is named in failPaths; frame n is filled with colour(n), at fps frames a
// second of the given duration, on the millisecond clock.
class FakeMovies {
public:
    FakeMovies();
    ~FakeMovies();
    FakeMovies(const FakeMovies&) = delete;
    FakeMovies& operator=(const FakeMovies&) = delete;

    int width = 64;
    int height = 48;
    int fps = 10;
    int64_t duration = 10'000'000;  // 1 s
    std::string failPath;
    std::function<uint32_t(int frame)> colour = [](int frame) { return 0x00010101u * static_cast<uint32_t>(frame); };
    int opened = 0;
};

}  // namespace host
