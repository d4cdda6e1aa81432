// What the movie player, its fake and its path policy share inside the movie
// service: how a movie's file is opened, the unit of its times, and the fake
// movies that stand in for the player while a test holds them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/movie/movie.h"

namespace host {

// Times in 100 ns units.
constexpr int64_t kUnitsPerSecond = 10'000'000;

// Opens without waiting for a writer (a FIFO) or a device, and keeps the
// descriptor only for a regular file.
int OpenRegular(const std::string& hostPath);

// The fake movies while a FakeMovies exists, else null; a fake movie of them.
FakeMovies* ActiveFakeMovies();
std::unique_ptr<Movie> MakeFakeMovie(const FakeMovies& fakes);

}  // namespace host
