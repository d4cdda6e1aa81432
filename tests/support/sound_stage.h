// A sound device for tests: the null output (mixed only when a test renders),
// the program's sound manager set up on it, and archives of sounds written
// for a test to bind channels to.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/audio/audio.h"
#include "platform/files/archive.h"
#include "sound/sound_manager.h"
#include "support/temp_dir.h"

namespace testsupport {

using SoundEntries = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

class SoundStage {
public:
    SoundStage();
    ~SoundStage();
    SoundStage(const SoundStage&) = delete;
    SoundStage& operator=(const SoundStage&) = delete;

    // Writes an archive of the entries and opens it into archive.
    void MakeArchive(const std::string& name, const SoundEntries& entries, CArchive& archive);

    host::NullAudio output;
    CSoundManager manager;
    CArchive sounds;
    TempDir temp;
};

}  // namespace testsupport
