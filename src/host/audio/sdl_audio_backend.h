// The real output: SDL's audio device at 44,100 Hz, 16-bit stereo, with SDL
// converting to what the hardware takes. Its callback thread only mixes.
#pragma once

namespace host {

class Mixer;

// False when no output can be opened. readAheadFrames: the frames one
// callback mixes, the lead of a playing buffer's write cursor.
bool SdlAudioOpen(Mixer* mixer, int* readAheadFrames);
void SdlAudioClose();

}  // namespace host
