#include "support/sound_stage.h"

#include <gtest/gtest.h>

#include "game/game_system.h"
#include "support/archive_writer.h"
#include "support/sound_writer.h"

namespace testsupport {

SoundStage::SoundStage() { EXPECT_EQ(manager.Init(nullptr), 0); }

SoundStage::~SoundStage() = default;

void SoundStage::MakeArchive(const std::string& name, const SoundEntries& entries, CArchive& archive) {
    ArchiveWriter w;
    w.SetKey("SOUNDKEY");
    for (const auto& [entry, bytes] : entries) w.Add(entry, bytes);
    ASSERT_TRUE(w.WriteTo(temp.File(name)));
    archive.SetKey("SOUNDKEY");
    ASSERT_EQ(archive.Open(temp.File(name)), 1);
}

void SoundStage::BindGameChannels(CGameSystem& system) {
    const std::vector<uint8_t> wave = PcmWave(Tone(2 * 22050, 1, 22050, 440), 22050, 1);
    SoundEntries entries;
    for (const char* n : {"a.ogg", "a.wav", "bgm.ogg", "bgm1.ogg", "door.wav", "hit.wav", "m.ogg", "other.ogg",
                          "song.ogg", "v.ogg", "v001.ogg", "v002.ogg", "v_001.ogg"})
        entries.emplace_back(n, wave);
    MakeArchive("sound.arc", entries, sounds);
    for (int i = 0; i < 11; ++i) system.GetSoundChannel(i)->SetArchive(&sounds);
}

}  // namespace testsupport
