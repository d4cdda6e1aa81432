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
#include "support/temp_dir.h"
#include "text/text_drawing.h"

namespace rendertest {

// A picture of one colour, with an alpha plane of one value when asked.
inline testsupport::BmpPicture SolidPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b, int alpha = -1) {
    testsupport::BmpPicture p;
    p.width = w;
    p.height = h;
    p.bgr.resize(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < p.bgr.size(); i += 3) {
        p.bgr[i] = b;
        p.bgr[i + 1] = g;
        p.bgr[i + 2] = r;
    }
    if (alpha >= 0) p.alpha.assign(static_cast<size_t>(w) * h, static_cast<uint8_t>(alpha));
    return p;
}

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
