// The scene's text drawing on hand-made rasters: a glyph renderer on a fake
// glyph source, a game system for the text settings and the icon list, and a
// picture archive built from test pictures, all given to the drawers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/game_system.h"
#include "platform/files/archive.h"
#include "platform/files/scramble_keys.h"
#include "renderer_fixture.h"
#include "support/archive_writer.h"
#include "support/bmp_writer.h"
#include "support/pictures.h"
#include "support/temp_dir.h"
#include "text/text_drawing.h"

namespace rendertest {

using testsupport::SolidPicture;

class SceneTextTest : public RendererTest {
protected:
    void SetUp() override {
        system = std::make_unique<CGameSystem>();
        glyphs.points = {{0, 0}};
    }
    void TearDown() override {
        SetTextDrawContext(nullptr);
        RendererTest::TearDown();
    }
    // The renderer in the format, bound to the drawers with the system and
    // the pictures.
    void Use(PixelFormat format) {
        RendererTest::Use(format);
        const TextDrawContext context{renderer.get(), system.get(), pictures.get()};
        SetTextDrawContext(&context);
    }
    void OpenPictures(const std::vector<std::pair<std::string, testsupport::BmpPicture>>& entries) {
        testsupport::ArchiveWriter writer;
        writer.SetKey(kDefaultArchiveKey);
        for (const auto& [name, picture] : entries) writer.Add(name, testsupport::WriteBmp24(picture));
        ASSERT_TRUE(writer.WriteTo(dir.File("pict.arc")));
        pictures = std::make_unique<CArchive>();
        pictures->SetKey(kDefaultArchiveKey);
        ASSERT_EQ(pictures->Open(dir.File("pict.arc")), 1);
    }
    SystemSettings& Settings() { return system->GetSystemData().GetSettings(); }

    testsupport::TempDir dir;
    std::unique_ptr<CGameSystem> system;
    std::unique_ptr<CArchive> pictures;
};

}  // namespace rendertest
