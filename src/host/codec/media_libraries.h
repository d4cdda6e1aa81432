// What the game asks of the libraries that decode its compressed sounds and
// its movies: to load them ahead, before the frame that needs them, and
// where their own messages go (the game's log rather than standard error).
#pragma once

#include <functional>
#include <string_view>

namespace host {

// The decoders' and movie libraries' messages, a few for each movie or
// sound; without a sink they go to the diagnostic line.
void SetMediaLogSink(std::function<void(std::string_view line)> sink);
// Maps and relocates the movie's libraries on a thread of their own, for a
// movie to come: that takes several frames' time, which the movie's own load
// then no longer spends in the frame that starts it. Takes no hold: whether
// they count as loaded stays as it was, and an unload (a movie's end) lets
// them go with the rest.
void PrefetchMovieLibraries();
// The sounds of this run will need the decoders (a sound archive holds
// compressed sounds): their libraries are loaded now on the same thread, as
// the first converter would load them in the frame that starts its sound,
// which then only takes a hold. From then on they count as loaded, and a
// movie's end leaves them loaded, as while a converter holds them: only the
// movies' own libraries go.
void PrefetchSoundDecoders();

}  // namespace host
