// The demo's sounds, made from the recipes of sounds.txt:
//   FOLDER NAME RATE CHANNELS | step | step ...
// FOLDER is bgm, se or voice (the archive it goes to); NAME ends in .wav
// (16-bit PCM) or .ogg (Vorbis). The steps follow one another in time:
//   tone MS AMP HZ...        a sine, or a chord of several
//   bell MS AMP HZ...        the same, dying away
//   glide MS AMP FROM TO     a sine whose pitch slides
//   noise MS AMP             a burst of noise, dying away
//   silence MS
// AMP is the loudness from 0 to 1; every channel gets the same sound.
#pragma once

#include <string>

namespace demo {

// Writes each sound into stageDir/FOLDER/NAME; false with error naming the
// recipe's file and line. count receives the number of sounds written.
bool MakeSounds(const std::string& recipePath, const std::string& stageDir, int& count, std::string& error);

}  // namespace demo
