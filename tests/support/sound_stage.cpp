/*
 * Starts a sound manager on the null output and writes keyed sound archives into a temporary
 * folder.
 */
#include "support/sound_stage.h"

#include <gtest/gtest.h>

#include "support/archive_writer.h"

namespace testsupport {

// EXPECT is used because ASSERT cannot return from a constructor. The output is declared before
// the manager, so it already exists here.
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

}  // namespace testsupport
